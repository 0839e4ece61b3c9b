// The update assistant's window end to end: release notes, download from a loopback
// server (with and without a length, interrupted, refused, over https), unpacking,
// and the messages the merchant sees.
#include "message_box.h"
#include "package_downloader.h"
#include "running_copy.h"
#include "test_http_server.h"
#include "tree_snapshot.h"
#include "update_texts.h"
#include "update_window.h"
#include "zip_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSslKey>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using kelvarin::MessageBox;
using kelvarin::RunningCopy;
using kelvarin::testing::snapshotTree;
using kelvarin::testing::TestHttpServer;
using kelvarin::testing::writeFile;
using kelvarin::testing::ZipWriter;
using kelvarin::update::PackageDownloader;
using kelvarin::update::UpdateWindow;
namespace texts = kelvarin::update::texts;
using Mode = TestHttpServer::Mode;
using Tree = QMap<QString, QByteArray>;

// Presses the buttons of a real UpdateWindow and checks the messages shown, the progress bar and
// the installation folder afterwards. init() lays out a small old installation under a temporary
// root; a test then makes a package, serves it, writes the config and only after that opens the
// window, which reads the config as it is built. MessageBox answers by itself and records what it
// showed, and the tests wait on that record to know that an update has ended. Snapshots taken
// before and after show exactly which files changed. The metatype declaration lets Mode be a
// column of the data tables.
Q_DECLARE_METATYPE(TestHttpServer::Mode)

namespace {

constexpr int kMessageTimeoutMs = 15000;
const QString kPackagePath = QStringLiteral("/release/update.zip");

// Writes whole 32-bit words, so size must be a multiple of 4. Random bytes hardly compress, which
// keeps a package holding them about as large as its content.
QByteArray randomBytes(qsizetype size, quint32 seed) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

} // namespace

class UpdateFlowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void releaseNoteLines_data();
    void releaseNoteLines();
    void showsTheReleaseNotes_data();
    void showsTheReleaseNotes();
    void missingConfigEndsTheProgram();

    void updatesTheInstallation_data();
    void updatesTheInstallation();
    void failedDownloadLeavesTheInstallationAlone_data();
    void failedDownloadLeavesTheInstallationAlone();
    void pressingAgainAfterAnInterruptionCompletes();
    void hostilePackageIsRefusedEndToEnd();
    void unpackLimitComesFromTheSettings_data();
    void unpackLimitComesFromTheSettings();
    void downloadsOverHttps_data();
    void downloadsOverHttps();
    void packageGoneBeforeTheInstallTimesOut();
    void closingTheWindowAbandonsTheDownload();

    void failedUpdateStartsKelvarinAgain_data();
    void failedUpdateStartsKelvarinAgain();
    void kelvarinClosesOnlyOnceThePackageIsReady_data();
    void kelvarinClosesOnlyOnceThePackageIsReady();

    void windowLooksRight();

private:
    QString install(const QString& name = QString()) const {
        return m_root.filePath("install/" + name);
    }
    QString configPath() const { return m_root.filePath("program/UpdateConfig.ini"); }
    void writeConfig(const QString& url, const QString& extraLines = QString(),
                     const QString& targetExe = QStringLiteral("update.zip"));
    QByteArray makePackage(const QList<QPair<QByteArray, QByteArray>>& files);
    QByteArray goodPackage();
    std::unique_ptr<UpdateWindow> openForm();
    void pressAndWaitForMessage(UpdateWindow& form);
    static QPushButton* upgradeButton(UpdateWindow& form) {
        return form.findChild<QPushButton*>("upgradeButton");
    }
    static QProgressBar* progressBar(UpdateWindow& form) {
        return form.findChild<QProgressBar*>("progressBar");
    }

    // A stand-in for Kelvarin that writes the folder it was started in to started.txt.
    RunningCopy standInKelvarin();
    QString startedIn() const;

    QTemporaryDir m_root;
    QString m_previousDir;
    std::unique_ptr<TestHttpServer> m_server;
    // Holds changes of value only, since QProgressBar does not signal when the same value is set
    // again. It keeps its record after the window is gone.
    std::unique_ptr<QSignalSpy> m_progress; // the values the progress bar took
    const QByteArray m_bigFile = randomBytes(3 << 20, 11);
};

