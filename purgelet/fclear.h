#pragma once

#include <QWidget>

class QLabel;
class QTimer;

namespace kelvarin::purgelet {

// The cache cleaner's window. On the third tick of its timer it deletes the browser's
// cookie store and local storage from the current directory and says so.
class TFClear : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickIntervalMs = 1000;
    static constexpr int kCleaningTick = 3;

    explicit TFClear(int tickIntervalMs = kTickIntervalMs, QWidget* parent = nullptr);

    // Deletes the directory Source with everything in it. A symbolic link is removed as
    // a link; links inside are removed without following them.
    static bool DelDirectory(const QString& Source);

public slots:
    void Timer1Timer();

private:
    void buildForm();
    void FormCreate();

    int m_tick = 1;
    QLabel* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace kelvarin::purgelet
