#pragma once

#include "update_config.h"

#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kelvarin::update {

class PackageDownloader;

// The update assistant's window: release notes, the "升级" button and the progress bar.
// Once the package has been downloaded it is unpacked over the installation.
class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    // UpdateConfig.ini in the folder of the program file.
    static QString defaultConfigPath();
    // The "#"-separated notes, each followed by CR LF.
    static QString releaseNoteLines(const QString& notes);

    explicit UpdateWindow(const QString& configPath = defaultConfigPath(),
                          QWidget* parent = nullptr);
    ~UpdateWindow() override;

    // Set by loadConfig when the program is to end before its window is shown.
    bool endRequested() const { return m_endRequested; }

public slots:
    void startUpgrade();
    // Unpacks the downloaded package, says how it went and, on success, closes.
    void installPackage();

private:
    void buildForm();
    void loadConfig();
    QString packagePath() const;
    void reportFailure(const QString& message); // back to the state before "升级"

    UpdateConfig m_config;
    const QString m_configPath;
    bool m_endRequested = false;
    std::unique_ptr<PackageDownloader> m_downloader; // none until "升级", and after a failure

    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_upgradeButton = nullptr;
    QPlainTextEdit* m_releaseNotes = nullptr;
};

} // namespace kelvarin::update
