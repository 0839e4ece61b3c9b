/*
 * Builds a small fixed-size window and drives the deletion from one repeating timer. The
 * constructor lays out the form, which creates the timer, and then starts it. Each timeout
 * advances m_tick; the one that finds it equal to kCleaningTick stops the timer, goes through the
 * cookie file and the storage folder, and changes the label before the message appears. Paths are
 * resolved against the process's current directory at that tick, not at construction.
 */
#include "fclear.h"

#include "form_style.h"
#include "message_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace kelvarin::purgelet {

namespace {

const QString kCaption = QStringLiteral("缓存清理");
const QString kCleaning = QStringLiteral("正在清理，请稍后...");
const QString kCleaned = QStringLiteral("清理完毕");
const QString kCleanedMessage = QStringLiteral("清理完毕，可以启动软件了！");
const QString kCookieFile = QStringLiteral("cookies.dat");
const QString kLocalStorage = QStringLiteral("LocalStorage");

} // namespace

TFClear::TFClear(int tickIntervalMs, QWidget* parent) : QWidget(parent) {
    buildForm();
    Timer1->start(tickIntervalMs);
    // Setting the count after start() loses no tick: timeouts are delivered by the event loop,
    // which cannot run before the constructor returns.
    FormCreate();
}

void TFClear::buildForm() {
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(564, 162);
    setFont(formFont(13));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(72, 40, 73, 73);
    Image1->setScaledContents(true);
    Image1->setPixmap(QPixmap(QStringLiteral(":/app/purgelet.png")));

    Label1 = new QLabel(kCleaning, this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont labelFont = formFont(37);
    labelFont.setItalic(true);
    Label1->setFont(labelFont);
    QPalette labelPalette = Label1->palette();
    labelPalette.setColor(QPalette::Window, labelPalette.color(QPalette::Highlight));
    labelPalette.setColor(QPalette::WindowText, Qt::blue);
    Label1->setPalette(labelPalette);
    // Without this the label would not paint the Window colour set in its palette.
    Label1->setAutoFillBackground(true);
    Label1->move(160, 63);
    Label1->adjustSize(); // the label takes the size of its text

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    connect(Timer1, &QTimer::timeout, this, &TFClear::Timer1Timer);

    // rect() already has the fixed size here. On a 1920x1080 area at the origin, (959,539) minus
    // (281,80) puts the corner at (678,459).
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFClear::FormCreate() {
    m_tick = 1;
}

bool TFClear::DelDirectory(const QString& Source) {
    // A link to a folder passes the caller's isDir() test, and removeRecursively() on it would
    // empty the folder it points to.
    if (QFileInfo(Source).isSymLink())
        return QFile::remove(Source);
    return QDir(Source).removeRecursively();
}

void TFClear::Timer1Timer() {
    if (m_tick == kCleaningTick) {
        Timer1->stop();
        const QDir here = QDir::current();
        const QString cookies = here.filePath(kCookieFile);
        if (QFileInfo(cookies).isFile())
            QFile::remove(cookies);
        const QString localStorage = here.filePath(kLocalStorage);
        if (QFileInfo(localStorage).isDir())
            DelDirectory(localStorage);
        Label1->setText(kCleaned);
        Label1->adjustSize();
        MessageBox::show(this, kCaption, kCleanedMessage);
    }
    ++m_tick;
}

} // namespace kelvarin::purgelet
