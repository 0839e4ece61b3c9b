// The shops of a top folder: which folders open, in which order, what they share with the
// first shop and what they keep of their own.

#include "settings_store.h"
#include "shop_directory.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

class ShopDirectoryTest : public QObject {
    Q_OBJECT
private slots:
    // A folder of today, without shops/, is one shop: the folder itself, as it always was.
    void folderOfTodayIsOneShop() {
        QTemporaryDir top;
        writeFile(top.filePath("config.ini"), "[BASE]\nnDelay=5\n");
        const ShopDirectory shops = ShopDirectory::read(top.path());
        QCOMPARE(shops.shops().size(), 1);
        const Shop& first = shops.shops().first();
        QVERIFY(first.isFirst());
        QCOMPARE(first.id, ShopDirectory::kFirstShopId);
        QCOMPARE(first.folder.root(), QDir(top.path()).absolutePath());
        QCOMPARE(first.folder.configIni(), top.filePath("config.ini"));
        QCOMPARE(first.folder.dataDb(), top.filePath("data.db"));
        QVERIFY(first.folder.baseConfigIni().isEmpty());
        QVERIFY(shops.problems().isEmpty());
    }

    // Added shops open in the order of their ids, with files of their own and the first
    // shop's rule library; name and colour from [SHOP], else of their place.
    void addedShopsOpenInIdOrder() {
        QTemporaryDir top;
        writeFile(top.filePath("config.ini"), "[SHOP]\nname=总店\ncolor=#123456\n");
        writeFile(top.filePath("shops/b2/config.ini"), "[SHOP]\nname=二店\ncolor=red\n");
        QDir(top.path()).mkpath("shops/A1");
        QDir(top.path()).mkpath("shops/c3");
        const ShopDirectory shops = ShopDirectory::read(top.path());
        QCOMPARE(shops.ids(), (QStringList{"main", "A1", "b2", "c3"}));
        QVERIFY(shops.problems().isEmpty());
        QCOMPARE(shops.shops().at(0).name, QStringLiteral("总店"));
        QCOMPARE(shops.shops().at(0).color, QStringLiteral("#123456"));
        const Shop& b2 = shops.shops().at(2);
        QCOMPARE(b2.name, QStringLiteral("二店"));
        QCOMPARE(b2.color, ShopDirectory::paletteColor(2)); // "red" is no #rrggbb
        QCOMPARE(shops.shops().at(1).name, QStringLiteral("A1"));
        QVERIFY(!b2.isFirst());
        QCOMPARE(b2.folder.journalDb(), top.filePath("shops/b2/journal.db"));
        QCOMPARE(b2.folder.browserStorage(), top.filePath("shops/b2/LocalStorage"));
        QCOMPARE(b2.folder.pageProfile(), top.filePath("shops/b2/page-profile.json"));
        QCOMPARE(b2.folder.dataDb(), top.filePath("data.db"));
        QCOMPARE(b2.folder.pictures(), top.filePath("img"));
        QCOMPARE(b2.folder.baseConfigIni(), top.filePath("config.ini"));
        QCOMPARE(shops.shop("B2"), &b2);
        QCOMPARE(shops.scopeFor("b2").knownIds, shops.ids());
    }

