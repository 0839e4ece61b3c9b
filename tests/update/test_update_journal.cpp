// Installing a package as one change: killed at any point of a 3,000-file install, the
// installation is wholly the old release or wholly the new one after the next start of
// `update` or of Kelvarin, with nothing left beside it.
#include "install_journal.h"
#include "install_recovery.h"
#include "test_http_server.h"
#include "tree_snapshot.h"
#include "zip_writer.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <set>

using kelvarin::testing::snapshotTree;
using kelvarin::testing::TestHttpServer;
using kelvarin::testing::writeFile;
using kelvarin::testing::ZipWriter;
using kelvarin::update::InstallJournal;
using kelvarin::update::recoverInterruptedInstall;
using kelvarin::update::RecoveryResult;
namespace installNames = kelvarin::update::installNames;
using Outcome = RecoveryResult::Outcome;
using Tree = QMap<QString, QByteArray>;

namespace {

constexpr int kReplacedFiles = 2900; // in 20 trees
constexpr int kNewFiles = 100;       // in new folders
constexpr int kProgramWaitMs = 60000;

// The index alone fixes the path, so the writer, the package and the checks agree without a shared
// list: i = 45 gives tree05/sub3/f45.dat. The number in the file name keeps paths distinct where
// the folders repeat.
QString oldPath(int i) {
    return QStringLiteral("tree%1/sub%2/f%3.dat").arg(i % 20, 2, 10, QChar(u'0')).arg(i % 7).arg(i);
}

// j = 7 gives fresh2/deep/g7.dat. The old release has neither folder level, so an install must
// create both and an undo must remove both.
QString newPath(int j) {
    return QStringLiteral("fresh%1/deep/g%2.dat").arg(j % 5).arg(j);
}

// Both figures stay 0 when the counting run fails; the lower bounds in initTestCase then stop the
// suite before a kill point is computed from them.
struct StepCount {
    long steps = 0;   // changes on disk of a whole install
    long journal = 0; // the change after which the journal exists
};

QProcessEnvironment programEnvironment() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("KELVARIN_UPDATE_AUTOSTART", "1"); // message boxes answer themselves
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

} // namespace

class UpdateJournalTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void killedInstallIsRepairedAtTheNextStart_data();
    void killedInstallIsRepairedAtTheNextStart();
    void updateKilledWhileInstallingIsRepaired_data();
    void updateKilledWhileInstallingIsRepaired();
    void journalNamingAPathOutsideIsRefused();
    void installRunningElsewhereIsLeftAlone();

private:
    QString install(const QString& name = QString()) const {
        return m_root.filePath("install/" + name);
    }
    void layOutOldRelease();
    void writePackage(const QString& path, bool withConflict);
    QProcess* startInInstall(const QString& program, const QStringList& arguments);
    bool runToTheEnd(QProcess* process);
    StepCount countSteps(const QString& package, int expectedExitCode);
    void startAgain(const QString& how);

    QTemporaryDir m_root;
    QString m_goodPackage;
    QString m_conflictPackage; // its last file cannot be placed: the install undoes itself
    Tree m_old;
    Tree m_new;
    StepCount m_goodSteps;
    StepCount m_conflictSteps;
};

// Starts from an empty folder, so a journal, lock or half-placed file left by the row before
// cannot reach the next one. The three files after the loop are entries of neither package: they
// must survive an install as well as an undo.
void UpdateJournalTest::layOutOldRelease() {
    QDir(install()).removeRecursively();
    for (int i = 0; i < kReplacedFiles; ++i)
        writeFile(install(oldPath(i)), "old " + QByteArray::number(i));
    writeFile(install("data.db"), "the merchant's rules");
    writeFile(install("config.ini"), "[REPLY]");
    writeFile(install("plugins/legacy/readme.txt"), "a folder the package does not name");
}

