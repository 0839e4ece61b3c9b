#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace kelvarin::purgelet {

// The cache cleaner's window. On the third tick of its timer it deletes the browser's
// cookie store and local storage from the current directory and says so.
class CleanerWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickIntervalMs = 1000;
    static constexpr int kCleaningTick = 3;

    explicit CleanerWindow(int tickIntervalMs = kTickIntervalMs, QWidget* parent = nullptr);

    // Deletes the directory path with everything in it. A symbolic link is removed as
    // a link; links inside are removed without following them.
    static bool removeDirectory(const QString& path);

public slots:
    void onCleaningTick();

private:
    void buildForm();

    int m_tick = 1;
    QLabel* m_picture = nullptr;
    QLabel* m_statusLabel = nullptr;
    QTimer* m_cleaningTimer = nullptr;
};

} // namespace kelvarin::purgelet
