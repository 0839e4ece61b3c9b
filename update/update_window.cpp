/*
 * Drives one upgrade from a click on the button to the installed files. The constructor builds the
 * form and fills it from the configuration; startUpgrade then downloads the package,
 * onPackageReady gets Kelvarin closed, and installPackage unpacks over the working folder.
 * Failures of these steps meet in reportFailure, which makes the window ready for another try,
 * except that a package missing at install time closes the window. m_downloader doubles as the
 * mark that an upgrade is under way.
 */
#include "update_window.h"

#include "form_style.h"
#include "message_box.h"
#include "package_downloader.h"
#include "package_unpacker.h"
#include "text_split.h"
#include "update_texts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

namespace kelvarin::update {

QString UpdateWindow::defaultConfigPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/UpdateConfig.ini");
}

QString UpdateWindow::releaseNoteLines(const QString& notes) {
    QString result;
    // "a#b" becomes "a", CR LF, "b", CR LF; loadConfig splits on the same CR LF, so the two must
    // change together.
    for (const QString& part : splitKeepEmpty(notes, QStringLiteral("#")))
        result += part + QStringLiteral("\r\n");
    return result;
}

// The form has to exist first, because loadConfig writes into m_releaseNotes, which is null until
// buildForm has run.
UpdateWindow::UpdateWindow(const QString& folder, const QString& configPath, QWidget* parent)
    : QWidget(parent), m_folder(folder), m_configPath(configPath), m_kelvarin(folder) {
    buildForm();
    loadConfig();
}

// Defined here, where PackageDownloader is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
UpdateWindow::~UpdateWindow() = default; // abandons a download still running

void UpdateWindow::buildForm() {
    setWindowTitle(texts::kCaption);
    // CustomizeWindowHint drops the default title bar hints, so only those listed remain and there
    // is no maximise button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(610, 306);
    setFont(formFont(13));

    auto* band = new QFrame(this);
    band->setFrameShape(QFrame::NoFrame);
    band->setGeometry(0, 0, 610, 89);
    auto* label = new QLabel(texts::kProgressLabel, band);
    label->move(8, 16);
    label->adjustSize();
    m_progressBar = new QProgressBar(band);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setGeometry(8, 41, 449, 25);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_upgradeButton = new QPushButton(texts::kStartButton, band);
    m_upgradeButton->setObjectName(QStringLiteral("upgradeButton"));
    m_upgradeButton->setGeometry(472, 25, 129, 42);
    connect(m_upgradeButton, &QPushButton::clicked, this, &UpdateWindow::startUpgrade);

    m_releaseNotes = new QPlainTextEdit(this);
    m_releaseNotes->setObjectName(QStringLiteral("releaseNotes"));
    // The notes start where the 89 pixel band ends and fill the rest of the fixed height; a change
    // to either size must be made in both places.
    m_releaseNotes->setGeometry(0, 89, 610, 306 - 89);
    m_releaseNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette memoPalette = m_releaseNotes->palette();
    memoPalette.setColor(QPalette::Base, memoPalette.color(QPalette::ToolTipBase));
    memoPalette.setColor(QPalette::Text, memoPalette.color(QPalette::ToolTipText));
    m_releaseNotes->setPalette(memoPalette);

    // Relies on the size set above: on a free area of 1920 by 1040 the centre (959, 519) less
    // (304, 152) puts the corner at (655, 367). Without a screen the position is left alone.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void UpdateWindow::loadConfig() {
    if (!QFileInfo(m_configPath).isFile()) {
        MessageBox::show(this, texts::kPromptCaption, texts::kConfigMissing, QMessageBox::Critical);
        // A constructor has no result to return, so the flag carries the outcome; m_config keeps
        // its defaults and the notes stay empty.
        m_endRequested = true;
        return;
    }
    m_config = UpdateConfig::read(m_configPath);
    QStringList lines{texts::kVersionPrefix + m_config.versionPub,
                      texts::kDatePrefix + m_config.version, QString(), texts::kNotesHeading};
    // Each note on a line of its own; the final line break leaves one empty line after them.
    lines += releaseNoteLines(m_config.pubtxt).split(QStringLiteral("\r\n"));
    m_releaseNotes->setPlainText(lines.join(u'\n'));
}

