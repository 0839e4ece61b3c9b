// The real `update` program: it opens its window only for the exact token "velmora",
// and it shows the missing-settings message before it looks at the token.
#include "test_http_server.h"
#include "tree_snapshot.h"
#include "zip_writer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using kelvarin::testing::snapshotTree;
using kelvarin::testing::TestHttpServer;
using kelvarin::testing::writeFile;
using kelvarin::testing::ZipWriter;

namespace {

const QString kPackagePath = QStringLiteral("/update.zip");

// The defaults are what a run that timed out returns; -1 fails the exit-code check, so a hang
// cannot pass for a silent run.
struct Finished {
    int exitCode = -1;
    QString messages; // the message boxes the unattended run reports on standard error
};

} // namespace

class UpdateProgramTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init();
    void windowOpensOnlyForTheToken_data();
    void windowOpensOnlyForTheToken();
    void missingSettingsAreReportedBeforeTheToken_data();
    void missingSettingsAreReportedBeforeTheToken();

private:
    QString path(const QString& name) const { return m_root.filePath(name); }
    Finished run(const QStringList& arguments);

    QTemporaryDir m_root;
    TestHttpServer m_server;
};

// Runs before each row: the folder is wiped, root included, and laid out again with an old
// installation, a package and the settings, so a row is free to change or delete them.
void UpdateProgramTest::init() {
    QVERIFY(m_root.isValid());
    QDir(m_root.path()).removeRecursively();
    QDir().mkpath(path("program"));
    // A copy, so that the settings file can lie beside it and be removed without touching the
    // built program.
    QVERIFY(QFile::copy(QStringLiteral(UPDATE_PROGRAM), path("program/update")));
    writeFile(path("install/Kelvarin"), "old program");
    {
        ZipWriter zip(path("package.zip"));
        zip.addFile("Kelvarin", "new program");
        QVERIFY(zip.close());
    }
    m_server.setRoute(kPackagePath, {{}, path("package.zip"), {}, 200});
    writeFile(path("program/UpdateConfig.ini"),
              ("[setting]\ntargetExe=update.zip\nupdateurl=" + m_server.url(kPackagePath) +
               "\nversion=2024-05-01\nversionPub=2.1\npubtxt=a#b\n")
                  .toUtf8());
}

Finished UpdateProgramTest::run(const QStringList& arguments) {
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVARIN_UPDATE_AUTOSTART", "1");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(path("install"));
    // Connected before the start, so that a program that ends at once is not missed.
    QSignalSpy finished(&program, &QProcess::finished);
    program.start(path("program/update"), arguments);
    // Waiting with an event loop lets the loopback server answer meanwhile.
    if (!finished.wait(30000)) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    QString messages;
    // Keeps the lines with this prefix and drops the rest, so a warning from Qt on standard error
    // cannot upset the comparison. Each kept line ends in a newline, as the expected texts do.
    for (const QString& line : QString::fromUtf8(program.readAllStandardError()).split(u'\n'))
        if (line.startsWith(QStringLiteral("message: ")))
            messages += line + u'\n';
    return {program.exitCode(), messages};
}

// The rows fix three rules: the comparison is case-sensitive, the token must be the first
// argument, and what follows it is ignored.
void UpdateProgramTest::windowOpensOnlyForTheToken_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no argument") << QStringList{} << false;
    QTest::newRow("first letter upper case") << QStringList{"Velmora"} << false;
    QTest::newRow("all upper case") << QStringList{"VELMORA"} << false;
    QTest::newRow("token not first") << QStringList{"--x", "velmora"} << false;
    QTest::newRow("token") << QStringList{"velmora"} << true;
    QTest::newRow("token and more") << QStringList{"velmora", "ignored"} << true;
}

// An offscreen window cannot be seen from here, so its effects are checked: opening leads to one
// download, the completion message and the replaced file, and otherwise none of these may appear.
// Requests are counted as a difference because the server outlives the row.
void UpdateProgramTest::windowOpensOnlyForTheToken() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, opens);
    const auto before = snapshotTree(path("install"));
    const int requestsBefore = m_server.requestCount(kPackagePath);

    const Finished result = run(arguments);
    const int requests = m_server.requestCount(kPackagePath) - requestsBefore;

    // A missing or wrong token is no error: the exit code is 0 either way.
    QCOMPARE(result.exitCode, 0);
    if (opens) {
        QCOMPARE(result.messages,
                 QStringLiteral("message: 恭喜你！升级完成，是否立即启动岚舟浏览器？\n"));
        QCOMPARE(requests, 1);
        QCOMPARE(snapshotTree(path("install")).value("Kelvarin"), QByteArray("file:new program"));
    } else {
        QCOMPARE(result.messages, QString());
        QCOMPARE(requests, 0);
        QCOMPARE(snapshotTree(path("install")), before);
    }
}

void UpdateProgramTest::missingSettingsAreReportedBeforeTheToken_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no argument") << QStringList{};
    QTest::newRow("token") << QStringList{"velmora"};
}

// The row without an argument proves the order. Were the token looked at first, that run would end
// silently, as in the test above; the message appears, so the settings are checked before it.
void UpdateProgramTest::missingSettingsAreReportedBeforeTheToken() {
    QFETCH(QStringList, arguments);
    QVERIFY(QFile::remove(path("program/UpdateConfig.ini")));
    const int requestsBefore = m_server.requestCount(kPackagePath);

    const Finished result = run(arguments);

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.messages, QStringLiteral("message: 升级配置文件不存在，请检查文件！\n"));
    QCOMPARE(m_server.requestCount(kPackagePath), requestsBefore);
}

QTEST_GUILESS_MAIN(UpdateProgramTest)
#include "test_update_program.moc"
