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
class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTickIntervalMs = 1000;
    static constexpr int kLastTick = 10;

    // UpdateConfig.ini in the folder of the program file.
    static QString defaultConfigPath();
    // The "#"-separated notes, each followed by CR LF.
    static QString releaseNoteLines(const QString& notes);

    explicit UpdateWindow(const QString& configPath = defaultConfigPath(),
                          int tickIntervalMs = kTickIntervalMs, QWidget* parent = nullptr);
    ~UpdateWindow() override;

    // Set by loadConfig when the program is to end before its window is shown.
    bool endRequested() const { return m_endRequested; }

public slots:
    void startUpgrade();
    void onUnpackTick();

protected:
    bool event(QEvent* e) override; // the progress message

private:
    void buildForm();
    void loadConfig();
    QString packagePath() const;
    void onDownloadFinished();
    void reportFailure(const QString& message); // back to the state before "升级"

    UpdateConfig m_config;
    const QString m_configPath;
    bool m_endRequested = false;
    int m_tick = 1;
    TDownThread* m_downloader = nullptr;

    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_upgradeButton = nullptr;
    QPlainTextEdit* m_releaseNotes = nullptr;
    QTimer* m_unpackTimer = nullptr;
};

} // namespace kelvarin::update
