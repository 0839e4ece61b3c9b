/*
 * Runs the rule store on real SQLite files and checks that the table rows, the list from rules()
 * and the in-memory dictionary tell the same story. A store has to be opened first; after that
 * each successful edit writes the row, updates the dictionary and emits rulesChanged, while
 * reloadDictionary builds the dictionary again from the file. Apart from the last test, which
 * orders a bare dictionary, each test works in a temporary directory of its own, so no rows pass
 * from one to the next.
 */
#include "make_rule.h"
#include "reply_notation.h"
#include "rule_store.h"

#include <QFile>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

namespace {

using test::makeRule;

// Every column of every row as SQLite holds it, with its storage class.
QStringList storedRows(const RuleStore& store) {
    // Reads through the store's own connection, so the store must be open. The typeof columns tell
    // empty text from NULL and an integer sort from a number kept as text.
    QSqlQuery q(store.database());
    q.exec("select id,sType,sKey,sReply,sReplyImg,sShop,sort,typeof(sort),sAction,bigEmm,"
           "typeof(sReplyImg),typeof(sShop) from rules order by id");
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (int i = 0; i < 12; ++i)
            cells << (q.value(i).isNull() ? QStringLiteral("NULL") : q.value(i).toString());
        rows << cells.join('|');
    }
    return rows;
}

} // namespace

class RuleStoreTest : public QObject {
    Q_OBJECT

private slots:
    void missingDatabaseGetsTheTable() {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.db");
        {
            // The inner block destroys this store before another opens the file, so the later
            // checks see what reached the disk.
            RuleStore store(path);
            QString error;
            QVERIFY2(store.open(&error), qPrintable(error));
            QCOMPARE(store.count(), 0);
            QCOMPARE(store.dictionary().size(), 0);
            QVERIFY(store.addRule(makeRule("包含", "价格", "十元", 5)) > 0);
        }
        QVERIFY(QFile::exists(path));
        RuleStore again(path);
        QVERIFY(again.open());
        QCOMPARE(again.rules().size(), 1);
        QCOMPARE(again.rules()[0].keywords, QStringLiteral("价格"));
        QCOMPARE(test::valueOf(again.dictionary().fields("价格")), QStringLiteral("包含###十元#########"));
    }

    void notADatabaseIsAnErrorAndLeftAlone() {
        QTemporaryDir dir;
        const QString path = dir.filePath("data.db");
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // The file needs some content: SQLite takes an empty file for a new, empty database, and
        // open would then succeed.
        const QByteArray junk = QByteArray("this is not sqlite at all ").repeated(100);
        f.write(junk);
        f.close();
        {
            RuleStore store(path);
            QString error;
            QVERIFY(!store.open(&error));
            QVERIFY(!error.isEmpty());
            QCOMPARE(store.dictionary().size(), 0);
            // Nothing else works on a store that did not open.
            QVERIFY(store.rules().isEmpty());
            // Cleared so that the message left by open cannot pass for the one addRule has to
            // give. A failed add returns 0.
            error.clear();
            QCOMPARE(store.addRule(makeRule("包含", "k", "r", 1), &error), 0);
            QVERIFY(!error.isEmpty());
            QVERIFY(!store.removeAllRules());
        }
        f.open(QIODevice::ReadOnly);
        QCOMPARE(f.readAll(), junk);
    }

    // The rows the store writes are those the editor's statements always wrote: texts as
    // empty text (never NULL), sort as an integer, sShop untouched.
    void storedRowsKeepTheirForm() {
        QTemporaryDir dir;
        RuleStore store(dir.filePath("data.db"));
        QVERIFY(store.open());
        // The reply mixes characters that are special in SQL text, patterns or escapes with an
        // emoji of two UTF-16 units; the row must hold them unchanged.
        Rule r = makeRule("精准", "a#b", "it's 100% \"quoted\" \\ 😀", 50, "p.jpg", "3", "收藏");
        r.createdAt = "2020-01-02 03:04:05";
        const qint64 id = store.addRule(r);
        // QString() is a null string, which Qt SQL binds as NULL unless it is converted first; the
        // expected row has empty text there.
        const qint64 plain = store.addRule(makeRule("包含", "k", QString(), 7));
        QCOMPARE(
            storedRows(store),
            (QStringList{QString::number(id) +
                             "|精准|a#b|it's 100% \"quoted\" \\ 😀|p.jpg|NULL|50|integer|收藏|3|"
                             "text|null",
                         QString::number(plain) + "|包含|k|||NULL|7|integer|||text|null"}));
        QCOMPARE(store.rule(id)->createdAt, QStringLiteral("2020-01-02 03:04:05"));
        QVERIFY(!store.rule(plain)->createdAt.isEmpty()); // stamped when not given

        Rule changed = *store.rule(id);
        changed.keywords = "c";
        changed.priority = 9;
        changed.action = QString();
        QVERIFY(store.updateRule(changed));
        QCOMPARE(storedRows(store).first(),
                 QString::number(id) + "|精准|c|it's 100% \"quoted\" \\ 😀|p.jpg|NULL|9|integer||3|"
                                       "text|null");
        QCOMPARE(store.rule(id)->createdAt, QStringLiteral("2020-01-02 03:04:05"));
    }

