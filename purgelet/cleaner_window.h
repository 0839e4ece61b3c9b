#pragma once

#include "browser_state_remover.h"
#include "running_copy.h"
#include "shop_directory.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace kelvarin::purgelet {

// The cache cleaner's window. On the third tick of its timer it asks the Kelvarin running in
// the folder to close (the browser holds the files), deletes the browser's cookie store and
// local storage from the folder and says what went, or what stayed and why. Kelvarin is
// offered to start again after a clean, and started again after a failure: the shop is
// never left without its assistant unawares. When the folder holds several shops the window
// lists them and waits for the merchant to choose one shop, or all, before it ticks.
class CleanerWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickIntervalMs = 1000;
    static constexpr int kCleaningTick = 3;

    // workingFolder: the folder whose browser state is removed (where the program started).
    explicit CleanerWindow(const QString& workingFolder, int tickIntervalMs = kTickIntervalMs,
                           QWidget* parent = nullptr);

    // How one file, link or empty folder is deleted (tests put obstacles in the way).
    void setEntryRemover(RemoveEntry remove) { m_removeEntry = std::move(remove); }
    // The Kelvarin of the working folder (tests put a stand-in).
    void setKelvarin(const RunningCopy& kelvarin) { m_kelvarin = kelvarin; }

    // How long Kelvarin may take to close once asked.
    static constexpr int kCloseTimeoutMs = 30000;

public slots:
    void onCleaningTick();

private:
    void buildForm();
    void buildShopChooser();
    void startCleaning();
    void clean();
    void startKelvarin();
    void showStatus(const QString& text);

    QString m_workingFolder;
    RunningCopy m_kelvarin;
    bool m_closedKelvarin = false; // it ran, and closed at our request

    ShopDirectory m_shops;
    bool m_chosen = true; // a shop to clean is known (always, with one shop)
    int m_tick = 1;
    RemoveEntry m_removeEntry = removeEntry;
    QLabel* m_picture = nullptr;
    QLabel* m_statusLabel = nullptr;
    QTimer* m_cleaningTimer = nullptr;
    QComboBox* m_shopBox = nullptr;
    QPushButton* m_cleanButton = nullptr;
};

} // namespace kelvarin::purgelet