void UpdateFlowTest::initTestCase() {
    QVERIFY(m_root.isValid());
    // Nobody is there to click, so messages are answered automatically and read back through
    // MessageBox::shown().
    MessageBox::setAutoAnswer(true);
    m_previousDir = QDir::currentPath();
}

void UpdateFlowTest::init() {
    // Removes the root folder itself too; mkpath() below creates it again along with program/. No
    // UpdateConfig.ini is written here, which missingConfigEndsTheProgram relies on.
    QDir(m_root.path()).removeRecursively();
    QDir().mkpath(m_root.filePath("program"));
    writeFile(install("Kelvarin"), "old program");
    // No test package contains this file, so it shows whether the merchant's settings survive an
    // update.
    writeFile(install("config.ini"), "[REPLY]\nedDefault=你好\n");
    writeFile(install("img/a.jpg"), "old picture");
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listen());
    // Has to be emptied for each test, because the tests take a non-empty record as the sign that
    // the update has ended.
    MessageBox::clearShown();
}

void UpdateFlowTest::cleanup() {
    // The window works in the folder it is given: the test's own directory stays as it was.
    QCOMPARE(QDir::currentPath(), m_previousDir);
    m_server.reset();
}

// extraLines lands at the end of the [setting] section and must bring its own line break, as in
// "maxUnpackMB=1\n". The three values are filled in by one arg() call, so a percent sign in the
// address is not taken for a placeholder.
void UpdateFlowTest::writeConfig(const QString& url, const QString& extraLines,
                                 const QString& targetExe) {
    writeFile(configPath(), QStringLiteral("[setting]\ntargetExe=%1\nupdateurl=%2\n"
                                           "version=2024-05-01\nversionPub=2.1\n"
                                           "pubtxt=修复若干问题#提升稳定性\n%3")
                                .arg(targetExe, url, extraLines)
                                .toUtf8());
}