void UpdateJournalTest::writePackage(const QString& path, bool withConflict) {
    ZipWriter zip(path);
    for (int i = 0; i < kReplacedFiles; ++i)
        zip.addFile(oldPath(i).toUtf8(), "new release, file " + QByteArray::number(i));
    for (int j = 0; j < kNewFiles; ++j)
        zip.addFile(newPath(j).toUtf8(), "new file " + QByteArray::number(j));
    // Added last, after 3,000 good entries, so that the install has done nearly all its work when
    // it fails and has a long undo before it.
    if (withConflict)
        zip.addFile("plugins/legacy", "a file where the installation has a folder");
    QVERIFY(zip.close());
}

// The installation is passed as the working directory, not as an argument. The process belongs to
// the test object: callers delete it when done, and one left behind by a failed check goes with
// its parent.
QProcess* UpdateJournalTest::startInInstall(const QString& program, const QStringList& arguments) {
    auto* process = new QProcess(this);
    process->setProcessEnvironment(programEnvironment());
    process->setWorkingDirectory(install());
    process->start(program, arguments);
    return process;
}

// Waits with an event loop, so that a loopback server in this process can answer.
bool UpdateJournalTest::runToTheEnd(QProcess* process) {
    QSignalSpy finished(process, &QProcess::finished);
    // A process that has already ended emits nothing more, and waiting for it would use up the
    // whole minute; hence the state is looked at first. True means ended, by a crash too: callers
    // check the exit code or status themselves.
    if (process->state() != QProcess::NotRunning && !finished.wait(kProgramWaitMs)) {
        process->kill();
        process->waitForFinished();
        return false;
    }
    return true;
}

// Step 0 asks for no kill: the helper runs the install to its end and prints four words, the
// second and fourth being the numbers. A timeout, an unexpected exit code or a different word
// count gives zeros.
StepCount UpdateJournalTest::countSteps(const QString& package, int expectedExitCode) {
    QProcess* run = startInInstall(INTERRUPTED_INSTALL, {package, "0"});
    StepCount count;
    if (!runToTheEnd(run) || run->exitCode() != expectedExitCode)
        return count;
    const QList<QByteArray> words = run->readAllStandardOutput().simplified().split(' ');
    if (words.size() == 4) {
        count.steps = words.at(1).toLong();
        count.journal = words.at(3).toLong();
    }
    delete run;
    return count;
}

void UpdateJournalTest::initTestCase() {
    QVERIFY(m_root.isValid());
    m_goodPackage = m_root.filePath("good.zip");
    m_conflictPackage = m_root.filePath("conflict.zip");
    writePackage(m_goodPackage, false);
    writePackage(m_conflictPackage, true);

    layOutOldRelease();
    // The order counts: m_old is taken before the counting run, and m_new from what that same
    // uninterrupted run leaves behind, so a repaired install is measured against a real one.
    m_old = snapshotTree(install());
    m_goodSteps = countSteps(m_goodPackage, 0);
    QVERIFY(m_goodSteps.journal > kReplacedFiles); // every file staged before
    QVERIFY(m_goodSteps.steps > m_goodSteps.journal + 2 * kReplacedFiles);
    m_new = snapshotTree(install());
    QCOMPARE(m_new.value(oldPath(7)), QByteArray("file:new release, file 7"));
    QCOMPARE(m_new.value(newPath(7)), QByteArray("file:new file 7"));
    QCOMPARE(m_new.value("data.db"), m_old.value("data.db"));
    // 100 files and 10 folders make 110 entries more than before. The exact count also shows that
    // staging, backup and journal are gone.
    QCOMPARE(m_new.size(), m_old.size() + kNewFiles + 5 + 5); // files, fresh*, fresh*/deep

    layOutOldRelease();
    m_conflictSteps = countSteps(m_conflictPackage, 1);
    // Placing (each old file to the backup, each new one into place), then undoing.
    QVERIFY(m_conflictSteps.steps > m_conflictSteps.journal + 3 * kReplacedFiles);
    QCOMPARE(snapshotTree(install()), m_old);
}

// For "Kelvarin" the recovery function is called in this process; for anything else the real
// program runs. A failed check returns from this helper alone: the caller still goes on to compare
// the trees, though the row has failed already.
void UpdateJournalTest::startAgain(const QString& how) {
    if (how == "Kelvarin") {
        const RecoveryResult result = recoverInterruptedInstall(install());
        QVERIFY2(result.outcome != Outcome::Failed && result.outcome != Outcome::Busy,
                 qPrintable(result.problem));
    } else { // `update` without the token: it repairs, then ends
        QProcess* update = startInInstall(UPDATE_PROGRAM, {});
        QVERIFY(runToTheEnd(update));
        QCOMPARE(update->exitCode(), 0);
        delete update;
    }
}