    // Every change is followed by the dictionary at once and announced once.
    void dictionaryFollowsEveryChange() {
        QTemporaryDir dir;
        RuleStore store(dir.filePath("data.db"));
        QVERIFY(store.open());
        // The spy starts after open, so loading is not counted. Two adds, one update, one removal
        // and one clearing make the five signals expected at the end.
        QSignalSpy changed(&store, &RuleStore::rulesChanged);
        const qint64 a = store.addRule(makeRule("包含", "发货", "今天", 100));
        const qint64 b = store.addRule(makeRule("包含", "价格", "十元", 5));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(store.dictionary().size(), 2);

        Rule moved = *store.rule(a);
        moved.keywords = "快递";
        QVERIFY(store.updateRule(moved));
        // New keywords mean a new dictionary key, so an update must also drop the entry under the
        // old one; otherwise 发货 would still be answered.
        QVERIFY(!store.dictionary().contains("发货"));
        QCOMPARE(test::valueOf(store.dictionary().fields("快递")), QStringLiteral("包含###今天#########"));

        QVERIFY(store.removeRule(b));
        QVERIFY(!store.dictionary().contains("价格"));
        QCOMPARE(store.count(), 1);
        QVERIFY(store.removeAllRules());
        QCOMPARE(store.dictionary().size(), 0);
        QCOMPARE(store.count(), 0);
        QCOMPARE(changed.count(), 5);
    }

    // sShop keeps a rule for one shop: read into the dictionary beside a rule of the same
    // keywords for every shop, written by the editor's save, kept by an edit of other fields.
    void shopColumnScopesRules() {
        QTemporaryDir dir;
        RuleStore store(dir.filePath("data.db"));
        QVERIFY(store.open());
        const qint64 all = store.addRule(makeRule("包含", "发货", "all", 10));
        Rule forB = makeRule("包含", "发货", "b", 10);
        // The spaces are trimmed on the way in: the rule is found under shopB below.
        forB.shop = " shopB ";
        const qint64 b = store.addRule(forB);
        QCOMPARE(store.dictionary().size(), 2);
        QCOMPARE(store.dictionary().fields("发货").replyText, QStringLiteral("all"));
        QCOMPARE(store.dictionary().fields("发货", "shopB").replyText, QStringLiteral("b"));
        QCOMPARE(store.rule(b)->shop, QStringLiteral("shopB"));
        QVERIFY(store.rule(all)->shop.isEmpty());

        Rule edited = *store.rule(b);
        edited.replyText = "b2";
        QVERIFY(store.updateRule(edited));
        QCOMPARE(store.dictionary().fields("发货", "shopB").replyText, QStringLiteral("b2"));
        QCOMPARE(store.dictionary().size(), 2);
        // Moved to every shop: its entry for shopB goes, and it replaces nothing else's.
        edited.shop.clear();
        // Shop and keywords change in one save. The old entry must be removed by both old values,
        // 发货 and shopB; going by keywords alone could take the shared rule with it.
        edited.keywords = "快递";
        QVERIFY(store.updateRule(edited));
        QVERIFY(!store.dictionary().contains("发货", "shopB"));
        QCOMPARE(store.dictionary().fields("快递").replyText, QStringLiteral("b2"));

        // Read back from the file, the shop of each row as stored.
        edited.shop = "shopC";
        QVERIFY(store.updateRule(edited));
        QVERIFY(store.reloadDictionary());
        QCOMPARE(store.dictionary().fields("快递", "shopc").replyText, QStringLiteral("b2"));
        QCOMPARE(store.dictionary().fields("发货").replyText, QStringLiteral("all"));
        QCOMPARE(store.dictionary().size(), 2);
    }