// Returns the bytes of a ZIP with the given entries, or an empty array when it could not be
// written. made.zip stays in the root beside install/, so it shows up in snapshots of the root but
// not in those of the installation.
QByteArray UpdateFlowTest::makePackage(const QList<QPair<QByteArray, QByteArray>>& files) {
    const QString path = m_root.filePath("made.zip");
    {
        ZipWriter zip(path);
        for (const auto& [name, data] : files)
            zip.addFile(name, data);
        // The archive is only complete on disk after close(), so this must come before the file is
        // read back.
        if (!zip.close())
            return QByteArray();
    }
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray UpdateFlowTest::goodPackage() {
    return makePackage({{"Kelvarin", "new program"},
                        {"img/a.jpg", "new picture"},
                        {"lib/plugins/web.so", "plugin"},
                        {"assets/big.bin", m_bigFile}});
}

// The script records its working folder with links resolved, which is why the tests compare
// against canonicalPath(). started.txt is written beside the script, outside the installation, and
// so does not disturb its snapshots.
RunningCopy UpdateFlowTest::standInKelvarin() {
    const QString program = m_root.filePath("program/Kelvarin");
    writeFile(program, "#!/bin/sh\npwd -P > \"$(dirname \"$0\")/started.txt\"\n");
    // The shell script cannot be started without the execute bit.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return RunningCopy(install(), program);
}

// Empty until the script has written its file. It runs in a process of its own, so tests that
// expect a start have to poll this.
QString UpdateFlowTest::startedIn() const {
    QFile file(m_root.filePath("program/started.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

// The config must be written before this call. The spy is attached before the window is shown or a
// button pressed, so it sees the bar's first change.
std::unique_ptr<UpdateWindow> UpdateFlowTest::openForm() {
    auto form = std::make_unique<UpdateWindow>(install(), configPath());
    m_progress = std::make_unique<QSignalSpy>(progressBar(*form), &QProgressBar::valueChanged);
    form->show();
    return form;
}

// Relies on the message record being empty. A test that presses twice has to clear it in between,
// or the second wait would end at once on the old message.
void UpdateFlowTest::pressAndWaitForMessage(UpdateWindow& form) {
    QTest::mouseClick(upgradeButton(form), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!MessageBox::shown().isEmpty(), kMessageTimeoutMs);
}

void UpdateFlowTest::releaseNoteLines_data() {
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QString>("lines");
    QTest::newRow("one item") << "修复闪退"
                              << "修复闪退\r\n";
    QTest::newRow("two items") << "修复闪退#新增表情"
                               << "修复闪退\r\n新增表情\r\n";
    // The # separates items and does not end them: "#a##b#" splits into an empty item, a, an empty
    // item, b and an empty item, which gives five lines. Empty notes are one empty item and still
    // give one line break.
    QTest::newRow("empty items kept") << "#a##b#"
                                      << "\r\na\r\n\r\nb\r\n\r\n";
    QTest::newRow("nothing") << ""
                             << "\r\n";
}

void UpdateFlowTest::releaseNoteLines() {
    QFETCH(QString, notes);
    QFETCH(QString, lines);
    QCOMPARE(UpdateWindow::releaseNoteLines(notes), lines);
}

void UpdateFlowTest::showsTheReleaseNotes_data() {
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<QString>("memo");
    // The two keys are easily confused: versionPub is shown as the version number, version as the
    // release date.
    QTest::newRow("two notes") << QByteArray("[setting]\nversion=2024-05-01\nversionPub=2.1\n"
                                             "pubtxt=修复若干问题#提升稳定性\n")
                               << "版本号：2.1\n发布日期：2024-05-01\n\n更新内容：\n"
                                  "修复若干问题\n提升稳定性\n";
    QTest::newRow("one note, values trimmed")
        << QByteArray("[setting]\r\nversion =  2024-06-01 \r\nversionPub=\t3.0  \r\n"
                      "pubtxt=  只有一条  \r\n")
        << "版本号：3.0\n发布日期：2024-06-01\n\n更新内容：\n只有一条\n";
    // The version in [other] must not be picked up. The memo ends in two line breaks: one after
    // the heading and one for the single empty item that missing notes give.
    QTest::newRow("keys missing") << QByteArray("[other]\nversion=9\n")
                                  << "版本号：\n发布日期：\n\n更新内容：\n\n";
}

void UpdateFlowTest::showsTheReleaseNotes() {
    QFETCH(QByteArray, ini);
    QFETCH(QString, memo);
    writeFile(configPath(), ini);

    UpdateWindow form(install(), configPath());

    QVERIFY(!form.endRequested());
    // The document stores line breaks as its own, so the \r\n of releaseNoteLines() comes back as
    // \n here.
    QCOMPARE(form.findChild<QPlainTextEdit*>("releaseNotes")->toPlainText(), memo);
    QVERIFY(MessageBox::shown().isEmpty());
}

void UpdateFlowTest::missingConfigEndsTheProgram() {
    // The constructor itself finds the file missing; the window is neither shown nor clicked, and
    // endRequested() is the sign to the caller not to go on.
    UpdateWindow form(install(), configPath());

    QVERIFY(form.endRequested());
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().title, QStringLiteral("提示"));
    QCOMPARE(MessageBox::shown().first().text, QStringLiteral("升级配置文件不存在，请检查文件！"));
    QCOMPARE(MessageBox::shown().first().icon, QMessageBox::Critical);
}

void UpdateFlowTest::updatesTheInstallation_data() {
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<bool>("withChecksum");
    QTest::addColumn<bool>("progressExpected");
    QTest::newRow("length announced") << Mode::Normal << false << true;
    QTest::newRow("matching checksum") << Mode::Normal << true << true;
    QTest::newRow("no length announced") << Mode::NoLength << false << false;
}

void UpdateFlowTest::updatesTheInstallation() {
    QFETCH(Mode, mode);
    QFETCH(bool, withChecksum);
    QFETCH(bool, progressExpected);
    const QByteArray package = goodPackage();
    m_server->setRoute(kPackagePath, {package, {}, mode, 200});
    // The digest is passed in upper case, so this row also requires that the comparison ignores
    // case.
    const QString checksum =
        QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex().toUpper();
    writeConfig(m_server->url(kPackagePath), withChecksum ? "sha256=" + checksum + "\n" : "");
    auto form = openForm();

    QTest::mouseClick(upgradeButton(*form), Qt::LeftButton);
    // Checked right after the click, before the event loop runs again: the button has to be
    // blocked by the click itself, not by the first answer from the server.
    QVERIFY(!upgradeButton(*form)->isEnabled());
    form->startUpgrade(); // a second start does nothing while the first runs
    QTRY_VERIFY_WITH_TIMEOUT(!MessageBox::shown().isEmpty(), kMessageTimeoutMs);

    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, texts::kDone);
    QVERIFY(!form->isVisible());
    // A single request shows that the extra startUpgrade() did not begin a second download.
    QCOMPARE(m_server->requestCount(kPackagePath), 1);
    Tree expected{{"Kelvarin", "file:new program"},
                  {"config.ini", "file:[REPLY]\nedDefault=你好\n"},
                  {"img", "dir"},
                  {"img/a.jpg", "file:new picture"},
                  {"lib", "dir"},
                  {"lib/plugins", "dir"},
                  {"lib/plugins/web.so", "file:plugin"},
                  {"assets", "dir"},
                  {"assets/big.bin", "file:" + m_bigFile},
                  {"update.zip", "file:" + package}};
    QCOMPARE(snapshotTree(install()), expected);
    // With a length, the bar climbs without falling back and ends at 100. Without one no
    // percentage is known, so it stays at 0 and never signals a change.
    if (progressExpected) {
        QList<int> percents;
        for (const QList<QVariant>& change : *m_progress)
            percents.append(change.first().toInt());
        QVERIFY(percents.size() > 1);
        QVERIFY(std::is_sorted(percents.cbegin(), percents.cend()));
        QCOMPARE(percents.last(), 100);
        QCOMPARE(progressBar(*form)->value(), 100);
    } else {
        QVERIFY(m_progress->isEmpty());
        QCOMPARE(progressBar(*form)->value(), 0);
    }
}

void UpdateFlowTest::failedDownloadLeavesTheInstallationAlone_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<QString>("extraConfig");
    QTest::addColumn<QString>("targetExe");
    QTest::addColumn<QString>("message"); // the whole message, or its start ending in "（"

    const QString wrongSum = QString(64, u'a');
    QTest::newRow("not found") << 404 << Mode::Normal << QString() << "update.zip"
                               << texts::kDownloadFailed.arg(texts::kReasonHttpStatus.arg(404));
    QTest::newRow("dropped halfway") << 200 << Mode::DropHalfway << QString() << "update.zip"
                                     << texts::kDownloadFailed.arg(texts::kReasonInterrupted);
    // Status 0 is no HTTP status but a mark for the test to use an address where nobody answers.
    QTest::newRow("nobody listening") << 0 << Mode::Normal << QString() << "update.zip"
                                      << texts::kDownloadFailed.arg(texts::kReasonRefused);
    QTest::newRow("checksum mismatch") << 200 << Mode::Normal << "sha256=" + wrongSum + "\n"
                                       << "update.zip" << texts::kChecksumMismatch;
    // With an empty targetExe there is no file name to save under. The rest of that message is a
    // reason in brackets that varies, so only its start is given.
    QTest::newRow("no package name")
        << 200 << Mode::Normal << QString() << QString() << QStringLiteral("无法保存升级包（");
}

void UpdateFlowTest::failedDownloadLeavesTheInstallationAlone() {
    QFETCH(int, status);
    QFETCH(Mode, mode);
    QFETCH(QString, extraConfig);
    QFETCH(QString, targetExe);
    QFETCH(QString, message);
    QString url = m_server->url(kPackagePath);
    if (status == 0) { // a port where nothing listens any more
        // Listening once yields a port that was free; the server is destroyed at the end of this
        // block, so a connection to that port is refused.
        TestHttpServer gone;
        QVERIFY(gone.listen());
        url = gone.url(kPackagePath);
    }
    m_server->setRoute(kPackagePath, {goodPackage(), {}, mode, status});
    writeConfig(url, extraConfig, targetExe);
    const Tree installed = snapshotTree(install());
    auto form = openForm();

    pressAndWaitForMessage(*form);

    QCOMPARE(MessageBox::shown().size(), 1);
    const auto shown = MessageBox::shown().first();
    // An opening bracket at the end marks a message of which only the start is compared; the
    // others must match in full.
    if (message.endsWith(u'（'))
        QVERIFY2(shown.text.startsWith(message), qPrintable(shown.text));
    else
        QCOMPARE(shown.text, message);
    QCOMPARE(shown.icon, QMessageBox::Critical);
    QCOMPARE(snapshotTree(install()), installed); // byte-identical, no package, no leftovers
    // The window stays usable after a failed download: it is still open, the button can be pressed
    // again, and the bar is back at 0 even when half the package had arrived.
    QVERIFY(form->isVisible());
    QVERIFY(upgradeButton(*form)->isEnabled());
    QCOMPARE(progressBar(*form)->value(), 0);
}

void UpdateFlowTest::pressingAgainAfterAnInterruptionCompletes() {
    m_server->setRoute(kPackagePath, {goodPackage(), {}, Mode::DropFirstTime, 200});
    writeConfig(m_server->url(kPackagePath));
    auto form = openForm();

    pressAndWaitForMessage(*form);
    QCOMPARE(MessageBox::shown().first().text,
             texts::kDownloadFailed.arg(texts::kReasonInterrupted));
    // Without this the second press would be judged by the message of the first.
    MessageBox::clearShown();
    pressAndWaitForMessage(*form);

    QCOMPARE(MessageBox::shown().first().text, texts::kDone);
    // The interrupted attempt and the complete one each made one request.
    QCOMPARE(m_server->requestCount(kPackagePath), 2);
    QCOMPARE(snapshotTree(install()).value("Kelvarin"), QByteArray("file:new program"));
}

void UpdateFlowTest::hostilePackageIsRefusedEndToEnd() {
    // The harmless entry comes first on purpose. The expected tree still holds the old program, so
    // the package has to be refused before its first entry is installed. Seen from install/,
    // ../escaped.txt would land in the root folder.
    const QByteArray package =
        makePackage({{"Kelvarin", "new program"}, {"../escaped.txt", "outside"}});
    m_server->setRoute(kPackagePath, {package, {}, Mode::Normal, 200});
    writeConfig(m_server->url(kPackagePath));
    Tree expected = snapshotTree(install());
    // The download itself succeeded, so the refused package remains in the installation folder.
    expected.insert("update.zip", "file:" + package);
    // Taken after makePackage(), so made.zip is already counted and the root may gain only one
    // entry.
    const Tree around = snapshotTree(m_root.path());
    auto form = openForm();

    pressAndWaitForMessage(*form);

    QCOMPARE(MessageBox::shown().first().text,
             texts::kUnsafePackage.arg(texts::kReasonDotDot.arg("../escaped.txt")));
    QCOMPARE(snapshotTree(install()), expected);
    QVERIFY(!QFile::exists(m_root.filePath("escaped.txt")));
    QCOMPARE(snapshotTree(m_root.path()).size(), around.size() + 1); // only update.zip
    QVERIFY(upgradeButton(*form)->isEnabled());
}

void UpdateFlowTest::unpackLimitComesFromTheSettings_data() {
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("refused");
    // The package unpacks to 2 MB. A limit of 1 refuses it and one of 3, spaces around it ignored,
    // lets it through. "1MB" is not read as 1, and 0 does not mean that nothing may be unpacked:
    // both pass like a missing setting.
    QTest::newRow("limit under the package") << "maxUnpackMB=1\n" << true;
    QTest::newRow("limit above the package") << "maxUnpackMB= 3 \n" << false;
    QTest::newRow("no limit given") << QString() << false;
    QTest::newRow("limit not a number") << "maxUnpackMB=1MB\n" << false;
    QTest::newRow("limit zero") << "maxUnpackMB=0\n" << false;
}

void UpdateFlowTest::unpackLimitComesFromTheSettings() {
    QFETCH(QString, setting);
    QFETCH(bool, refused);
    // Two megabytes unpacked, a few kilobytes packed.
    const QByteArray package = makePackage(
        {{"Kelvarin", "new program"}, {"assets/zeros.bin", QByteArray((2 << 20) - 11, '\0')}});
    m_server->setRoute(kPackagePath, {package, {}, Mode::Normal, 200});
    writeConfig(m_server->url(kPackagePath), setting);
    Tree expected = snapshotTree(install());
    expected.insert("update.zip", "file:" + package);
    auto form = openForm();

    pressAndWaitForMessage(*form);

    if (refused) {
        QCOMPARE(MessageBox::shown().first().text,
                 texts::kPackageTooLarge.arg(texts::kReasonOverLimit.arg(2).arg(1)));
        QCOMPARE(snapshotTree(install()), expected);
    } else {
        QCOMPARE(MessageBox::shown().first().text, texts::kDone);
        QCOMPARE(snapshotTree(install()).value("Kelvarin"), QByteArray("file:new program"));
    }
}

void UpdateFlowTest::downloadsOverHttps_data() {
    QTest::addColumn<bool>("trusted");
    QTest::newRow("trusted certificate") << true;
    QTest::newRow("unknown certificate") << false;
}

void UpdateFlowTest::downloadsOverHttps() {
    QFETCH(bool, trusted);
    const QString openssl = QStandardPaths::findExecutable("openssl");
    if (openssl.isEmpty())
        QSKIP("openssl is needed to make a test certificate");
    QProcess make;
    make.setWorkingDirectory(m_root.path());
    make.start(openssl,
               {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", "key.pem", "-out", "cert.pem", "-days", "1", "-subj",
                "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    QVERIFY(make.waitForFinished(20000) && make.exitCode() == 0);
    QFile certFile(m_root.filePath("cert.pem")), keyFile(m_root.filePath("key.pem"));
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    const QSslCertificate certificate(certFile.readAll(), QSsl::Pem);
    const QSslKey key(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    QVERIFY(!certificate.isNull() && !key.isNull());

    QSslConfiguration serverTls = QSslConfiguration::defaultConfiguration();
    serverTls.setLocalCertificate(certificate);
    serverTls.setPrivateKey(key);
    // The server asks for no client certificate; only the client's check of the server is under
    // test.
    serverTls.setPeerVerifyMode(QSslSocket::VerifyNone);
    // Takes the place of the plain server from init().
    m_server = std::make_unique<TestHttpServer>();
    QVERIFY(m_server->listen(serverTls));
    QVERIFY(m_server->url(kPackagePath).startsWith("https://"));
    m_server->setRoute(kPackagePath, {goodPackage(), {}, Mode::Normal, 200});
    writeConfig(m_server->url(kPackagePath));

    // The default TLS configuration belongs to the whole process, so it is saved here and put back
    // before the results are compared. A failed comparison leaves the function at once and would
    // otherwise pass the added certificate on to later tests.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    if (trusted) {
        QSslConfiguration client = before;
        client.addCaCertificate(certificate);
        QSslConfiguration::setDefaultConfiguration(client);
    }
    auto form = openForm();
    pressAndWaitForMessage(*form);
    QSslConfiguration::setDefaultConfiguration(before);

    if (trusted) {
        QCOMPARE(MessageBox::shown().first().text, texts::kDone);
        QCOMPARE(snapshotTree(install()).value("Kelvarin"), QByteArray("file:new program"));
    } else {
        QCOMPARE(MessageBox::shown().first().text, texts::kDownloadFailed.arg(texts::kReasonTls));
        QCOMPARE(snapshotTree(install()).value("Kelvarin"), QByteArray("file:old program"));
    }
}

void UpdateFlowTest::packageGoneBeforeTheInstallTimesOut() {
    writeConfig(m_server->url(kPackagePath), QString(), "missing.zip");
    const Tree installed = snapshotTree(install());
    auto form = openForm();

    // Skips the download and goes straight to the installation with a package name that is not on
    // disk. The message is checked right after the call, so the wait for the package takes place
    // inside it.
    form->installPackage();

    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, QStringLiteral("升级超时，请关闭后重新升级！"));
    QVERIFY(!form->isVisible());
    QCOMPARE(snapshotTree(install()), installed);
}

void UpdateFlowTest::closingTheWindowAbandonsTheDownload() {
    m_server->setRoute(kPackagePath, {goodPackage(), {}, Mode::Stall, 200});
    writeConfig(m_server->url(kPackagePath));
    const Tree installed = snapshotTree(install());
    auto form = openForm();
    QTest::mouseClick(upgradeButton(*form), Qt::LeftButton);
    // Progress proves that the transfer is under way; the server then falls silent and the
    // download stays open.
    QTRY_VERIFY(!m_progress->isEmpty()); // half the package has arrived

    QElapsedTimer clock;
    clock.start();
    // Destroying the window has to cancel the transfer. Waiting for the stall timeout instead
    // would fail the time check, and a partial file left behind would change the snapshot.
    form.reset();

    QVERIFY(clock.elapsed() < PackageDownloader::kDefaultStallTimeoutMs / 2); // did not wait it out
    QCOMPARE(snapshotTree(install()), installed);
    QVERIFY(MessageBox::shown().isEmpty());
}

void UpdateFlowTest::windowLooksRight() {
    writeConfig(m_server->url(kPackagePath));
    auto form = openForm();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));

    const QImage shot = form->grab().toImage();

    QCOMPARE(form->windowTitle(), QStringLiteral("岚舟升级助手"));
    // grab() returns device pixels; dividing by the pixel ratio makes the expected size hold on
    // scaled displays too.
    QCOMPARE(shot.size() / shot.devicePixelRatio(), QSize(610, 306));
    QCOMPARE(upgradeButton(*form)->text(), QStringLiteral("升级"));
    const auto* memo = form->findChild<QPlainTextEdit*>("releaseNotes");
    const QColor paper = memo->palette().color(QPalette::Base);
    QCOMPARE(paper, memo->palette().color(QPalette::ToolTipBase));
    // A point 20 pixels in from the left and 10 above the bottom edge of the memo. The few lines
    // of notes do not reach that far down, so it shows the background and not a letter.
    const QPoint inMemo = memo->geometry().bottomLeft() + QPoint(20, -10);
    QCOMPARE(shot.pixelColor(inMemo * shot.devicePixelRatio()), paper);
    // Saves the picture for a look by eye when the variable names a folder; otherwise nothing is
    // written.
    if (const QString dir = qEnvironmentVariable("KELVARIN_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + "/update.png"));
    }
}

void UpdateFlowTest::failedUpdateStartsKelvarinAgain_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("package");
    QTest::addColumn<QString>("message");
    // The body plays no part in this row, since the 404 ends the update. In the next one the
    // download succeeds and unpacking is what fails.
    QTest::newRow("download fails")
        << 404 << QByteArray("x") << texts::kDownloadFailed.arg(texts::kReasonHttpStatus.arg(404));
    QTest::newRow("install fails")
        << 200 << QByteArray("not a zip") << QStringLiteral("升级包无法解压（");
}

