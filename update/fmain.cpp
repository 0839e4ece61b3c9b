/*
 * Shows the release notes, downloads the package on a click and unpacks it once it is on disk. The
 * constructor builds the widgets and then fills them from the configuration. A click starts the
 * thread, whose progress comes back as posted events; its end only starts Timer1, and the tick
 * does the unpacking. FDownThread also serves as the busy mark: it stays set from the click until
 * onFailure() clears it, for download and unpacking failures alike.
 */
#include "fmain.h"

#include "down_thread.h"
#include "form_style.h"
#include "message_box.h"
#include "package_unpacker.h"
#include "text_split.h"
#include "update_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace kelvarin::update {

QString TFMain::defaultConfigPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/UpdateConfig.ini");
}

// Every part gets a line break, the last one too: "a#b" becomes "a\r\nb\r\n".
QString TFMain::SplitString(const QString& temp) {
    QString result;
    for (const QString& part : splitKeepEmpty(temp, QStringLiteral("#")))
        result += part + QStringLiteral("\r\n");
    return result;
}

TFMain::TFMain(const QString& configPath, int tickIntervalMs, QWidget* parent)
    : QWidget(parent), m_configPath(configPath) {
    // Must come first: the next two calls use the timer and the text field it creates.
    buildForm();
    Timer1->setInterval(tickIntervalMs);
    FormCreate();
}

TFMain::~TFMain() {
    // Not left to the clean-up of child objects, which runs when this is no longer a TFMain and
    // the thread could still be posting to it.
    delete FDownThread; // abandons a download still running
}

void TFMain::buildForm() {
    setWindowTitle(texts::kCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(610, 306);
    setFont(formFont(13));

    auto* band = new QFrame(this);
    band->setFrameShape(QFrame::NoFrame);
    band->setGeometry(0, 0, 610, 89);
    auto* label = new QLabel(texts::kProgressLabel, band);
    label->move(8, 16);
    label->adjustSize();
    ProgressBar1 = new QProgressBar(band);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setGeometry(8, 41, 449, 25);
    // The same 0 to 100 that percentOf() yields.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    btnStart = new QPushButton(texts::kStartButton, band);
    btnStart->setObjectName(QStringLiteral("btnStart"));
    btnStart->setGeometry(472, 25, 129, 42);
    connect(btnStart, &QPushButton::clicked, this, &TFMain::btnStartClick);

    mmo_txt = new QPlainTextEdit(this);
    mmo_txt->setObjectName(QStringLiteral("mmo_txt"));
    mmo_txt->setGeometry(0, 89, 610, 306 - 89);
    mmo_txt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memoPalette = mmo_txt->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::ToolTipBase));
    memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::ToolTipText));
    mmo_txt->setPalette(memoPalette);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TFMain::Timer1Timer);

    // Subtracting the form's own centre gives its top left corner. With 1920 x 1040 available,
    // (959, 519) - (304, 152) puts it at (655, 367). This needs the fixed size set above; without
    // a screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFMain::FormCreate() {
    m_tick = 1;
    if (!QFileInfo(m_configPath).isFile()) {
        MessageBox::show(this, texts::kPromptCaption, texts::kConfigMissing, QMessageBox::Critical);
        // A constructor cannot call off its own window, so the caller has to ask endRequested()
        // before showing it.
        m_endRequested = true;
        return;
    }
    m_config = UpdateConfig::read(m_configPath);
    // With the notes "a#b" the field gets seven lines: version, date, an empty one, the heading,
    // "a", "b" and an empty one.
    QStringList lines{texts::kVersionPrefix + m_config.versionPub,
                      texts::kDatePrefix + m_config.version, QString(), texts::kNotesHeading};
    // Each note on a line of its own; the final line break leaves one empty line after them.
    lines += SplitString(m_config.pubtxt).split(QStringLiteral("\r\n"));
    mmo_txt->setPlainText(lines.join(u'\n'));
}

QString TFMain::packagePath() const {
    // Taken from the working directory at each call, unlike the configuration path, so that
    // directory must stay the same between download and unpacking.
    return QDir::currentPath() + u'/' + m_config.targetExe;
}

void TFMain::btnStartClick() {
    // The slot is public, so the disabled button alone does not prevent a second start.
    if (FDownThread)
        return;
    m_tick = 1; // every attempt gets its full wait
    FDownThread = new TDownThread(m_config.updateurl, packagePath(), this, m_config.sha256, this);
    // Connected before start(), so that an early failure is not lost. The signals come from the
    // worker and are queued to this thread, where the slots may touch widgets.
    connect(FDownThread, &TDownThread::workEnd, this, &TFMain::onWorkEnd);
    connect(FDownThread, &TDownThread::failed, this, &TFMain::onFailure);
    FDownThread->start();
    btnStart->setEnabled(false);
}

bool TFMain::event(QEvent* e) {
    if (e->type() == ProgressEvent::kType) {
        ProgressBar1->setValue(static_cast<ProgressEvent*>(e)->percent());
        return true;
    }
    return QWidget::event(e);
}

void TFMain::onWorkEnd() {
    // The first look at the file comes one interval later; FDownThread stays set meanwhile.
    Timer1->start();
}

void TFMain::onFailure(const QString& message) {
    // The thread may still be leaving run() when its signal arrives; the destructor waits for it.
    delete FDownThread;
    FDownThread = nullptr;
    // Progress posted before the failure has been handled by now, so it cannot overwrite this 0.
    ProgressBar1->setValue(0);
    btnStart->setEnabled(true);
    MessageBox::show(this, texts::kCaption, message, QMessageBox::Critical);
}

void TFMain::Timer1Timer() {
    const QString path = packagePath();
    // Counting from 1, ticks 1 to 10 look for the file and the 11th gives up without looking,
    // about 11 seconds after the download at the default interval.
    if (m_tick > kLastTick) {
        Timer1->stop();
        MessageBox::show(this, texts::kCaption, texts::kTimedOut);
        close();
    } else if (QFileInfo(path).isFile()) {
        // Stopped before unpacking, so that no further tick can start a second unpacking while a
        // message is open.
        Timer1->stop();
        const UnpackResult result = unpackIntoCurrentDirectory(path);
        if (result.ok) {
            MessageBox::show(this, texts::kCaption, texts::kDone);
            close();
        } else {
            onFailure(result.message);
        }
    }
    ++m_tick;
}

} // namespace kelvarin::update
