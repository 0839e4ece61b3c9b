// The real `Purgelet` program opens its window, and cleans, only for the exact token.
#include "tree_snapshot.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using kelvarin::testing::writeFile;

class PurgeletProgramTest : public QObject {
    Q_OBJECT

private slots:
    void windowOpensOnlyForTheToken_data();
    void windowOpensOnlyForTheToken();
};

void PurgeletProgramTest::windowOpensOnlyForTheToken_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no argument") << QStringList{} << false;
    QTest::newRow("first letter upper case") << QStringList{"Velmora"} << false;
    QTest::newRow("all upper case") << QStringList{"VELMORA"} << false;
    QTest::newRow("token") << QStringList{"velmora"} << true;
}

void PurgeletProgramTest::windowOpensOnlyForTheToken() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, opens);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const QString cookies = work.filePath("cookies.dat");
    writeFile(cookies, "session");
    QProcess program;
    program.setWorkingDirectory(work.path());
    program.start(QStringLiteral(PURGELET_PROGRAM), arguments);
    QVERIFY(program.waitForStarted());

    if (opens) {
        // The window runs its timer and cleans on the third tick, then waits for the
        // merchant to read the message.
        QTRY_VERIFY_WITH_TIMEOUT(!QFile::exists(cookies), 15000);
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        program.waitForFinished();
    } else {
        QVERIFY(program.waitForFinished(15000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(QFile::exists(cookies));
    }
}

QTEST_GUILESS_MAIN(PurgeletProgramTest)
#include "test_purgelet_program.moc"