// Kelvarin is not running (closed by the merchant, or gone before the package came): a
// failure brings it back in the working folder, and the message says so.
void UpdateFlowTest::failedUpdateStartsKelvarinAgain() {
    QFETCH(int, status);
    QFETCH(QByteArray, package);
    QFETCH(QString, message);
    m_server->setRoute(kPackagePath, {package, {}, Mode::Normal, status});
    writeConfig(m_server->url(kPackagePath));
    auto form = openForm();
    // Has to be set before the button is pressed, so that the window knows which program to start
    // after the failure.
    form->setKelvarin(standInKelvarin());

    pressAndWaitForMessage(*form);

    QCOMPARE(MessageBox::shown().size(), 1);
    const QString shown = MessageBox::shown().first().text;
    QVERIFY2(shown.startsWith(message), qPrintable(shown));
    // The restart is reported on a line of its own after the reason for the failure, in the same
    // message.
    QVERIFY2(shown.endsWith(u'\n' + texts::kKelvarinRestarted), qPrintable(shown));
    // Polled, because the message can appear before the started script has written its file.
    QTRY_COMPARE(startedIn(), QDir(install()).canonicalPath());
    QCOMPARE(snapshotTree(install()).value("Kelvarin"), QByteArray("file:old program"));
}

void UpdateFlowTest::kelvarinClosesOnlyOnceThePackageIsReady_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("agrees"); // Kelvarin answers "quit" by closing
    QTest::newRow("download fails") << 404 << true;
    QTest::newRow("good package") << 200 << true;
    QTest::newRow("Kelvarin refuses") << 200 << false;
}