// Download and install both take the path from here, so the file saved is the one unpacked. It
// lies in m_folder, whatever the process's current directory is.
QString UpdateWindow::packagePath() const {
    return QDir(m_folder).filePath(m_config.targetExe);
}

void UpdateWindow::startUpgrade() {
    // Still set while Kelvarin is closing and during the install, so a repeated call does nothing
    // until reportFailure has cleared it.
    if (m_downloader)
        return;
    m_downloader =
        std::make_unique<PackageDownloader>(m_config.updateurl, packagePath(), m_config.sha256);
    connect(m_downloader.get(), &PackageDownloader::progress, m_progressBar,
            &QProgressBar::setValue);
    // Queued: the downloader may be dropped in answer, so it must have returned first.
    connect(m_downloader.get(), &PackageDownloader::finished, this, &UpdateWindow::onPackageReady,
            Qt::QueuedConnection);
    connect(m_downloader.get(), &PackageDownloader::failed, this, &UpdateWindow::reportFailure,
            Qt::QueuedConnection);
    m_upgradeButton->setEnabled(false);
    // Started last, once the signals are connected, so that no early result is missed.
    m_downloader->start();
}

void UpdateWindow::onPackageReady() {
    if (!m_kelvarin.isRunning()) {
        installPackage();
        return;
    }
    m_upgradeButton->setText(texts::kWaitingForKelvarin);
    // Agreeing to quit and being gone are separate steps: files are replaced only after whenClosed
    // confirms the exit, within 30 seconds. The button stays disabled throughout and its label is
    // put back on each way out.
    m_kelvarin.askToQuit(this, [this](bool agreed) {
        if (!agreed) {
            m_upgradeButton->setText(texts::kStartButton);
            reportFailure(texts::kKelvarinStays);
            return;
        }
        m_kelvarin.whenClosed(this, kCloseTimeoutMs, [this](bool closed) {
            m_upgradeButton->setText(texts::kStartButton);
            if (closed)
                installPackage();
            else
                reportFailure(texts::kKelvarinStays);
        });
    });
}

void UpdateWindow::reportFailure(const QString& message) {
    // Must be cleared before the next click, or startUpgrade would return at once.
    m_downloader.reset();
    m_progressBar->setValue(0);
    m_upgradeButton->setEnabled(true);
    // The shop gets its assistant back at once, before anyone reads the message.
    const bool restarted = !m_kelvarin.isRunning() && m_kelvarin.start();
    MessageBox::show(this, texts::kCaption,
                     restarted ? message + u'\n' + texts::kKelvarinRestarted : message,
                     QMessageBox::Critical);
}

void UpdateWindow::installPackage() {
    const QString path = packagePath();
    if (!QFileInfo(path).isFile()) { // gone since it was saved
        MessageBox::show(this, texts::kCaption, texts::kTimedOut);
        close();
        return;
    }
    UnpackLimits limits;
    // Megabytes to bytes: the default 2048 becomes 2147483648. UpdateConfig::read bounds the
    // value, so the shift cannot overflow.
    limits.maxUnpackedBytes = m_config.maxUnpackMB << 20;
    const Status result = unpackInto(m_folder, path, limits);
    if (result.ok()) {
        // Whether Kelvarin runs is checked after the answer, since it may have been started while
        // the question was open. The window closes on either answer.
        if (MessageBox::question(this, texts::kCaption, texts::kDone,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes &&
            !m_kelvarin.isRunning())
            m_kelvarin.start();
        close();
    } else {
        // The error text is already worded for the merchant, so it is passed on unchanged.
        reportFailure(result.error());
    }
}

} // namespace kelvarin::update
