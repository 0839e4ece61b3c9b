// The cache cleaner's window: on the third tick it has the running Kelvarin close, deletes
// cookies.dat and LocalStorage from the folder it is given, never anything else and never
// through a link, says what went or what stayed and why, and brings Kelvarin back. With several
// shops in the folder it cleans the shop the merchant chooses, or all of them.
#include "cleaner_texts.h"
#include "cleaner_window.h"
#include "message_box.h"
#include "tree_snapshot.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include <memory>
#include <system_error>

using kelvarin::MessageBox;
using kelvarin::RunningCopy;
using kelvarin::purgelet::CleanerWindow;
using kelvarin::purgelet::removeEntry;
namespace texts = kelvarin::purgelet::texts;
using kelvarin::testing::snapshotTree;
using kelvarin::testing::writeFile;
using Tree = QMap<QString, QByteArray>;

namespace {

// 86,400,000 milliseconds, which still fits an int. A window built with it gets no tick of its own
// while a test runs.
constexpr int kNeverTicks = 24 * 3600 * 1000; // the test calls the tick itself
// Compared with the shown message in full, so a change to the window's wording must be made here
// too.
const QString kDone =
    QStringLiteral("清理完毕：已删除登录信息（cookies.dat）和页面存储（LocalStorage）。\n"
                   "再次打开岚舟浏览器后需要重新登录商家后台。\n"
                   "是否立即启动岚舟浏览器？");

} // namespace

class PurgeletCleanerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void cleansOnTheThirdTick_data();
    void cleansOnTheThirdTick();
    void reportsWhatStayedAndWhy_data();
    void reportsWhatStayedAndWhy();
    void cleansOnItsOwnTimer();
    void cleansTheChosenShop_data();
    void cleansTheChosenShop();
    void namesTheShopOfWhatStayed();
    void asksTheRunningKelvarinToCloseFirst_data();
    void asksTheRunningKelvarinToCloseFirst();
    void windowLooksRight();

private:
    // Without a name this is the folder itself, with a slash at its end.
    QString work(const QString& name = QString()) const { return m_root.filePath("work/" + name); }
    QString outside(const QString& name = QString()) const {
        return m_root.filePath("outside/" + name);
    }
    // Creates the listed entries under work(), in the notation explained at its definition.
    void layOut(const QStringList& state);
    QLabel* label(CleanerWindow& form) const { return form.findChild<QLabel*>("statusLabel"); }
    // A stand-in for Kelvarin that writes the folder it was started in to started.txt.
    RunningCopy standInKelvarin();
    QString startedIn() const;

    // Deleted with everything in it when the test object goes.
    QTemporaryDir m_root;
};

// With automatic answers on, no test has to click a message box, and the question at the end of a
// cleaning gets its yes.
void PurgeletCleanerTest::initTestCase() {
    QVERIFY(m_root.isValid());
    MessageBox::setAutoAnswer(true);
}

void PurgeletCleanerTest::init() {
    QDir(m_root.path()).removeRecursively();
    // What the main program keeps beside the browser's state.
    writeFile(work("data.db"), "rules");
    writeFile(work("config.ini"), "[REPLY]");
    writeFile(work("img/a.jpg"), "picture");
    // What links point to. If a cleaning followed a link, these files would be missing afterwards.
    writeFile(outside("secret.txt"), "outside file");
    writeFile(outside("keep/inner.txt"), "outside folder");
    // The list of shown messages outlives a single test; left as it is, the counts of exactly one
    // message would fail from the second row on.
    MessageBox::clearShown();
}

// "f:path" a file, "l:path>target" a symbolic link to outside/target, "d:path" an empty
// folder.
void PurgeletCleanerTest::layOut(const QStringList& state) {
    for (const QString& item : state) {
        // Drops the letter and the colon: "l:LocalStorage/folder>keep" leaves
        // "LocalStorage/folder>keep", which makes a link at work/LocalStorage/folder to
        // outside/keep.
        const QString path = item.mid(2);
        if (item.startsWith("f:")) {
            writeFile(work(path), "browser state");
        } else if (item.startsWith("d:")) {
            QVERIFY(QDir().mkpath(work(path)));
        } else {
            const QStringList link = path.split('>');
            // QFile::link does not create folders, so the one that will hold the link has to be
            // there first.
            QDir().mkpath(QFileInfo(work(link[0])).path());
            QVERIFY(QFile::link(outside(link[1]), work(link[0])));
        }
    }
}