// A running Kelvarin (played by the test: its lock and its socket) is asked to close only
// once the whole package is on disk; a failed download leaves it running and alone.
void UpdateFlowTest::kelvarinClosesOnlyOnceThePackageIsReady() {
    QFETCH(int, status);
    QFETCH(bool, agrees);
    m_server->setRoute(kPackagePath, {goodPackage(), {}, Mode::Normal, status});
    writeConfig(m_server->url(kPackagePath));
    // Holding this lock is what makes the copy in install() count as running; the socket set up
    // below is the way to reach it.
    auto lock = std::make_unique<QLockFile>(RunningCopy::lockPath(install()));
    QVERIFY(lock->tryLock(0));
    QLocalServer kelvarin;
    // Clears a socket file that an aborted run may have left, which would make listen() fail.
    QLocalServer::removeServer(RunningCopy::serverName(install()));
    QVERIFY(kelvarin.listen(RunningCopy::serverName(install())));
    // Stays at -1 as long as nobody asks the running copy to close; otherwise it holds the number
    // of package requests the server had seen by then.
    int requestsWhenAsked = -1;
    connect(&kelvarin, &QLocalServer::newConnection, this, [&] {
        QLocalSocket* socket = kelvarin.nextPendingConnection();
        // The socket is captured by value because the local pointer ends with the outer function.
        // What is captured by reference lives until the test returns.
        connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
            // The request may arrive in pieces, so nothing is answered before a whole line is
            // there.
            if (!socket->canReadLine() || !socket->readLine().startsWith("quit"))
                return;
            requestsWhenAsked = m_server->requestCount(kPackagePath);
            socket->write(agrees ? "quitting\n" : "staying\n");
            socket->flush();
            // The answer "quitting" is sent while the lock is still held for another 300 ms. The
            // installation must therefore wait for the lock and not go by the answer alone.
            if (agrees)
                QTimer::singleShot(300, this, [&] { lock.reset(); }); // closing takes a moment
        });
    });
    auto form = openForm();
    form->setKelvarin(standInKelvarin());

    pressAndWaitForMessage(*form);

    const QString shown = MessageBox::shown().first().text;
    if (status != 200) {
        QCOMPARE(requestsWhenAsked, -1); // never asked to close
        QCOMPARE(shown, texts::kDownloadFailed.arg(texts::kReasonHttpStatus.arg(404)));
        // The pretended copy still holds its lock, as it was left running.
        QVERIFY(lock);
    } else if (!agrees) {
        QCOMPARE(requestsWhenAsked, 1);
        QCOMPARE(shown, texts::kKelvarinStays);
        // The package was downloaded, but nothing is installed over a program that stays open.
        QCOMPARE(snapshotTree(install()).value("Kelvarin"), QByteArray("file:old program"));
    } else {
        QCOMPARE(requestsWhenAsked, 1); // the package had been fetched when it was asked
        // When the final message appears the lock has been released, so the update did not finish
        // ahead of the closing.
        QVERIFY(!lock);
        QCOMPARE(shown, texts::kDone);
        QCOMPARE(snapshotTree(install()).value("Kelvarin"), QByteArray("file:new program"));
        // Answered yes: Kelvarin starts again, in the same folder.
        QTRY_COMPARE(startedIn(), QDir(install()).canonicalPath());
    }
    if (status != 200 || !agrees) {
        // That something does not happen can only be seen by waiting: this gives a wrongly started
        // script time to write its file.
        QTest::qWait(300);
        QVERIFY(startedIn().isEmpty()); // still running: not started twice
    }
}

// Needs the full widget application, unlike the downloader test, because real windows are shown
// and clicked.
QTEST_MAIN(UpdateFlowTest)
#include "test_update_flow.moc"
