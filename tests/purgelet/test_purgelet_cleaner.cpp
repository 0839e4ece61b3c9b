// The cache cleaner's window: on the third tick it deletes cookies.dat and LocalStorage
// from the current directory, never anything else and never through a link.
#include "cleaner_window.h"
#include "message_box.h"
#include "tree_snapshot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

using kelvarin::MessageBox;
using kelvarin::purgelet::CleanerWindow;
using kelvarin::testing::snapshotTree;
using kelvarin::testing::writeFile;
using Tree = QMap<QString, QByteArray>;

namespace {

constexpr int kNeverTicks = 24 * 3600 * 1000; // the test calls the tick itself
const QString kDone = QStringLiteral("清理完毕，可以启动软件了！");

} // namespace

class PurgeletCleanerTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cleansOnTheThirdTick_data();
    void cleansOnTheThirdTick();
    void cleansOnItsOwnTimer();
    void windowLooksRight();

private:
    QString work(const QString& name = QString()) const { return m_root.filePath("work/" + name); }
    QString outside(const QString& name = QString()) const {
        return m_root.filePath("outside/" + name);
    }
    QLabel* label(CleanerWindow& form) const { return form.findChild<QLabel*>("statusLabel"); }

    QTemporaryDir m_root;
    QString m_previousDir;
};

void PurgeletCleanerTest::initTestCase() {
    QVERIFY(m_root.isValid());
    MessageBox::setAutoAnswer(true);
    m_previousDir = QDir::currentPath();
}

void PurgeletCleanerTest::init() {
    QDir(m_root.path()).removeRecursively();
    // What the main program keeps beside the browser's state.
    writeFile(work("data.db"), "rules");
    writeFile(work("config.ini"), "[REPLY]");
    writeFile(work("img/a.jpg"), "picture");
    writeFile(outside("secret.txt"), "outside file");
    writeFile(outside("keep/inner.txt"), "outside folder");
    QVERIFY(QDir::setCurrent(work()));
    MessageBox::clearShown();
}

void PurgeletCleanerTest::cleanup() {
    QDir::setCurrent(m_previousDir);
}

void PurgeletCleanerTest::cleansOnTheThirdTick_data() {
    // Each row lays out the browser's state with: "f:path" a file, "l:path>target" a
    // symbolic link to outside/target, "d:path" an empty folder. Anything of it that
    // must survive is listed in "survivors".
    QTest::addColumn<QStringList>("state");
    QTest::addColumn<QStringList>("survivors");
    QTest::newRow("both targets") << QStringList{"f:cookies.dat",
                                                 "f:LocalStorage/leveldb/000003.log",
                                                 "f:LocalStorage/leveldb/LOCK"}
                                  << QStringList{};
    QTest::newRow("neither") << QStringList{} << QStringList{};
    QTest::newRow("only the cookie file") << QStringList{"f:cookies.dat"} << QStringList{};
    QTest::newRow("nested tree only")
        << QStringList{"f:LocalStorage/a/b/c/d.txt", "d:LocalStorage/empty/deeper",
                       "f:LocalStorage/.hidden"}
        << QStringList{};
    QTest::newRow("links inside LocalStorage")
        << QStringList{"f:LocalStorage/x.localstorage", "l:LocalStorage/folder>keep",
                       "l:LocalStorage/file>secret.txt"}
        << QStringList{};
    QTest::newRow("LocalStorage is a link") << QStringList{"l:LocalStorage>keep"} << QStringList{};
    QTest::newRow("cookies.dat is a link")
        << QStringList{"l:cookies.dat>secret.txt"} << QStringList{};
    QTest::newRow("cookies.dat is a folder")
        << QStringList{"f:cookies.dat/inside"} << QStringList{"cookies.dat", "cookies.dat/inside"};
}

void PurgeletCleanerTest::cleansOnTheThirdTick() {
    QFETCH(QStringList, state);
    QFETCH(QStringList, survivors);
    const Tree kept = snapshotTree(work());
    const Tree outsideBefore = snapshotTree(outside());
    for (const QString& item : state) {
        const QString spec = item.mid(2);
        if (item.startsWith("f:")) {
            writeFile(work(spec), "browser state");
        } else if (item.startsWith("d:")) {
            QVERIFY(QDir().mkpath(work(spec)));
        } else {
            const QStringList link = spec.split('>');
            QDir().mkpath(QFileInfo(work(link[0])).path());
            QVERIFY(QFile::link(outside(link[1]), work(link[0])));
        }
    }
    const Tree laidOut = snapshotTree(work());
    Tree expected = kept;
    for (const QString& survivor : survivors)
        expected.insert(survivor, laidOut.value(survivor));
    CleanerWindow form(kNeverTicks);

    form.onCleaningTick();
    form.onCleaningTick();
    QCOMPARE(snapshotTree(work()), laidOut); // nothing before the third tick
    QVERIFY(MessageBox::shown().isEmpty());
    form.onCleaningTick();
    form.onCleaningTick();

    QCOMPARE(snapshotTree(work()), expected);
    QCOMPARE(snapshotTree(outside()), outsideBefore);
    QCOMPARE(label(form)->text(), QStringLiteral("清理完毕"));
    QCOMPARE(MessageBox::shown().size(), 1);
    QCOMPARE(MessageBox::shown().first().text, kDone);
}

void PurgeletCleanerTest::cleansOnItsOwnTimer() {
    writeFile(work("cookies.dat"), "session");
    CleanerWindow form(10);
    form.show();

    QTRY_COMPARE(MessageBox::shown().size(), 1);

    QVERIFY(!QFile::exists(work("cookies.dat")));
    QTest::qWait(50); // the timer has stopped: no second message
    QCOMPARE(MessageBox::shown().size(), 1);
}

void PurgeletCleanerTest::windowLooksRight() {
    CleanerWindow form(kNeverTicks);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QImage shot = form.grab().toImage();
    const qreal dpr = shot.devicePixelRatio();

    QCOMPARE(form.windowTitle(), QStringLiteral("缓存清理"));
    QCOMPARE(shot.size() / dpr, QSize(564, 162));
    QLabel* text = label(form);
    QCOMPARE(text->text(), QStringLiteral("正在清理，请稍候..."));
    QCOMPARE(text->font().pixelSize(), 37);
    QVERIFY(text->font().italic());
    QCOMPARE(text->pos(), QPoint(160, 63));
    // The label's own background is the highlight colour; the picture is drawn.
    const QColor highlight = text->palette().color(QPalette::Highlight);
    QCOMPARE(shot.pixelColor((text->geometry().topLeft() + QPoint(1, 1)) * dpr), highlight);
    const QLabel* picture = form.findChild<QLabel*>("picture");
    QCOMPARE(picture->geometry(), QRect(72, 40, 73, 73));
    QVERIFY(shot.pixelColor(picture->geometry().center() * dpr) !=
            form.palette().color(QPalette::Window));
    if (const QString dir = qEnvironmentVariable("KELVARIN_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + "/purgelet.png"));
    }
}

QTEST_MAIN(PurgeletCleanerTest)
#include "test_purgelet_cleaner.moc"