void UpdateJournalTest::killedInstallIsRepairedAtTheNextStart_data() {
    QTest::addColumn<QString>("package");
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("nextStart");
    QTest::addColumn<bool>("wholeNewRelease"); // else the whole old one

    // Killed while unpacking, at the journal, while placing files, while cleaning up.
    const long n = m_goodSteps.steps;
    const long j = m_goodSteps.journal;
    // The set sorts the kill points and drops equal ones. With j = 3000 and n = 9000 they are 1,
    // 1500, 2999 to 3002, 5000, 6000, 7000, 8997, 8999 and 9000.
    const std::set<long> goodSteps{
        1,     j / 2, j - 1, j, j + 1, j + 2, j + (n - j) / 3, j + (n - j) / 2, j + 2 * (n - j) / 3,
        n - 3, n - 1, n};
    int row = 0;
    // The counter is shared by both loops: each third row goes through the real program, the rest
    // through the function call.
    const auto nextStart = [&row] { return ++row % 3 == 0 ? "update" : "Kelvarin"; };
    // The journal is the turning point: killed at j - 1, the staged files are dropped; killed at
    // j, the install is completed. So step >= j expects the new release.
    for (long step : goodSteps)
        QTest::addRow("good package, step %ld of %ld", step, n)
            << m_goodPackage << int(step) << nextStart() << (step >= j);
    // Killed while placing files, or while undoing them after the last one failed.
    const long cn = m_conflictSteps.steps;
    const long cj = m_conflictSteps.journal;
    // These kills come after the journal too, yet the old release is expected: finishing such an
    // install meets the same folder in the way and must undo everything. With cj = 3000 and cn =
    // 15000 the steps are 3001, 7000, 11000 and 14998.
    for (long step : {cj + 1, cj + (cn - cj) / 3, cj + 2 * (cn - cj) / 3, cn - 2})
        QTest::addRow("package that fails at its last file, step %ld of %ld", step, cn)
            << m_conflictPackage << int(step) << nextStart() << false;
}

void UpdateJournalTest::killedInstallIsRepairedAtTheNextStart() {
    QFETCH(QString, package);
    QFETCH(int, step);
    QFETCH(QString, nextStart);
    QFETCH(bool, wholeNewRelease);
    layOutOldRelease();

    QProcess* run = startInInstall(INTERRUPTED_INSTALL, {package, QString::number(step)});
    QVERIFY(runToTheEnd(run));
    QCOMPARE(run->exitStatus(), QProcess::CrashExit); // killed there, not finished
    delete run;
    startAgain(nextStart);

    // Equal snapshots: no file of the other release, nothing beside the installation.
    const Tree after = snapshotTree(install());
    if (wholeNewRelease)
        QVERIFY(after == m_new);
    else
        QVERIFY(after == m_old);
}

void UpdateJournalTest::updateKilledWhileInstallingIsRepaired_data() {
    QTest::addColumn<QString>("seen"); // what appears in the installation before the kill
    QTest::addColumn<int>("delayMs");  // from then to the kill
    // False is the looser expectation: seeing the staging folder does not show that the journal is
    // still missing, so the test accepts either release there. True is exact, since the journal
    // was seen before the kill.
    QTest::addColumn<bool>("wholeNewRelease");
    QTest::newRow("unpacking has begun") << installNames::kStaging << 0 << false;
    QTest::newRow("unpacking for a while") << installNames::kStaging << 100 << false;
    QTest::newRow("journal written") << installNames::kJournal << 0 << true;
    QTest::newRow("placing files for longer") << installNames::kJournal << 200 << true;
}

