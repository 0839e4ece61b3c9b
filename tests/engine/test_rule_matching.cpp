/*
 * Checks which rule answers a message and how the answer is written as a token. The matching tests
 * fill a RuleDictionary, build a RuleMatcher on it and call replyFor both at once, when the
 * matcher may still go rule by rule, and after waitForCurrentIndex, when it uses its index. Both
 * ways must agree. Other tests change the dictionary or the shop scope under a living matcher, or
 * turn rule fields and default texts into replies without one.
 */
#include "index_wait.h"
#include "linear_match.h"
#include "reply.h"
#include "rule_store.h"
#include "reply_notation.h"
#include "rule_matcher.h"

#include <QSet>
#include <QTest>

using namespace kelvarin;

namespace {

// A key may hold several keywords separated by "#". The type is 包含 for contains or 精准 for exact. A
// larger sort is tried first, and among equal sorts the smaller id.
struct Rule {
    QString key;
    QString type;
    QString reply;
    qint32 sort;
    qint64 id;
};

// Each rule replies with its own name, so the test sees which one matched.
void fill(RuleDictionary& dict, const QList<Rule>& rules) {
    for (const Rule& r : rules)
        dict.insertOrReplace(r.key, RuleFields{r.type, r.reply, "", "", ""},
                             r.sort, r.id);
}

} // namespace

