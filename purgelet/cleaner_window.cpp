#include "cleaner_window.h"

#include "cleaner_texts.h"
#include "form_style.h"
#include "message_box.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStringList>
#include <QTimer>

namespace kelvarin::purgelet {

namespace {

constexpr int kMaxFailuresListed = 10;

QString listOf(const QList<RemovalFailure>& failures) {
    QStringList lines;
    for (const RemovalFailure& failure : failures.mid(0, kMaxFailuresListed))
        lines.append(texts::kFailureLine.arg(failure.path, failure.reason));
    if (failures.size() > kMaxFailuresListed)
        lines.append(texts::kMoreFailures.arg(failures.size() - kMaxFailuresListed));
    return lines.join(u'\n');
}

} // namespace

CleanerWindow::CleanerWindow(const QString& workingFolder, int tickIntervalMs, QWidget* parent)
    : QWidget(parent), m_workingFolder(workingFolder) {
    buildForm();
    m_cleaningTimer->start(tickIntervalMs);
}

void CleanerWindow::buildForm() {
    setWindowTitle(texts::kCaption);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(564, 162);
    setFont(formFont(13));

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("picture"));
    m_picture->setGeometry(72, 40, 73, 73);
    m_picture->setScaledContents(true);
    m_picture->setPixmap(QPixmap(QStringLiteral(":/app/purgelet.png")));

    m_statusLabel = new QLabel(texts::kCleaning, this);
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

void CleanerWindow::onCleaningTick() {
    if (m_tick == kCleaningTick) {
        m_cleaningTimer->stop();
        const QList<RemovalFailure> failures =
            removeBrowserState(QDir(m_workingFolder), m_removeEntry);
        if (failures.isEmpty()) {
            m_statusLabel->setText(texts::kCleaned);
            m_statusLabel->adjustSize();
            MessageBox::show(this, texts::kCaption, texts::kCleanedMessage);
        } else {
            m_statusLabel->setText(texts::kNotCleaned);
            m_statusLabel->adjustSize();
            MessageBox::show(this, texts::kCaption, texts::kNotCleanedMessage.arg(listOf(failures)),
                             QMessageBox::Warning);
        }
    }
    ++m_tick;
}

} // namespace kelvarin::purgelet
