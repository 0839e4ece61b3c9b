#include "cleaner_window.h"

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
const QString kCleaning = QStringLiteral("正在清理，请稍候...");
const QString kCleaned = QStringLiteral("清理完毕");
const QString kCleanedMessage = QStringLiteral("清理完毕，可以启动软件了！");
const QString kCookieFile = QStringLiteral("cookies.dat");
const QString kLocalStorage = QStringLiteral("LocalStorage");

} // namespace

CleanerWindow::CleanerWindow(int tickIntervalMs, QWidget* parent) : QWidget(parent) {
    buildForm();
    m_cleaningTimer->start(tickIntervalMs);
}

void CleanerWindow::buildForm() {
    setWindowTitle(kCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(564, 162);
    setFont(formFont(13));

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setGeometry(72, 40, 73, 73);
    m_picture->setScaledContents(true);
    m_picture->setPixmap(QPixmap(QStringLiteral(":/app/purgelet.png")));

    m_statusLabel = new QLabel(kCleaning, this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    QFont labelFont = formFont(37);
    labelFont.setItalic(true);
    m_statusLabel->setFont(labelFont);
    QPalette labelPalette = m_statusLabel->palette();
    labelPalette.setColor(QPalette::Window, labelPalette.color(QPalette::Highlight));
    labelPalette.setColor(QPalette::WindowText, Qt::blue);
    m_statusLabel->setPalette(labelPalette);
    m_statusLabel->setAutoFillBackground(true);
    m_statusLabel->move(160, 63);
    m_statusLabel->adjustSize(); // the label takes the size of its text

    m_cleaningTimer = new QTimer(this);
    m_cleaningTimer->setObjectName(QStringLiteral("cleaningTimer"));
    connect(m_cleaningTimer, &QTimer::timeout, this, &CleanerWindow::onCleaningTick);

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

bool CleanerWindow::removeDirectory(const QString& path) {
    if (QFileInfo(path).isSymLink())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

void CleanerWindow::onCleaningTick() {
    if (m_tick == kCleaningTick) {
        m_cleaningTimer->stop();
        const QDir here = QDir::current();
        const QString cookies = here.filePath(kCookieFile);
        if (QFileInfo(cookies).isFile())
            QFile::remove(cookies);
        const QString localStorage = here.filePath(kLocalStorage);
        if (QFileInfo(localStorage).isDir())
            removeDirectory(localStorage);
        m_statusLabel->setText(kCleaned);
        m_statusLabel->adjustSize();
        MessageBox::show(this, kCaption, kCleanedMessage);
    }
    ++m_tick;
}

} // namespace kelvarin::purgelet