class RuleMatchingTest : public QObject {
    Q_OBJECT
private slots:
    void replyFor_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expectedReply"); // "" = no rule
        QTest::newRow("contains inside longer text") << "请问这个价格多少"
                                                     << "price";
        QTest::newRow("part of keyword only") << "价"
                                              << "";
        QTest::newRow("exact first keyword") << "在吗"
                                             << "hello";
        QTest::newRow("exact second keyword") << "你好"
                                              << "hello";
        QTest::newRow("exact plus one char") << "你好啊"
                                             << "";
        QTest::newRow("letter case differs") << "OK"
                                             << "";
        QTest::newRow("lower case matches") << "ok"
                                            << "ok";
        QTest::newRow("full-width not normalised") << "ｏｋ"
                                                   << "";
        QTest::newRow("empty message") << ""
                                       << "";
        QTest::newRow("higher sort wins over lower") << "发货时间和价格"
                                                     << "shipping";
        // Both keywords have sort 20, so ids 5 and 6 decide. Blue is inserted before red below, so
        // a matcher that kept insertion order would fail this row.
        QTest::newRow("tie goes to smaller id") << "红色蓝色"
                                                << "red";
        // The key 退款#退货# ends in an empty part. Every text contains the empty string, so unless
        // that part is dropped its rule would answer xyz too.
        QTest::newRow("empty contains keyword never matches") << "xyz"
                                                              << "";
        // The type 其他 is neither 包含 nor 精准, yet its rule finds 退货 inside a longer message: such a
        // type works as contains.
        QTest::newRow("later keyword of contains key") << "要退货"
                                                       << "refund";
    }
    void replyFor() {
        QFETCH(QString, message);
        QFETCH(QString, expectedReply);
        RuleDictionary dict;
        fill(dict, {
                       {"价格", "包含", "price", 10, 1},
                       {"在吗#你好", "精准", "hello", 10, 2},
                       {"ok", "包含", "ok", 10, 3},
                       {"发货", "包含", "shipping", 500, 4},
                       {"蓝色", "包含", "blue", 20, 6},
                       {"红色", "包含", "red", 20, 5},
                       {"退款#退货#", "其他", "refund", 1, 7},
                   });
        RuleMatcher matcher(dict);
        // This token is compared below with a plain linear search and with the indexed answer, so
        // three ways of matching are held to one result.
        const QString token = test::tokenOf(matcher.replyFor(message));
        QCOMPARE(token, expectedReply.isEmpty() ? QString() : "无###无###" + expectedReply);
        QCOMPARE(test::linearMatch(dict, message), token);
        QVERIFY(test::waitForCurrentIndex(matcher));
        QCOMPARE(test::tokenOf(matcher.replyFor(message)), token);
    }

    // An empty keyword part is no keyword: a message that stripping left empty ("？")
    // is not answered by it, before the index is ready and after.
    void exactEmptyKeywordPartMatchesNothing() {
        RuleDictionary dict;
        // The key splits into a and an empty part. The empty message would equal that part under
        // exact matching, which is the case ruled out here.
        fill(dict, {{"a#", "精准", "empty", 1, 1}});
        RuleMatcher matcher(dict);
        QCOMPARE(test::tokenOf(matcher.replyFor("")), QString());
        QCOMPARE(test::tokenOf(matcher.replyFor("b")), QString());
        QCOMPARE(test::tokenOf(matcher.replyFor("a")), QStringLiteral("无###无###empty"));
        QVERIFY(test::waitForCurrentIndex(matcher));
        QCOMPARE(test::tokenOf(matcher.replyFor("")), QString());
        QCOMPARE(test::tokenOf(matcher.replyFor("a")), QStringLiteral("无###无###empty"));
    }

    void matcherFollowsDictionaryChanges() {
        // The matcher starts on an empty dictionary and is not told by the test when rules change;
        // it has to notice by itself. Declaring the dictionary first makes it outlive the matcher.
        RuleDictionary dict;
        RuleMatcher matcher(dict);
        QVERIFY(test::waitForCurrentIndex(matcher));
        QCOMPARE(test::tokenOf(matcher.replyFor("价格")), QString());
        fill(dict, {{"价格", "包含", "price", 1, 1}});
        QVERIFY(test::waitForCurrentIndex(matcher));
        QCOMPARE(test::tokenOf(matcher.replyFor("价格")), QStringLiteral("无###无###price"));
        dict.remove("价格");
        QVERIFY(test::waitForCurrentIndex(matcher));
        QCOMPARE(test::tokenOf(matcher.replyFor("价格")), QString());
    }

    void tokenForRule_data() {
        // match type, reply, picture, emoji, action
        QTest::addColumn<QStringList>("fields");
        // A token is action###kind###payload. Without an action, emoji goes before picture and
        // picture before text, and the winner supplies the payload.
        QTest::addColumn<QString>("token");
        QTest::newRow("text only") << QStringList{"包含", "文字", "", "", ""} << "无###无###文字";
        QTest::newRow("all three: emoji wins")
            << QStringList{"包含", "文字", "a.jpg", "3", ""} << "无###表情###3";
        QTest::newRow("picture before text")
            << QStringList{"包含", "文字", "a.jpg", "", ""} << "无###图片###a.jpg";
        // With an action set, the payload is the reply text even when the kind is picture or
        // emoji. The reply is empty here, so nothing follows the last separator.
        QTest::newRow("mark with picture")
            << QStringList{"包含", "", "a.jpg", "", "收藏"} << "收藏###图片###";
        QTest::newRow("transfer with emoji")
            << QStringList{"包含", "转人工", "", "2", "转移"} << "转移###表情###转人工";
        // Fields are not trimmed before the test for emptiness: one space as emoji beats the text
        // x and becomes the payload.
        QTest::newRow("spaces count as content")
            << QStringList{"包含", "x", "", " ", ""} << "无###表情### ";
        QTest::newRow("empty reply") << QStringList{"包含", "", "", "", ""} << "无###无###";
        // A reply ending in "#" shifts one "#" into the next field: the action becomes "#".
        QTest::newRow("trailing hash in reply")
            << QStringList{"包含", "abc#", "", "", ""} << "####无###abc";
    }
    void tokenForRule() {
        QFETCH(QStringList, fields);
        QFETCH(QString, token);
        // The fields go through their stored form first, because that can change them. After the
        // reply abc# comes a run of ten hashes: split from the left, nine are separators and the
        // tenth is left as the action.
        const RuleFields stored =
            fieldsAsStored(RuleFields{fields[0], fields[1], fields[2], fields[3], fields[4]});
        QCOMPARE(test::tokenOf(Reply::ofRule(stored)), token);
    }

    // Rules kept for one shop answer only there; rules for no shop, or for an id no shop has,
    // answer everywhere; a shop's rule of higher priority never hides another shop's answer.
    void shopScopeChoosesTheRules_data() {
        QTest::addColumn<QString>("shop");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("expectedReply"); // "" = no rule
        // The rule at 90 belongs to shopB and is skipped, so main's own rule at 80 wins over the
        // shared one at 10.
        QTest::newRow("first shop's own rule") << "main" << "发货" << "main-ship";
        QTest::newRow("second shop's own rule") << "shopB" << "发货" << "b-ship";
        QTest::newRow("third shop has only the shared one") << "shopC" << "发货" << "all-ship";
        QTest::newRow("unscoped rule in every shop") << "shopB" << "价格" << "price";
        // 旧店 is not among the ids main, shopB and shopC, so its rule counts as shared.
        QTest::newRow("unknown shop id answers everywhere") << "main" << "尺码" << "old-size";
        QTest::newRow("id compares without case") << "shopb" << "发货" << "b-ship";
        QTest::newRow("other shop's exact rule hidden") << "main" << "包邮" << "";
        QTest::newRow("own exact rule") << "shopB" << "包邮" << "b-free";
        // An empty shop with an empty id list leaves scoping off, so the rule at 90 wins although
        // it is kept for shopB.
        QTest::newRow("no scope: every rule, priority order") << "" << "发货" << "b-ship";
    }
    void shopScopeChoosesTheRules() {
        QFETCH(QString, shop);
        QFETCH(QString, message);
        QFETCH(QString, expectedReply);
        RuleDictionary dict;
        auto put = [&](const QString& key, const QString& type, const QString& reply, int sort,
                       qint64 id, const QString& forShop) {
            dict.insertOrReplace(key, RuleFields{type, reply, "", "", ""}, sort, id, forShop);
        };
        // Three rules share the key 发货 and differ in shop. The shop is part of an entry's
        // identity, so later inserts stand beside earlier ones instead of replacing them.
        put("发货", "包含", "b-ship", 90, 1, "shopB");
        put("发货", "包含", "main-ship", 80, 2, "main");
        put("发货", "包含", "all-ship", 10, 3, "");
        put("价格", "包含", "price", 10, 4, " ");
        put("尺码", "包含", "old-size", 10, 5, "旧店");
        put("包邮", "精准", "b-free", 10, 6, "shopB");
        const QStringList ids{"main", "shopB", "shopC"};
        auto expected = [&] {
            return expectedReply.isEmpty() ? QString() : "无###无###" + expectedReply;
        };
        RuleMatcher matcher(dict);
        // The scope takes the full id list besides the current shop: without it, a rule for
        // another shop could not be told from one for an id no shop has.
        matcher.setShopScope(ShopScope{shop, shop.isEmpty() ? QStringList() : ids});
        // Before the index is built (rule by rule) and through the index.
        QCOMPARE(test::tokenOf(matcher.replyFor(message)), expected());
        QVERIFY(test::waitForCurrentIndex(matcher));
        QCOMPARE(test::tokenOf(matcher.replyFor(message)), expected());
    }

    // A matcher whose scope changes answers for the new shop at once, not from the old index.
    void changedScopeAnswersAtOnce() {
        RuleDictionary dict;
        dict.insertOrReplace("发货", RuleFields{"包含", "a", "", "", ""}, 10, 1, "shopA");
        dict.insertOrReplace("发货", RuleFields{"包含", "b", "", "", ""}, 10, 2, "shopB");
        const QStringList ids{"main", "shopA", "shopB"};
        RuleMatcher matcher(dict);
        matcher.setShopScope(ShopScope{"shopA", ids});
        QVERIFY(test::waitForCurrentIndex(matcher));
        QCOMPARE(test::tokenOf(matcher.replyFor("发货")), QStringLiteral("无###无###a"));
        matcher.setShopScope(ShopScope{"shopB", ids});
        // No wait comes before this call: the index last waited for was built for shopA and would
        // give a.
        QCOMPARE(test::tokenOf(matcher.replyFor("发货")), QStringLiteral("无###无###b"));
        QVERIFY(test::waitForCurrentIndex(matcher));
        QCOMPARE(test::tokenOf(matcher.replyFor("发货")), QStringLiteral("无###无###b"));
    }

    void defaultReplyTokenPicksOneAlternative_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("payloads");
        QTest::newRow("no hash") << "你好，亲" << QStringList{"你好，亲"};
        QTest::newRow("three") << "a#b#c" << QStringList{"a", "b", "c"};
        // An empty part is a valid alternative in a default text, unlike in a keyword: a# gives
        // either a or an empty reply.
        QTest::newRow("trailing hash") << "a#" << QStringList{"a", ""};
        QTest::newRow("empty") << "" << QStringList{""};
    }
    void defaultReplyTokenPicksOneAlternative() {
        QFETCH(QString, text);
        QFETCH(QStringList, payloads);
        // Each draw must be one of the payloads, so equal numbers of distinct texts at the end
        // mean that the two sets are equal.
        QSet<QString> seen;
        for (int i = 0; i < 300; ++i) {
            const Reply r = defaultReply(text);
            QCOMPARE(r.action, Reply::Action::None);
            QCOMPARE(r.kind, Reply::Kind::Text);
            QVERIFY2(payloads.contains(r.text), qPrintable(r.text));
            seen.insert(r.text);
        }
        // Every alternative turns up (300 draws: missing one is vanishingly unlikely).
        QCOMPARE(seen.size(), QSet<QString>(payloads.begin(), payloads.end()).size());
    }
};

QTEST_GUILESS_MAIN(RuleMatchingTest)
#include "test_rule_matching.moc"
