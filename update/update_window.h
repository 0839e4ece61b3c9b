#pragma once

#include "running_copy.h"
#include "update_config.h"

#include <QWidget>

#include <memory>

class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace kelvarin::update {

class PackageDownloader;

// The update assistant's window: release notes, the "升级" button and the progress bar.
// Kelvarin keeps running while the package downloads; once the package is on disk and
// checked, Kelvarin is asked to close, and when it has, the package is unpacked over the
// installation. A failure brings Kelvarin back in the same folder; after a good install
// the merchant is offered to start it.
class UpdateWindow : public QWidget {
    Q_OBJECT
public:
    // UpdateConfig.ini in the folder of the program file.
    static QString defaultConfigPath();
    // The "#"-separated notes, each followed by CR LF.
    static QString releaseNoteLines(const QString& notes);

    // folder: the shop's working folder, where Kelvarin is installed and runs.
    explicit UpdateWindow(const QString& folder, const QString& configPath = defaultConfigPath(),
                          QWidget* parent = nullptr);
    ~UpdateWindow() override;

    // How long Kelvarin may take to close once asked.
    static constexpr int kCloseTimeoutMs = 30000;

    // The Kelvarin of the working folder (tests put a stand-in).
    void setKelvarin(const RunningCopy& kelvarin) { m_kelvarin = kelvarin; }

    // Set by loadConfig when the program is to end before its window is shown.
    bool endRequested() const { return m_endRequested; }

public slots:
    void startUpgrade();
    // The package is on disk and checked: Kelvarin goes, then the install.
    void onPackageReady();
    // Unpacks the downloaded package, says how it went and, on success, closes.
    void installPackage();

private:
    void buildForm();
    void loadConfig();
    QString packagePath() const;
    // Back to the state before "升级", with Kelvarin running again.
    void reportFailure(const QString& message);

    UpdateConfig m_config;
    const QString m_folder;
    const QString m_configPath;
    bool m_endRequested = false;
    RunningCopy m_kelvarin;
    std::unique_ptr<PackageDownloader> m_downloader; // none until "升级", and after a failure

    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_upgradeButton = nullptr;
    QPlainTextEdit* m_releaseNotes = nullptr;
};

} // namespace kelvarin::update
