#include "update_window.h"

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

QString UpdateWindow::defaultConfigPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/UpdateConfig.ini");
}

QString UpdateWindow::releaseNoteLines(const QString& notes) {
    QString result;
    for (const QString& part : splitKeepEmpty(notes, QStringLiteral("#")))
        result += part + QStringLiteral("\r\n");
    return result;
}

UpdateWindow::UpdateWindow(const QString& configPath, int tickIntervalMs, QWidget* parent)
    : QWidget(parent), m_configPath(configPath) {
    buildForm();
    m_unpackTimer->setInterval(tickIntervalMs);
    loadConfig();
}

UpdateWindow::~UpdateWindow() {
    delete m_downloader; // abandons a download still running
}

void UpdateWindow::buildForm() {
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
    m_progressBar = new QProgressBar(band);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setGeometry(8, 41, 449, 25);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_upgradeButton = new QPushButton(texts::kStartButton, band);
    m_upgradeButton->setObjectName(QStringLiteral("upgradeButton"));
    m_upgradeButton->setGeometry(472, 25, 129, 42);
    connect(m_upgradeButton, &QPushButton::clicked, this, &UpdateWindow::startUpgrade);

    m_releaseNotes = new QPlainTextEdit(this);
    m_releaseNotes->setObjectName(QStringLiteral("releaseNotes"));
    m_releaseNotes->setGeometry(0, 89, 610, 306 - 89);
    m_releaseNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memoPalette = m_releaseNotes->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::ToolTipBase));
    memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::ToolTipText));
    m_releaseNotes->setPalette(memoPalette);

    m_unpackTimer = new QTimer(this);
    m_unpackTimer->setObjectName(QStringLiteral("unpackTimer"));
    connect(m_unpackTimer, &QTimer::timeout, this, &UpdateWindow::onUnpackTick);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void UpdateWindow::loadConfig() {
    m_tick = 1;
    if (!QFileInfo(m_configPath).isFile()) {
        MessageBox::show(this, texts::kPromptCaption, texts::kConfigMissing, QMessageBox::Critical);
        m_endRequested = true;
        return;
    }
    m_config = UpdateConfig::read(m_configPath);
    QStringList lines{texts::kVersionPrefix + m_config.versionPub,
                      texts::kDatePrefix + m_config.version, QString(), texts::kNotesHeading};
    // Each note on a line of its own; the final line break leaves one empty line after them.
    lines += releaseNoteLines(m_config.pubtxt).split(QStringLiteral("\r\n"));
    m_releaseNotes->setPlainText(lines.join(u'\n'));
}

QString UpdateWindow::packagePath() const {
    return QDir::currentPath() + u'/' + m_config.targetExe;
}

void UpdateWindow::startUpgrade() {
    if (m_downloader)
        return;
    m_tick = 1; // every attempt gets its full wait
    m_downloader = new TDownThread(m_config.updateurl, packagePath(), this, m_config.sha256, this);
    connect(m_downloader, &TDownThread::workEnd, this, &UpdateWindow::onDownloadFinished);
    connect(m_downloader, &TDownThread::failed, this, &UpdateWindow::reportFailure);
    m_downloader->start();
    m_upgradeButton->setEnabled(false);
}

bool UpdateWindow::event(QEvent* e) {
    if (e->type() == ProgressEvent::kType) {
        m_progressBar->setValue(static_cast<ProgressEvent*>(e)->percent());
        return true;
    }
    return QWidget::event(e);
}

void UpdateWindow::onDownloadFinished() {
    m_unpackTimer->start();
}

void UpdateWindow::reportFailure(const QString& message) {
    delete m_downloader;
    m_downloader = nullptr;
    m_progressBar->setValue(0);
    m_upgradeButton->setEnabled(true);
    MessageBox::show(this, texts::kCaption, message, QMessageBox::Critical);
}

void UpdateWindow::onUnpackTick() {
    const QString path = packagePath();
    if (m_tick > kLastTick) {
        m_unpackTimer->stop();
        MessageBox::show(this, texts::kCaption, texts::kTimedOut);
        close();
    } else if (QFileInfo(path).isFile()) {
        m_unpackTimer->stop();
        const UnpackResult result = unpackIntoCurrentDirectory(path);
        if (result.ok) {
            MessageBox::show(this, texts::kCaption, texts::kDone);
            close();
        } else {
            reportFailure(result.message);
        }
    }
    ++m_tick;
}

} // namespace kelvarin::update
