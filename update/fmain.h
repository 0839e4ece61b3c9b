#pragma once

#include "update_config.h"

#include <QWidget>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kelvarin::update {

class TDownThread;

// The update assistant's window: release notes, the "升级" button, the progress bar,
// and the timer that unpacks the package once the download has ended.
class TFMain : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickIntervalMs = 1000;
    static constexpr int kLastTick = 10;

    // UpdateConfig.ini in the folder of the program file.
    static QString defaultConfigPath();
    static QString SplitString(const QString& temp);

    explicit TFMain(const QString& configPath = defaultConfigPath(),
                    int tickIntervalMs = kTickIntervalMs, QWidget* parent = nullptr);
    ~TFMain() override;

    // Set by FormCreate when the program is to end before its window is shown.
    bool endRequested() const { return m_endRequested; }

public slots:
    void btnStartClick();
    void Timer1Timer();

protected:
    bool event(QEvent* e) override; // the progress message

private:
    void buildForm();
    void FormCreate();
    QString packagePath() const;
    void onWorkEnd();
    void onFailure(const QString& message); // back to the state before "升级"

    UpdateConfig m_config;
    const QString m_configPath;
    bool m_endRequested = false;
    int m_tick = 1;
    TDownThread* FDownThread = nullptr;

    QProgressBar* ProgressBar1 = nullptr;
    QPushButton* btnStart = nullptr;
    QPlainTextEdit* mmo_txt = nullptr;
    QTimer* Timer1 = nullptr;
};

} // namespace kelvarin::update
