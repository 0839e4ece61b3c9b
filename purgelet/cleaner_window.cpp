/*
 * Runs one cleaning from a small window, driven by a timer. With several shops the timer waits for
 * a choice and the button; otherwise it starts at once. When the tick count is reached, a running
 * Kelvarin is asked to quit and its closing awaited before clean() deletes anything. The outcome
 * appears in the status label and a message box, and Kelvarin may be started again afterwards.
 */
#include "cleaner_window.h"

#include "cleaner_texts.h"
#include "form_style.h"
#include "message_box.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTimer>

namespace kelvarin::purgelet {

namespace {

constexpr int kMaxFailuresListed = 10;

// Twelve failures give ten lines and a last one saying two more; ten or fewer give just their own
// lines.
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
    : QWidget(parent), m_workingFolder(workingFolder), m_kelvarin(workingFolder),
      m_shops(ShopDirectory::read(workingFolder)) {
    // Comes first: it creates the timer and the status label that the lines below and
    // buildShopChooser use.
    buildForm();
    m_cleaningTimer->setInterval(tickIntervalMs);
    if (m_shops.shops().size() > 1)
        buildShopChooser();
    else
        m_cleaningTimer->start();
}

void CleanerWindow::buildShopChooser() {
    // Ticks do nothing while this is false; startCleaning sets it.
    m_chosen = false;
    // 50 pixels taller than the plain form, making room for the row of controls at y = 150.
    setFixedSize(564, 212);
    showStatus(texts::kChooseShop);
    m_shopBox = new QComboBox(this);
    m_shopBox->setObjectName(QStringLiteral("shopBox"));
    // The empty id stands for all shops; clean() reads it back from the current entry.
    m_shopBox->addItem(texts::kAllShops, QString());
    for (const Shop& shop : m_shops.shops())
        m_shopBox->addItem(shop.name, shop.id);
    m_shopBox->setGeometry(160, 150, 240, 30);
    m_cleanButton = new QPushButton(texts::kStartCleaning, this);
    m_cleanButton->setObjectName(QStringLiteral("cleanButton"));
    m_cleanButton->setGeometry(410, 150, 110, 30);
    connect(m_cleanButton, &QPushButton::clicked, this, &CleanerWindow::startCleaning);
}

void CleanerWindow::startCleaning() {
    m_chosen = true;
    // Locked from here on: a second click cannot restart the count, and clean() later reads the
    // same choice.
    m_shopBox->setEnabled(false);
    m_cleanButton->setEnabled(false);
    showStatus(texts::kCleaning);
    // Counting from 1 puts the cleaning on timeout number kCleaningTick after the click.
    m_tick = 1;
    m_cleaningTimer->start();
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
    // The label is filled with the selection colour; the Window role is painted only because
    // auto-fill is switched on below.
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
    if (!m_chosen)
        return;
    if (m_tick == kCleaningTick) {
        // Stopped before anything below opens a modal box: its event loop would go on delivering
        // timeouts, and m_tick, not yet raised, would start the cleaning again.
        m_cleaningTimer->stop();
        if (!m_kelvarin.isRunning()) {
            clean();
        } else {
            // It closes itself, saving what it must; nothing is deleted under it.
            showStatus(texts::kAskingKelvarin);
            // Two answers are needed before deleting: Kelvarin agrees to quit, then is seen closed
            // within kCloseTimeoutMs. A no to either ends the run with the files untouched.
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
                    // Remembers that this window closed Kelvarin, so that clean() starts it again
                    // if the deletion fails.
                    m_closedKelvarin = true;
                    clean();
                });
            });
        }
    }
    ++m_tick;
}

// Cleans the chosen shop, or every shop, and reports once for all of them. A failure in one shop
// does not keep the next from being cleaned, but a single one makes the whole run count as not
// cleaned.
void CleanerWindow::clean() {
    // Without a chooser the id is empty, which selects every shop.
    const QString chosen = m_shopBox ? m_shopBox->currentData().toString() : QString();
    const QDir top(m_workingFolder);
    QList<RemovalFailure> failures;
    for (const Shop& shop : m_shops.shops()) {
        if (!chosen.isEmpty() && shop.id != chosen)
            continue;
        // Failures are named from the top folder, so the merchant sees whose they are.
        const QDir dir(shop.folder.root());
        // A shop in the subfolder b has its cookie file listed as b/cookies.dat, while the first
        // shop's is plain cookies.dat.
        const QString prefix = shop.isFirst() ? QString() : top.relativeFilePath(dir.path()) + u'/';
        for (RemovalFailure failure : removeBrowserState(dir, m_removeEntry)) {
            failure.path.prepend(prefix);
            failures.append(failure);
        }
    }
    if (failures.isEmpty()) {
        showStatus(texts::kCleaned);
        // After a full clean the restart is the merchant's choice, even if Kelvarin was running
        // before.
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
    // One already running counts as started, so no second copy is launched; a message appears only
    // when the start fails.
    if (m_kelvarin.isRunning() || m_kelvarin.start())
        return;
    MessageBox::show(this, texts::kCaption, texts::kKelvarinStartFailed, QMessageBox::Warning);
}

void CleanerWindow::showStatus(const QString& text) {
    m_statusLabel->setText(text);
    // No layout manages the label, so without this a longer text would be cut off and a shorter
    // one would leave a strip of background.
    m_statusLabel->adjustSize();
}

} // namespace kelvarin::purgelet
