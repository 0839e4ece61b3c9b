#pragma once

#include "browser_state_remover.h"

#include <QWidget>

class QLabel;
class QTimer;

namespace kelvarin::purgelet {

// The cache cleaner's window. On the third tick of its timer it deletes the browser's
// cookie store and local storage from the current directory and says whether all went,
// or what stayed and why.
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

public slots:
    void onCleaningTick();

private:
    void buildForm();

    QString m_workingFolder;

    int m_tick = 1;
    RemoveEntry m_removeEntry = removeEntry;
    QLabel* m_picture = nullptr;
    QLabel* m_statusLabel = nullptr;
    QTimer* m_cleaningTimer = nullptr;
};

} // namespace kelvarin::purgelet