RunningCopy PurgeletCleanerTest::standInKelvarin() {
    const QString program = m_root.filePath("program/Kelvarin");
    // The script writes beside itself and not into the folder it runs in, where a new file would
    // upset the comparison of trees. pwd -P resolves links, which is why the tests compare the
    // result with canonicalPath().
    writeFile(program, "#!/bin/sh\npwd -P > \"$(dirname \"$0\")/started.txt\"\n");
    // A freshly written file is not executable, and without this the start would fail.
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return RunningCopy(work(), program);
}

QString PurgeletCleanerTest::startedIn() const {
    QFile file(m_root.filePath("program/started.txt"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void PurgeletCleanerTest::cleansOnTheThirdTick_data() {
    // Each row lays out the browser's state (see layOut); anything of it that must
    // survive is listed in "survivors".
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QStringList>("survivors");
    // No survivors means that the LocalStorage folder itself has to go, not just its files.
    QTest::newRow("both targets") << QStringList{"f:cookies.dat",
                                                 "f:LocalStorage/leveldb/000003.log",
                                                 "f:LocalStorage/leveldb/LOCK"}
                                  << QStringList{};
    // With nothing to delete, the cleaning still counts as done and ends with the same message.
    QTest::newRow("neither") << QStringList{} << QStringList{};
    QTest::newRow("only the cookie file") << QStringList{"f:cookies.dat"} << QStringList{};
    // Covers what a simple listing of files can miss: deep folders, folders with nothing in them
    // and a hidden file.
    QTest::newRow("nested tree only")
        << QStringList{"f:LocalStorage/a/b/c/d.txt", "d:LocalStorage/empty/deeper",
                       "f:LocalStorage/.hidden"}
        << QStringList{};
    // The links must go and their targets stay: one points to a folder with a file in it, the
    // other to a single file.
    QTest::newRow("links inside LocalStorage")
        << QStringList{"f:LocalStorage/x.localstorage", "l:LocalStorage/folder>keep",
                       "l:LocalStorage/file>secret.txt"}
        << QStringList{};
    // Here the top entry is the link. It is removed as a link, and outside/keep/inner.txt has to
    // survive.
    QTest::newRow("LocalStorage is a link") << QStringList{"l:LocalStorage>keep"} << QStringList{};
    QTest::newRow("cookies.dat is a link")
        << QStringList{"l:cookies.dat>secret.txt"} << QStringList{};
    // A folder in the place of the cookie file is left alone with its contents, and the run still
    // ends with the usual message.
    QTest::newRow("cookies.dat is a folder")
        << QStringList{"f:cookies.dat/inside"} << QStringList{"cookies.dat", "cookies.dat/inside"};
}

void PurgeletCleanerTest::cleansOnTheThirdTick() {
    QFETCH(QStringList, state);
    QFETCH(QStringList, survivors);
    // Taken before layOut(), so it holds just what must survive in every row. The expected tree is
    // this plus the row's survivors, with their contents taken from the later snapshot.
    const Tree kept = snapshotTree(work());
    const Tree outsideBefore = snapshotTree(outside());
    layOut(state);
    const Tree laidOut = snapshotTree(work());
    Tree expected = kept;
    for (const QString& survivor : survivors)
        expected.insert(survivor, laidOut.value(survivor));
    CleanerWindow form(work(), kNeverTicks);
    form.setKelvarin(standInKelvarin());

    form.onCleaningTick();
    form.onCleaningTick();
    QCOMPARE(snapshotTree(work()), laidOut); // nothing before the third tick
    QVERIFY(MessageBox::shown().isEmpty());
    form.onCleaningTick();
    // A fourth tick, one more than needed: it must neither clean again nor show a second message,
    // which the count of one below confirms.
    form.onCleaningTick();

    QCOMPARE(snapshotTree(work()), expected);
    // Proves that no link was followed, whatever the row laid out.
    QCOMPARE(snapshotTree(outside()), outsideBefore);
    QCOMPARE(label(form)->text(), QStringLiteral("清理完毕"));
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, kDone);
    // Answered yes: Kelvarin starts in the same folder.
    QTRY_COMPARE(startedIn(), QDir(work()).canonicalPath());
}

void PurgeletCleanerTest::reportsWhatStayedAndWhy_data() {
    // What stands in the way: entries whose path starts with "refused" cannot be deleted,
    // either because the remover reports the error (works as root too) or, for
    // "read-only", because that folder really is read-only (only without root, whom
    // permissions do not stop).
    QTest::addColumn<QStringList>("state");
    // Compared as the beginning of the path relative to work(), so one value can cover a whole
    // folder or a series of files.
    QTest::addColumn<QString>("refused");
    QTest::addColumn<int>("error"); // std::errc; 0: a real read-only folder
    QTest::addColumn<QStringList>("survivors");
    QTest::addColumn<QStringList>("lines");

    const QStringList leveldb{"f:cookies.dat", "f:LocalStorage/leveldb/000003.log",
                              "f:LocalStorage/leveldb/LOCK", "f:LocalStorage/other.txt"};
    // Neither cookies.dat nor LocalStorage/other.txt is listed: one refusal must not keep the
    // remaining entries from being deleted.
    const QStringList leveldbLeft{"LocalStorage", "LocalStorage/leveldb",
                                  "LocalStorage/leveldb/000003.log", "LocalStorage/leveldb/LOCK"};
    // Just the files are named. The folders stay as well, but merely because they are not empty,
    // and the merchant is not told about them.
    const QStringList leveldbLines{"LocalStorage/leveldb/000003.log（没有权限）",
                                   "LocalStorage/leveldb/LOCK（没有权限）"};
    // A cookie file in use does not hold up LocalStorage, which is gone afterwards.
    QTest::newRow("cookie file in use")
        << QStringList{"f:cookies.dat", "f:LocalStorage/a.log"} << "cookies.dat"
        << int(std::errc::device_or_resource_busy) << QStringList{"cookies.dat"}
        << QStringList{"cookies.dat（正被其他程序使用）"};
    // The slash at the end matters: the remover refuses the files inside but not the folder, which
    // then stays because it still holds them.
    QTest::newRow("folder inside LocalStorage refuses deletion")
        << leveldb << "LocalStorage/leveldb/" << int(std::errc::permission_denied) << leveldbLeft
        << leveldbLines;
    // No slash here, because the text is also the path whose permissions the test changes.
    QTest::newRow("read-only folder inside LocalStorage")
        << leveldb << "LocalStorage/leveldb" << 0 << leveldbLeft << leveldbLines;
    // Twelve files, f10 to f21. The first ten get a line each and the last two are summed up as
    // "另有 2 项". Two-digit numbers keep the order by name the same as the order by number.
    QStringList many, manyLeft{"LocalStorage"}, manyLines;
    for (int i = 10; i < 22; ++i) {
        many << QStringLiteral("f:LocalStorage/f%1").arg(i);
        manyLeft << QStringLiteral("LocalStorage/f%1").arg(i);
        if (i < 20)
            manyLines << QStringLiteral("LocalStorage/f%1（磁盘只读）").arg(i);
    }
    manyLines << QStringLiteral("……另有 2 项");
    QTest::newRow("more than ten items stay")
        << many << "LocalStorage/f" << int(std::errc::read_only_file_system) << manyLeft
        << manyLines;
}

void PurgeletCleanerTest::reportsWhatStayedAndWhy() {
    QFETCH(QStringList, state);
    QFETCH(QString, refused);
    QFETCH(int, error);
    QFETCH(QStringList, survivors);
    QFETCH(QStringList, lines);
    const Tree kept = snapshotTree(work());
    layOut(state);
    const Tree laidOut = snapshotTree(work());
    Tree expected = kept;
    for (const QString& survivor : survivors)
        expected.insert(survivor, laidOut.value(survivor));
    CleanerWindow form(work(), kNeverTicks);
    if (error != 0) {
        const QDir here(work());
        // The lambda copies what it uses. Paths outside the refused part go on to the real
        // removeEntry, so the rest of the cleaning happens on disk.
        form.setEntryRemover([=](const QString& path) {
            if (here.relativeFilePath(path).startsWith(refused))
                return std::make_error_code(static_cast<std::errc>(error));
            return removeEntry(path);
        });
    } else {
        if (geteuid() == 0)
            QSKIP("permissions do not stop root; the rows with a refusing remover cover this");
        // On Unix, deleting a file needs write permission on its folder. Without it the folder can
        // still be listed and entered, but nothing in it can be removed.
        QVERIFY(QFile::setPermissions(work(refused), QFile::ReadOwner | QFile::ExeOwner));
    }

    for (int tick = 1; tick <= CleanerWindow::kCleaningTick; ++tick)
        form.onCleaningTick();
    // Has to come before the comparisons, since a failed one leaves the function at once. A folder
    // left read-only would also keep the next init() from emptying the root.
    if (error == 0)
        QFile::setPermissions(work(refused),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(snapshotTree(work()), expected);
    QCOMPARE(label(form)->text(), QStringLiteral("清理未完成"));
    QCOMPARE(MessageBox::shown().size(), 1);
    // Checks the complete text, so the order of the lines and the absence of further lines are
    // tested too.
    QCOMPARE(MessageBox::shown().first().text, "清理未完成，以下内容无法删除：\n" +
                                                   lines.join(u'\n') +
                                                   "\n请关闭正在运行的程序后重新清理！");
    QCOMPARE(MessageBox::shown().first().icon, QMessageBox::Warning);
}

// Here the window's own timer drives the cleaning. At 10 milliseconds a tick, the third comes
// after about 30.
void PurgeletCleanerTest::cleansOnItsOwnTimer() {
    writeFile(work("cookies.dat"), "session");
    CleanerWindow form(work(), 10);
    form.setKelvarin(standInKelvarin());
    form.show();

    QTRY_COMPARE(MessageBox::shown().size(), 1);

    QVERIFY(!QFile::exists(work("cookies.dat")));
    // Long enough for about five more ticks if the timer were still running.
    QTest::qWait(50); // the timer has stopped: no second message
    QCOMPARE(MessageBox::shown().size(), 1);
}

// With shops beside the first, the window lists them and waits for a choice; it then cleans
// that shop's browser state, or every shop's, and nothing of the others.
void PurgeletCleanerTest::cleansTheChosenShop_data() {
    QTest::addColumn<int>("choice"); // row of the shop box: 0 all, 1 the first shop, 2 "b"
    QTest::addColumn<QStringList>("cleaned");
    QTest::addColumn<QStringList>("kept");
    // The first shop lies directly in the folder and has a cookies.dat besides LocalStorage; added
    // shops lie under shops/, each in a folder of its own.
    const QString first = "LocalStorage/Cookies";
    const QString b = "shops/b/LocalStorage/Cookies";
    const QString c = "shops/c/LocalStorage/Cookies";
    QTest::newRow("all shops") << 0 << QStringList{first, "cookies.dat", b, c} << QStringList{};
    QTest::newRow("first shop") << 1 << QStringList{first, "cookies.dat"} << QStringList{b, c};
    QTest::newRow("an added shop") << 2 << QStringList{b} << QStringList{first, "cookies.dat", c};
}

void PurgeletCleanerTest::cleansTheChosenShop() {
    QFETCH(int, choice);
    QFETCH(QStringList, cleaned);
    QFETCH(QStringList, kept);
    writeFile(work("cookies.dat"), "session");
    writeFile(work("LocalStorage/Cookies"), "first");
    // The name in this file is what the shop box has to show for "b". Shop "c" gets no config.ini
    // and must be listed all the same.
    writeFile(work("shops/b/config.ini"), QStringLiteral("[SHOP]\nname=二店\n").toUtf8());
    writeFile(work("shops/b/LocalStorage/Cookies"), "b");
    writeFile(work("shops/b/journal.db"), "record");
    writeFile(work("shops/c/LocalStorage/Cookies"), "c");
    CleanerWindow form(work(), kNeverTicks);
    form.setKelvarin(standInKelvarin());

    auto* box = form.findChild<QComboBox*>("shopBox");
    QVERIFY(box);
    // One entry for all shops, then the first shop, "b" and "c".
    QCOMPARE(box->count(), 4);
    QCOMPARE(box->itemText(0), QStringLiteral("全部店铺"));
    QCOMPARE(box->itemText(2), QStringLiteral("二店"));
    // More ticks than a cleaning needs, to show that with several shops the ticks alone start
    // nothing.
    for (int tick = 1; tick <= CleanerWindow::kCleaningTick + 1; ++tick)
        form.onCleaningTick();
    QVERIFY(QFile::exists(work("shops/b/LocalStorage/Cookies"))); // nothing before the choice
    QVERIFY(MessageBox::shown().isEmpty());

    box->setCurrentIndex(choice);
    // Ticks count from here on. The choice is set before the click, and the box is then locked so
    // that it cannot change during the run.
    QTest::mouseClick(form.findChild<QPushButton*>("cleanButton"), Qt::LeftButton);
    QVERIFY(!box->isEnabled());
    // The ticks start again from 1 after the click. The one beyond the cleaning tick checks that
    // no second message follows.
    for (int tick = 1; tick <= CleanerWindow::kCleaningTick + 1; ++tick)
        form.onCleaningTick();

    for (const QString& path : cleaned)
        QVERIFY2(!QFile::exists(work(path)), qPrintable(path));
    for (const QString& path : kept)
        QVERIFY2(QFile::exists(work(path)), qPrintable(path));
    // The shop's records and the main data file lie beside the browser state and must survive,
    // whichever shop was chosen.
    QVERIFY(QFile::exists(work("shops/b/journal.db")));
    QVERIFY(QFile::exists(work("data.db")));
    QCOMPARE(label(form)->text(), QStringLiteral("清理完毕"));
    QCOMPARE(MessageBox::shown().size(), 1);
}

// What stays in an added shop is named with the shop's folder.
void PurgeletCleanerTest::namesTheShopOfWhatStayed() {
    writeFile(work("shops/b/LocalStorage/Cookies"), "b");
    CleanerWindow form(work(), kNeverTicks);
    form.setKelvarin(standInKelvarin());
    // Refuses that one file and deletes the rest for real, so the message has a single cause to
    // name.
    form.setEntryRemover([](const QString& path) {
        return path.endsWith("Cookies") ? std::make_error_code(std::errc::permission_denied)
                                        : removeEntry(path);
    });
    QTest::mouseClick(form.findChild<QPushButton*>("cleanButton"), Qt::LeftButton);
    for (int tick = 1; tick <= CleanerWindow::kCleaningTick; ++tick)
        form.onCleaningTick();
    QCOMPARE(MessageBox::shown().size(), 1);
    // Looks for the one line that matters. Without the shop's folder in it, the merchant could not
    // tell which shop still holds its login.
    QVERIFY2(MessageBox::shown().first().text.contains(
                 QStringLiteral("shops/b/LocalStorage/Cookies（没有权限）")),
             qPrintable(MessageBox::shown().first().text));
}

// A Kelvarin running in the folder (played by the test: its lock and its socket) is asked to
// close before anything is deleted; refused, nothing is deleted and it keeps running. Once it
// has closed, the cleaner cleans and starts it again in the same folder.
void PurgeletCleanerTest::asksTheRunningKelvarinToCloseFirst_data() {
    QTest::addColumn<bool>("agrees");
    QTest::newRow("Kelvarin closes") << true;
    QTest::newRow("Kelvarin stays") << false;
}

void PurgeletCleanerTest::asksTheRunningKelvarinToCloseFirst() {
    QFETCH(bool, agrees);
    writeFile(work("cookies.dat"), "session");
    // Held through a pointer so that the socket handler can let it go later, as a closing program
    // would.
    auto lock = std::make_unique<QLockFile>(RunningCopy::lockPath(work()));
    QVERIFY(lock->tryLock(0));
    QLocalServer kelvarin;
    // A socket file left by a run that crashed would make listen() fail, because the name would
    // seem taken.
    QLocalServer::removeServer(RunningCopy::serverName(work()));
    QVERIFY(kelvarin.listen(RunningCopy::serverName(work())));
    bool cookiesWhenAsked = false;
    // The handlers capture local variables by reference, which works because the event loop runs
    // them while this function is still waiting below.
    connect(&kelvarin, &QLocalServer::newConnection, this, [&] {
        QLocalSocket* socket = kelvarin.nextPendingConnection();
        connect(socket, &QLocalSocket::readyRead, socket, [&, socket] {
            // The request may arrive in pieces. Until a whole line is there the handler returns,
            // and readyRead calls it again with the next piece.
            if (!socket->canReadLine() || !socket->readLine().startsWith("quit"))
                return;
            // Noted at the moment of the question, because after the cleaning nobody could tell
            // whether the file was deleted before or after it.
            cookiesWhenAsked = QFile::exists(work("cookies.dat"));
            socket->write(agrees ? "quitting\n" : "staying\n");
            socket->flush();
            // The answer goes out at once but the lock is held for another 300 milliseconds. A
            // cleaner that took the answer for the end of the program would finish too early and
            // fail the check on the lock.
            if (agrees)
                QTimer::singleShot(300, this, [&] { lock.reset(); }); // closing takes a moment
        });
    });
    CleanerWindow form(work(), kNeverTicks);
    form.setKelvarin(standInKelvarin());
    for (int tick = 1; tick <= CleanerWindow::kCleaningTick; ++tick)
        form.onCleaningTick();

    // The wait runs the event loop, which the played Kelvarin in this same thread needs in order
    // to answer. Ten seconds leave room for the exchange and the delayed unlocking.
    QTRY_COMPARE_WITH_TIMEOUT(MessageBox::shown().size(), 1, 10000);
    QVERIFY(cookiesWhenAsked); // asked before anything went
    if (agrees) {
        QVERIFY(!lock);
        QVERIFY(!QFile::exists(work("cookies.dat")));
        QCOMPARE(MessageBox::shown().first().text, kDone);
        // The path shows both that it was started and that it was started in the cleaned folder.
        QTRY_COMPARE(startedIn(), QDir(work()).canonicalPath());
    } else {
        QVERIFY(QFile::exists(work("cookies.dat")));
        QCOMPARE(MessageBox::shown().first().text, texts::kKelvarinStays);
        QCOMPARE(label(form)->text(), QStringLiteral("清理未完成"));
        QTest::qWait(200);
        QVERIFY(startedIn().isEmpty()); // it never went
    }
}

void PurgeletCleanerTest::windowLooksRight() {
    CleanerWindow form(work(), kNeverTicks);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QImage shot = form.grab().toImage();
    // The picture is in device pixels. At a ratio of 2 it measures 1128 by 324, and dividing gives
    // the 564 by 162 expected on any screen.
    const qreal dpr = shot.devicePixelRatio();

    QCOMPARE(form.windowTitle(), QStringLiteral("缓存清理"));
    QCOMPARE(shot.size() / dpr, QSize(564, 162));
    QLabel* text = label(form);
    QCOMPARE(text->text(), QStringLiteral("正在清理，请稍候..."));
    // The size in pixels, not points, so it does not depend on the screen's resolution setting.
    QCOMPARE(text->font().pixelSize(), 37);
    QVERIFY(text->font().italic());
    QCOMPARE(text->pos(), QPoint(160, 63));
    // The label's own background is the highlight colour; the picture is drawn.
    const QColor highlight = text->palette().color(QPalette::Highlight);
    // One pixel inside the label's corner, clear of the text: (161, 64) in window coordinates,
    // multiplied by the ratio to find it in the picture.
    QCOMPARE(shot.pixelColor((text->geometry().topLeft() + QPoint(1, 1)) * dpr), highlight);
    const QLabel* picture = form.findChild<QLabel*>("picture");
    // The middle of this rectangle is (108, 76). A pixel there that differs from the window's
    // colour shows that something was drawn.
    QCOMPARE(picture->geometry(), QRect(72, 40, 73, 73));
    QVERIFY(shot.pixelColor(picture->geometry().center() * dpr) !=
            form.palette().color(QPalette::Window));
    // Saves the picture for a look by eye when the variable names a folder; otherwise the test
    // leaves no file behind.
    if (const QString dir = qEnvironmentVariable("KELVARIN_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + "/purgelet.png"));
    }
}

// Supplies main(). The moc file included after it is needed because the class with Q_OBJECT is
// declared in a source file, and Qt Test finds the tests through its meta-object.
QTEST_MAIN(PurgeletCleanerTest)
#include "test_purgelet_cleaner.moc"
