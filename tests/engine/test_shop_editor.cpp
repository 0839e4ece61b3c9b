// Adding, renaming, recolouring, ordering and removing shops, seen through what the shop
// directory reads back at the next start.

#include "profile_file.h"
#include "shop_directory.h"
#include "shop_editor.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

// Drives the shop editor against a fresh temporary folder in each test and checks the outcome by
// reading that folder again with ShopDirectory::read, so what counts is what reached the disk and
// not what the editor remembers. Slots ending in _data supply the rows for the slot of the same
// name, which Qt Test runs once per row. No state is shared between tests, so they can run in any
// order. Refused calls are checked as well as accepted ones, often together with the directory
// they must leave unchanged.
class ShopEditorTest : public QObject {
    Q_OBJECT
private slots:
    void addChecksId_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letters and digits") << "Shop2" << true;
        QTest::newRow("digits only") << "42" << true;
        // An empty id is not an error: the editor picks one and returns it, which is why the test
        // compares with added.value() and not with the id it passed in.
        QTest::newRow("made up when empty") << "" << true;
        QTest::newRow("first shop's id") << "main" << false;
        QTest::newRow("first shop's id in capitals") << "MAIN" << false;
        QTest::newRow("climbs out") << "../x" << false;
        QTest::newRow("slash") << "a/b" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("underscore") << "a_b" << false;
        QTest::newRow("not ASCII") << QStringLiteral("店二") << false;
        // 33 characters is refused, so an accepted id is shorter than that.
        QTest::newRow("too long") << QString(33, QLatin1Char('a')) << false;
    }
    void addChecksId() {
        QFETCH(QString, id);
        QFETCH(bool, accepted);
        QTemporaryDir top;
        ShopEditor editor(top.path());
        const Result<QString> added = editor.add(QStringLiteral("二店"), "#00aa00", id);
        QCOMPARE(added.ok(), accepted);
        const ShopDirectory shops = ShopDirectory::read(top.path());
        if (!accepted) {
            QVERIFY(!added.error().isEmpty());
            QCOMPARE(shops.shops().size(), 1);
            // A refused add must not leave a shop folder behind, since a bare folder under shops
            // is itself read as a shop. The parent folder may exist, but only empty.
            QVERIFY(!QDir(top.filePath("shops")).exists() || QDir(top.filePath("shops")).isEmpty());
            return;
        }
        QCOMPARE(shops.ids(), (QStringList{"main", added.value()}));
        QVERIFY(ShopDirectory::isValidId(added.value()));
        QCOMPARE(shops.shops().at(1).name, QStringLiteral("二店"));
        QCOMPARE(shops.shops().at(1).color, QStringLiteral("#00aa00"));
    }

    // An id taken by a shop, or by a folder differing only in case, is refused; a made-up id
    // steps past the taken ones.
    void addRefusesTakenIds() {
        QTemporaryDir top;
        // The folder has no config.ini, yet it takes the id shop2.
        QDir(top.path()).mkpath("shops/shop2");
        ShopEditor editor(top.path());
        QVERIFY(!editor.add("A", "#000000", "SHOP2").ok());
        const Result<QString> made = editor.add("B", "#000000");
        QVERIFY(made.ok());
        QCOMPARE(made.value(), QStringLiteral("shop3"));
        QVERIFY(!editor.add("", "#000000").ok()); // a name is needed
        QVERIFY(!editor.add("C", "red").ok());    // a colour is #rrggbb
        // Three shops: the first one, the bare shop2 folder and the new shop3. The three refused
        // calls added none.
        QCOMPARE(ShopDirectory::read(top.path()).shops().size(), 3);
    }

    void addStopsAtTheLimit() {
        QTemporaryDir top;
        ShopEditor editor(top.path());
        // Counting starts at 1 because the first shop exists without being added and takes one
        // place of the limit.
        for (int i = 1; i < ShopDirectory::kMaxShops; ++i)
            QVERIFY(editor.add(QStringLiteral("店%1").arg(i), "#123456").ok());
        const Result<QString> over = editor.add(QStringLiteral("多余"), "#123456");
        QVERIFY(!over.ok());
        QVERIFY(over.error().contains(QString::number(ShopDirectory::kMaxShops)));
        QCOMPARE(ShopDirectory::read(top.path()).shops().size(), ShopDirectory::kMaxShops);
    }

    // Renaming and recolouring write the shop's own config.ini and keep its other settings.
    void renameAndRecolor() {
        QTemporaryDir top;
        QDir(top.path()).mkpath("shops/b");
        QFile f(top.filePath("shops/b/config.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A setting the editor is never asked to change; reading 7 back at the end shows that the
        // file was edited and not written anew.
        f.write("[BASE]\nnDelay=7\n");
        f.close();
        ShopEditor editor(top.path());
        QVERIFY(editor.rename("b", QStringLiteral("二店")).ok());
        QVERIFY(editor.recolor("b", "#abcdef").ok());
        QVERIFY(editor.rename("main", QStringLiteral("总店")).ok());
        QVERIFY(!editor.recolor("b", "blue").ok());
        QVERIFY(!editor.rename("nosuch", "x").ok());
        QVERIFY(!editor.rename("b", "   ").ok());
        const ShopDirectory shops = ShopDirectory::read(top.path());
        QCOMPARE(shops.shop("main")->name, QStringLiteral("总店"));
        QCOMPARE(shops.shop("b")->name, QStringLiteral("二店"));
        QCOMPARE(shops.shop("b")->color, QStringLiteral("#abcdef"));
        // The first shop keeps its settings in the top folder, not under shops. The test never
        // wrote this file, so it is there only through the editor.
        QVERIFY(QFile::exists(top.filePath("config.ini")));
        QCOMPARE(ProfileFile(top.filePath("shops/b/config.ini")).readInt("BASE", "nDelay", 0), 7);
    }

    // The stored order wins; shops it does not name follow in id order; the first shop leads.
    void orderIsHonoured() {
        QTemporaryDir top;
        // Empty folders are enough to make four shops.
        for (const char* id : {"a", "b", "c", "d"})
            QDir(top.path()).mkpath(QStringLiteral("shops/") + id);
        ShopEditor editor(top.path());
        QVERIFY(editor.setOrder({"c", "a"}).ok());
        QCOMPARE(ShopDirectory::read(top.path()).ids(), (QStringList{"main", "c", "a", "b", "d"}));
        QVERIFY(!editor.setOrder({"a", "a"}).ok());
        // The first shop always leads, so an order may not place it.
        QVERIFY(!editor.setOrder({"main", "a"}).ok());
        QVERIFY(!editor.setOrder({"../x"}).ok());
        // The three refused orders leave the stored one in force: c and a as given, then b and d
        // by id.
        QCOMPARE(ShopDirectory::read(top.path()).ids(), (QStringList{"main", "c", "a", "b", "d"}));
    }

    void remove_data() {
        QTest::addColumn<bool>("deleteFiles");
        QTest::newRow("files kept") << false;
        QTest::newRow("files deleted") << true;
    }
    void remove() {
        QFETCH(bool, deleteFiles);
        QTemporaryDir top;
        ShopEditor editor(top.path());
        const QString id = editor.add(QStringLiteral("二店"), "#123456").value();
        QFile journal(top.filePath("shops/" + id + "/journal.db"));
        QVERIFY(journal.open(QIODevice::WriteOnly));
        journal.write("record");
        // Closed before the removal, so the record is on disk and no open handle can block moving
        // or deleting the folder on Windows.
        journal.close();
        // The same id once removed before: the kept files must not be overwritten.
        QDir(top.path()).mkpath(ShopEditor::kRemovedFolder + "/" + id);

        // Both refusals run while the added shop still exists; the first shop can't be removed
        // with either value of deleteFiles.
        QVERIFY(!editor.remove("main", deleteFiles).ok());
        QVERIFY(!editor.remove("nosuch", deleteFiles).ok());
        QVERIFY(editor.remove(id, deleteFiles).ok());
        QCOMPARE(ShopDirectory::read(top.path()).ids(), QStringList{"main"});
        QVERIFY(!QFileInfo::exists(top.filePath("shops/" + id)));
        // The plain id is already taken in the removed folder, so the kept files go to the next
        // free name: for an id shop2, that is shop2-2.
        const QString kept = top.filePath(ShopEditor::kRemovedFolder + "/" + id + "-2/journal.db");
        // One comparison serves both rows: the journal is found here when files are kept and
        // absent when they are deleted.
        QCOMPARE(QFile::exists(kept), !deleteFiles);
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(ShopEditorTest)
#include "test_shop_editor.moc"