    void rulesComeInTheMatchersOrder() {
        QTemporaryDir dir;
        RuleStore store(dir.filePath("data.db"));
        QVERIFY(store.open());
        const QString longReply(10000, QChar(u'长'));
        // The priorities are 100, 5, 100 and 1. High and x tie at 100 and stand in id order, so x,
        // added third, comes before low.
        store.addRule(makeRule("包含", "发货", "high", 100));
        store.addRule(makeRule("包含", "发货", "low", 5));
        store.addRule(makeRule("包含", "同级二", "x", 100));
        store.addRule(makeRule("包含", "长", longReply, 1));
        QStringList order;
        for (const Rule& r : store.rules())
            order << r.replyText.left(4);
        QCOMPARE(order, (QStringList{"high", "x", "low", "长长长长"}));
        // Read back from the file: of two rows with one keyword text the one tried last
        // (the smaller priority) stays in the dictionary.
        QVERIFY(store.reloadDictionary());
        // Four rows give three entries, because high and low share the key 发货 and neither has a
        // shop.
        QCOMPARE(store.dictionary().size(), 3);
        QCOMPARE(test::valueOf(store.dictionary().fields("发货")), QStringLiteral("包含###low#########"));
        QCOMPARE(store.dictionary().fields("长").replyText, longReply);
    }

    void firstKeywordInUse_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("inUse"); // "<none>" when no part is
        QTest::newRow("free") << "发货"
                              << "<none>";
        // The stored keywords are 退货#退款. A typed part counts as in use when it occurs anywhere in
        // that text, so 退 is a hit without being a whole keyword.
        QTest::newRow("part of a stored keyword") << "退"
                                                  << "退";
        QTest::newRow("second part") << "发#款"
                                     << "款";
        // The first typed part with a hit is the result: 发 is not found, the empty part is, so the
        // answer is empty text and not 款.
        QTest::newRow("empty part is in every rule") << "发##款"
                                                     << "";
        // No stored keyword has a percent sign; the hit comes from its meaning as a pattern
        // character.
        QTest::newRow("percent is a wildcard") << "%"
                                               << "%";
        QTest::newRow("backslash") << "\\"
                                   << "<none>";
        QTest::newRow("quote cannot break out") << "' or 1=1 --"
                                                << "<none>";
    }
    void firstKeywordInUse() {
        QFETCH(QString, typed);
        QFETCH(QString, inUse);
        QTemporaryDir dir;
        RuleStore store(dir.filePath("data.db"));
        QVERIFY(store.open());
        store.addRule(makeRule("包含", "退货#退款", "r", 5));
        // The optional separates no hit from a hit on an empty part, which would look alike as
        // plain strings.
        const std::optional<QString> hit = store.firstKeywordInUse(typed);
        QCOMPARE(hit ? *hit : QStringLiteral("<none>"), inUse);
    }

    void priorityOrderIsSortThenId() {
        RuleDictionary dict;
        // The pairs of sort and id are c (10, 3), a (10, 1), z (999, 9) and b (1, 2). Sort falls
        // and id rises, which gives z, a, c, b; id alone would give a, b, c, z.
        dict.insertOrReplace("c", {"v", {}, {}, {}, {}}, 10, 3);
        dict.insertOrReplace("a", {"v", {}, {}, {}, {}}, 10, 1);
        dict.insertOrReplace("z", {"v", {}, {}, {}, {}}, 999, 9);
        dict.insertOrReplace("b", {"v", {}, {}, {}, {}}, 1, 2);
        QStringList keys;
        for (const auto* e : dict.entriesInPriorityOrder())
            keys << e->key;
        QCOMPARE(keys, QStringList({"z", "a", "c", "b"}));
        const quint64 before = dict.revision();
        dict.remove("a");
        QVERIFY(dict.revision() != before);
        QVERIFY(!dict.contains("a"));
    }
};

// Qt SQL needs a QCoreApplication to load its SQLite driver plugin; this macro creates one without
// a GUI.
QTEST_GUILESS_MAIN(RuleStoreTest)
#include "test_rule_store.moc"
