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
    : QWidget(parent), m_workingFolder(workingFolder), m_kelvarin(workingFolder) {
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
        if (!m_kelvarin.isRunning()) {
            clean();
        } else {
            // It closes itself, saving what it must; nothing is deleted under it.
            showStatus(texts::kAskingKelvarin);
            m_kelvarin.askToQuit(this, [this](bool agreed) {
                if (!agreed) {
                    showStatus(texts::kNotCleaned);
                    MessageBox::show(this, texts::kCaption, texts::kKelvarinStays,
                                     QMessageBox::Warning);
                    return;
                }
                m_kelvarin.whenClosed(this, kCloseTimeoutMs, [this](bool closed) {
                    if (!closed) {
                        showStatus(texts::kNotCleaned);
                        MessageBox::show(this, texts::kCaption, texts::kKelvarinStays,
                                         QMessageBox::Warning);
                        return;
                    }
                    m_closedKelvarin = true;
                    clean();
                });
            });
        }
    }
    ++m_tick;
}

void CleanerWindow::clean() {
    const QList<RemovalFailure> failures = removeBrowserState(QDir(m_workingFolder), m_removeEntry);
    if (failures.isEmpty()) {
        showStatus(texts::kCleaned);
        if (MessageBox::question(this, texts::kCaption, texts::kCleanedMessage,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            startKelvarin();
        return;
    }
    showStatus(texts::kNotCleaned);
    MessageBox::show(this, texts::kCaption, texts::kNotCleanedMessage.arg(listOf(failures)),
                     QMessageBox::Warning);
    // Closed for a clean that did not happen: it goes back to answering buyers.
    if (m_closedKelvarin)
        startKelvarin();
}

void CleanerWindow::startKelvarin() {
    if (m_kelvarin.isRunning() || m_kelvarin.start())
        return;
    MessageBox::show(this, texts::kCaption, texts::kKelvarinStartFailed, QMessageBox::Warning);
}

void CleanerWindow::showStatus(const QString& text) {
    m_statusLabel->setText(text);
    m_statusLabel->adjustSize();
}

} // namespace kelvarin::purgelet