void UpdateJournalTest::updateKilledWhileInstallingIsRepaired() {
    QFETCH(QString, seen);
    QFETCH(int, delayMs);
    QFETCH(bool, wholeNewRelease);
    TestHttpServer server;
    QVERIFY(server.listen());
    server.setRoute("/update.zip", {{}, m_goodPackage, TestHttpServer::Mode::Normal, 200});
    // The program gets a folder of its own so that its settings can lie beside it. The copy is
    // made once, as QFile::copy does not overwrite, while the settings are rewritten for the new
    // server of each row.
    const QString program = m_root.filePath("program/update");
    if (!QFile::exists(program)) {
        QDir().mkpath(m_root.filePath("program"));
        QVERIFY(QFile::copy(UPDATE_PROGRAM, program));
    }
    writeFile(m_root.filePath("program/UpdateConfig.ini"),
              ("[setting]\ntargetExe=update.zip\nupdateurl=" + server.url("/update.zip") + "\n")
                  .toUtf8());
    layOutOldRelease();

    QProcess* update = startInInstall(program, {"velmora"});
    QElapsedTimer sinceSeen;
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    // Polls each millisecond inside the event loop of runToTheEnd. With a delay of 0 the kill
    // comes in the same tick that finds the path; with 100, in the first tick at least 100 ms
    // later.
    connect(&watch, &QTimer::timeout, this, [&] {
        if (!sinceSeen.isValid() && QFileInfo::exists(install(seen)))
            sinceSeen.start();
        if (sinceSeen.isValid() && sinceSeen.elapsed() >= delayMs) {
            watch.stop();
            update->kill();
        }
    });
    watch.start(1);
    QVERIFY(runToTheEnd(update));
    QVERIFY2(sinceSeen.isValid(), "the install never began");
    delete update;
    startAgain("update");

    Tree after = snapshotTree(install());
    // The reference trees come from installs without a download, so this entry has to go before
    // comparing.
    QVERIFY(after.remove("update.zip") == 1); // the package stays, as after every download
    if (wholeNewRelease)
        QVERIFY(after == m_new);
    else
        QVERIFY(after == m_old || after == m_new); // the journal may have come first
}

void UpdateJournalTest::journalNamingAPathOutsideIsRefused() {
    layOutOldRelease();
    writeFile(m_root.filePath("outside.txt"), "not the installation's");
    writeFile(install(installNames::kBackup + "/../../outside.txt"), "");
    // A file that did not exist before is undone by deleting it, so obeying this journal would
    // delete a file above the installation.
    writeFile(install(installNames::kJournal),
              R"({"version":1,"state":"rolling-back","createdDirs":[],)"
              R"("files":[{"path":"../outside.txt","existed":false,"size":"0"}]})");
    const Tree before = snapshotTree(m_root.path());

    const RecoveryResult result = recoverInterruptedInstall(install());

    QCOMPARE(result.outcome, Outcome::Failed);
    QCOMPARE(snapshotTree(m_root.path()), before);
    QDir(install()).removeRecursively();
    QFile::remove(m_root.filePath("outside.txt"));
}

void UpdateJournalTest::installRunningElsewhereIsLeftAlone() {
    layOutOldRelease();
    writeFile(install(installNames::kStaging + "/data.db"), "new rules");
    InstallJournal journal;
    // 9 is the length of "new rules". With the staged file there and the journal written, this is
    // an install cut off before its first file was placed.
    journal.files.append({"data.db", true, 9});
    QString error;
    QVERIFY(journal.write(install(installNames::kJournal), &error));
    QLockFile runningInstall(install(installNames::kLock));
    QVERIFY(runningInstall.tryLock(0));
    const Tree during = snapshotTree(install());

    QCOMPARE(recoverInterruptedInstall(install()).outcome, Outcome::Busy);
    QCOMPARE(snapshotTree(install()), during);

    runningInstall.unlock(); // as if it had been killed
    QCOMPARE(recoverInterruptedInstall(install()).outcome, Outcome::Completed);
    // The staged file replaces data.db and the rest is the old tree, so journal, staging and lock
    // must be gone.
    Tree expected = m_old;
    expected.insert("data.db", "file:new rules");
    QCOMPARE(snapshotTree(install()), expected);
}

QTEST_GUILESS_MAIN(UpdateJournalTest)
#include "test_update_journal.moc"
