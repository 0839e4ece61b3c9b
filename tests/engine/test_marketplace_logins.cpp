// Shops logged in to the same marketplace shop: the one that showed the name first answers,
// the later ones are held (once per clash) until they show another name.

#include "marketplace_logins.h"

#include <QTest>

using namespace kelvarin;

// Replays lists of name reads against a fresh MarketplaceLogins and compares two outcomes with the
// row: who is held by whom at the end, and what the last read() returned. holds_data() supplies
// the rows, and holds() splits each read at its '=' and passes it on in the order written. That
// order decides the result, because the earliest shop on a name becomes the one that answers. No
// state passes from one row to the next.
class MarketplaceLoginsTest : public QObject {
    Q_OBJECT
private slots:
    // Reads in order ("shop=name"); then who is held by whom, and the holds the last read
    // changed ("shop>holder", "shop>" for a release).
    void holds_data() {
        QTest::addColumn<QStringList>("reads");
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<QStringList>("lastChanges");
        QTest::newRow("different shops")
            << QStringList{"a=旗舰店", "b=专营店"} << QStringList{} << QStringList{};
        QTest::newRow("same shop: the later one is held")
            << QStringList{"a=旗舰店", "b=旗舰店"} << QStringList{"b>a"} << QStringList{"b>a"};
        QTest::newRow("first shown wins, whatever the order of shops")
            << QStringList{"b=旗舰店", "a=旗舰店"} << QStringList{"a>b"} << QStringList{"a>b"};
        QTest::newRow("names read with spaces around are the same")
            << QStringList{"a=旗舰店", "b= 旗舰店 "} << QStringList{"b>a"} << QStringList{"b>a"};
        QTest::newRow("no name read never clashes")
            << QStringList{"a=", "b="} << QStringList{} << QStringList{};
        QTest::newRow("the later one logs in elsewhere: released")
            << QStringList{"a=旗舰店", "b=旗舰店", "b=专营店"} << QStringList{}
            << QStringList{"b>"};
        QTest::newRow("the first one changes: the later one answers, the first is free")
            << QStringList{"a=旗舰店", "b=旗舰店", "a=专营店"} << QStringList{}
            << QStringList{"b>"};
        // After the third read b is alone on 旗舰店 and answers. When a comes back it counts as a
        // newcomer, so its earlier place is not restored.
        QTest::newRow("the first one moves onto the later one's shop: now it is held")
            << QStringList{"a=旗舰店", "b=旗舰店", "a=专营店", "a=旗舰店"} << QStringList{"a>b"}
            << QStringList{"a>b"};
        QTest::newRow("a name read again changes nothing (flagged once)")
            << QStringList{"a=旗舰店", "b=旗舰店", "b=旗舰店", "a=旗舰店"} << QStringList{"b>a"}
            << QStringList{};
        QTest::newRow("three on one shop: both later ones held by the first")
            << QStringList{"a=旗舰店", "b=旗舰店", "c=旗舰店"} << QStringList{"b>a", "c>a"}
            << QStringList{"c>a"};
        // Once a leaves, b is the earliest still on 旗舰店. One read then returns two changes: c
        // passes from holder a to holder b, and b is released.
        QTest::newRow("the first of three leaves: the second holds the third")
            << QStringList{"a=旗舰店", "b=旗舰店", "c=旗舰店", "a=专营店"} << QStringList{"c>b"}
            << QStringList{"c>b", "b>"};
        QTest::newRow("the first one's name gone (logged out): the later one answers")
            << QStringList{"a=旗舰店", "b=旗舰店", "a="} << QStringList{} << QStringList{"b>"};
    }
    void holds() {
        QFETCH(QStringList, reads);
        QFETCH(QStringList, held);
        QFETCH(QStringList, lastChanges);
        MarketplaceLogins logins;
        QVector<LoginHold> changes;
        QStringList shops;
        for (const QString& read : reads) {
            // Only the first '=' separates shop from name, so "a=" gives shop a with an empty
            // name.
            const QString shop = read.section('=', 0, 0);
            if (!shops.contains(shop))
                shops << shop;
            // Overwritten by each read, so lastChanges covers the final one alone.
            changes = logins.read(shop, read.section('=', 1));
        }
        QStringList heldNow;
        // Walks the shops by first appearance, which is the order the held column has to use.
        for (const QString& shop : shops)
            if (!logins.heldBy(shop).isEmpty())
                heldNow << shop + ">" + logins.heldBy(shop);
        QCOMPARE(heldNow, held);
        QStringList changed;
        for (const LoginHold& hold : changes) {
            changed << hold.shop + ">" + hold.heldBy;
            // A hold carries the clashing name, a release carries neither name nor holder.
            QCOMPARE(hold.marketplaceName.isEmpty(), hold.heldBy.isEmpty());
        }
        QCOMPARE(changed, lastChanges);
    }
};

QTEST_GUILESS_MAIN(MarketplaceLoginsTest)
#include "test_marketplace_logins.moc"