    // A folder that cannot be a shop is named and left out; the others still open.
    void unusableFoldersAreNamedAndSkipped_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("not ASCII") << "二店"
                                   << "英文字母和数字";
        QTest::newRow("punctuation") << "shop-2"
                                     << "英文字母和数字";
        QTest::newRow("path escape") << ".."
                                     << ""; // never listed: no folder of its own
        QTest::newRow("first shop's id") << "MAIN"
                                         << "第一家店铺";
        QTest::newRow("unreadable config.ini") << "bad"
                                               << "config.ini";
        QTest::newRow("a link") << "linked"
                                << "链接";
        QTest::newRow("same id but case") << "OK"
                                          << "大小写";
    }
    void unusableFoldersAreNamedAndSkipped() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir top;
        QTemporaryDir elsewhere;
        QDir(top.path()).mkpath("shops/ok");
        const QString place = top.filePath("shops/" + name);
        if (name == "bad") {
            QDir().mkpath(place + "/config.ini"); // a folder where the file should be
        } else if (name == "linked") {
            QVERIFY(QFile::link(elsewhere.path(), place));
        } else if (name != "..") {
            QDir().mkpath(place);
        }
        const ShopDirectory shops = ShopDirectory::read(top.path());
        QCOMPARE(shops.ids(), (QStringList{"main", "ok"}));
        if (reason.isEmpty()) {
            QVERIFY(shops.problems().isEmpty());
            return;
        }
        QCOMPARE(shops.problems().size(), 1);
        QVERIFY2(shops.problems().first().contains("shops/" + name),
                 qPrintable(shops.problems().first()));
        QVERIFY2(shops.problems().first().contains(reason), qPrintable(shops.problems().first()));
    }

    void atMostTenShops() {
        QTemporaryDir top;
        for (int i = 0; i < 12; ++i)
            QDir(top.path()).mkpath(QStringLiteral("shops/s%1").arg(i, 2, 10, QChar('0')));
        const ShopDirectory shops = ShopDirectory::read(top.path());
        QCOMPARE(shops.shops().size(), ShopDirectory::kMaxShops);
        QCOMPARE(shops.shops().last().id, QStringLiteral("s08"));
        QCOMPARE(shops.problems().size(), 3);
        QVERIFY(shops.problems().first().contains("shops/s09"));
    }

    // An added shop's config.ini holds what differs; the rest comes from the first shop's,
    // then the program default. Its writes stay in its own file.
    void addedShopTakesTheFirstShopsSettings() {
        QTemporaryDir top;
        writeFile(top.filePath("config.ini"),
                  "[SYSTEM]\nedCounter=7\ndelayTime=400\n[REPLY]\nedDefault=总店的默认回复\n"
                  "[STATE]\npaused=1\n");
        writeFile(top.filePath("shops/b/config.ini"), "[SYSTEM]\nedCounter=9\n[SHOP]\nname=二店\n");
        const ShopDirectory shops = ShopDirectory::read(top.path());
        const Shop& b = shops.shops().at(1);
        SettingsStore first(shops.shops().at(0).folder.configIni(),
                            shops.shops().at(0).folder.baseConfigIni());
        SettingsStore own(b.folder.configIni(), b.folder.baseConfigIni());
        QCOMPARE(first.values().pollSeconds, 7);
        QCOMPARE(own.values().pollSeconds, 9);
        QCOMPARE(own.values().pageDelayMs, 400);
        QCOMPARE(own.values().defaultReply, QStringLiteral("总店的默认回复"));
        QCOMPARE(own.values().forceReplyBelowSeconds, Settings().forceReplyBelowSeconds);
        // The switches are each shop's own: the first shop paused pauses no other.
        QVERIFY(first.values().paused);
        QVERIFY(!own.values().paused);

        QVERIFY(own.setSwitch("paused", true).ok());
        QVERIFY(own.set("edCounter", "11").ok());
        const SettingsStore again(b.folder.configIni(), b.folder.baseConfigIni());
        QVERIFY(again.values().paused);
        QCOMPARE(again.values().pollSeconds, 11);
        QCOMPARE(again.values().pageDelayMs, 400);
        QCOMPARE(SettingsStore(top.filePath("config.ini")).values().pollSeconds, 7);
    }

    // Started in an added shop's folder, the program knows the top folder that owns it.
    void topFolderOfAShopFolder_data() {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("top");
        QTest::newRow("added shop") << "/a/b/shops/x1"
                                    << "/a/b";
        QTest::newRow("trailing slash") << "/a/b/shops/x1/"
                                        << "/a/b";
        QTest::newRow("top itself") << "/a/b"
                                    << "";
        QTest::newRow("not under shops") << "/a/b/other/x1"
                                         << "";
        QTest::newRow("invalid id") << "/a/b/shops/x-1"
                                    << "";
    }
    void topFolderOfAShopFolder() {
        QFETCH(QString, folder);
        QFETCH(QString, top);
        QCOMPARE(ShopDirectory::topFolderOf(folder), top);
    }
};

QTEST_GUILESS_MAIN(ShopDirectoryTest)
#include "test_shop_directory.moc"
