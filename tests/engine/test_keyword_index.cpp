// The keyword index must answer exactly as trying every rule in priority order does: for
// short keywords, for keywords too long for the automaton, before the first index exists,
// and while a new index is being built on the worker.

#include "index_wait.h"
#include "keyword_index.h"
#include "linear_match.h"
#include "reply_token.h"
#include "rule_dictionary.h"
#include "rule_matcher.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kelvarin;

namespace {

const QString kContains = QStringLiteral("包含");

struct Rule {
    QString key;
    QString type;
    qint32 sort;
    qint64 id;
};

// Each rule replies with its own id, so the answer names the rule that won.
QString replyOf(qint64 id) {
    return QStringLiteral("答%1").arg(id);
}

void add(RuleDictionary& dictionary, const Rule& r) {
    dictionary.insertOrReplace(
        r.key, RuleDictionary::joinValue({r.type, replyOf(r.id), {}, {}, {}}), r.sort, r.id);
}

QString tokenOf(qint64 id) {
    return kNone + "###" + kNone + "###" + replyOf(id);
}

struct Case {
    const char* name;
    std::vector<Rule> rules;
    QString message;
    qint64 winner; // 0: no rule matches
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class MatcherCase : public testing::TestWithParam<Case> {};

TEST_P(MatcherCase, IndexAndLinearScanGiveTheExpectedRule) {
    const Case& c = GetParam();
    RuleDictionary dictionary;
    for (const Rule& r : c.rules)
        add(dictionary, r);
    RuleMatcher matcher(dictionary);
    const QString expected = c.winner ? tokenOf(c.winner) : QString();
    EXPECT_EQ(matcher.replyFor(c.message), expected) << "before the first index";
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor(c.message), expected);
    EXPECT_EQ(test::linearMatch(dictionary, c.message), expected);
}

// Keywords around the longest the automaton takes.
const QString kLong64 = QString(64, QChar(u'长'));
const QString kLong65 = QString(65, QChar(u'长'));
const QString kLongMixed = QString(40, QChar(u'发')) + QString(40, QChar(u'货'));

const QString E = kTypeExact;
const QString C = kContains;

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, MatcherCase,
    testing::Values(
        Case{"EmptyDictionary", {}, "你好", 0}, Case{"EmptyDictionaryEmptyMessage", {}, "", 0},
        Case{"ContainsInsideLongerMessage", {{"发货", C, 5, 1}}, "请问什么时候发货呀", 1},
        Case{"MessageOnlyPartOfKeyword", {{"什么时候发货", C, 5, 1}}, "发货", 0},
        Case{"ExactNeedsWholeMessage", {{"你好", E, 5, 1}}, "你好呀", 0},
        Case{"ExactEitherKeyword", {{"在吗#你好", E, 5, 1}}, "你好", 1},
        Case{"CaseSensitive", {{"Hi", C, 5, 1}, {"OK", E, 5, 2}}, "hi ok", 0},
        Case{"UnknownTypeMeansContains", {{"发票", "", 5, 1}}, "能开发票吗", 1},
        Case{"EmptyContainsKeywordNeverMatches", {{"退款#", C, 5, 1}}, "你好", 0},
        Case{"EmptyContainsKeyNeverMatchesEmpty", {{"", C, 5, 1}}, "", 0},
        Case{"EmptyExactKeyMatchesEmptyMessage", {{"", E, 5, 1}}, "", 1},
        Case{"TrailingEmptyExactPartMatchesEmpty", {{"你好#", E, 5, 1}}, "", 1},
        Case{"EmptyExactKeyOnlyEmptyMessage", {{"", E, 5, 1}}, "在", 0},
        Case{"LoneHashIsTwoEmptyExactKeywords", {{"#", E, 5, 1}}, "", 1},
        Case{"LoneHashContainsMatchesNothing", {{"#", C, 5, 1}}, "#", 0},
        // Partial matches that fall back through suffixes must still see the shorter key.
        Case{"OverlapHigherWins", {{"abc", C, 1, 1}, {"bcd", C, 9, 2}}, "xabcdx", 2},
        Case{"OverlapOtherOrder", {{"abc", C, 9, 1}, {"bcd", C, 1, 2}}, "xabcdx", 1},
        Case{
            "SuffixKeywordWins", {{"什么时候发货", C, 1, 1}, {"发货", C, 9, 2}}, "什么时候发货", 2},
        Case{"InnerKeywordWins", {{"什么时候发货", C, 1, 1}, {"时候", C, 9, 2}}, "什么时候发货", 2},
        Case{
            "LongerKeywordWins", {{"什么时候发货", C, 9, 1}, {"时候", C, 1, 2}}, "什么时候发货", 1},
        Case{"FallbackAfterMismatch", {{"aab", C, 5, 1}}, "aaab", 1},
        Case{"SurrogatePairKeyword", {{"👍", C, 5, 1}}, "好的👍", 1},
        Case{"TieGoesToSmallerId", {{"发货", C, 5, 7}, {"货", C, 5, 3}}, "发货", 3},
        Case{"HigherSortBeatsSmallerId", {{"发货", C, 6, 7}, {"货", C, 5, 3}}, "发货", 7},
        Case{"ExactBeatsContainsByPriority", {{"你好", E, 9, 1}, {"好", C, 5, 2}}, "你好", 1},
        Case{"ContainsBeatsExactByPriority", {{"你好", E, 5, 1}, {"好", C, 9, 2}}, "你好", 2},
        Case{"SharedKeywordBestRuleWins", {{"a#b", E, 3, 1}, {"b#c", E, 4, 2}}, "b", 2},
        Case{"SharedContainsKeyword", {{"a#b", C, 4, 5}, {"b#c", C, 4, 2}}, "xbx", 2},
        // Longer than 64 characters: searched for beside the automaton, same answers.
        Case{"LongKeywordInsideMessage", {{kLong65, C, 5, 1}}, "问" + kLong65 + "吗", 1},
        Case{"LongestAutomatonKeyword", {{kLong64, C, 5, 1}}, "问" + kLong64 + "吗", 1},
        Case{"LongKeywordLongerThanMessage", {{kLong65, C, 5, 1}}, kLong64, 0},
        Case{"LongKeywordNotAllThere", {{kLongMixed, C, 5, 1}}, kLongMixed.chopped(1) + "x", 0},
        Case{"LongBeatsShortByPriority", {{kLong65, C, 9, 1}, {"长", C, 5, 2}}, kLong65, 1},
        Case{"ShortBeatsLongByPriority", {{kLong65, C, 5, 1}, {"长", C, 9, 2}}, kLong65, 2},
        Case{"LongTieGoesToSmallerId", {{kLong65, C, 5, 3}, {kLong64, C, 5, 2}}, kLong65, 2},
        Case{"FirstOfTwoLongKeywords",
             {{kLongMixed, C, 3, 1}, {kLong65, C, 4, 2}, {kLong64 + "#短", C, 2, 3}},
             kLongMixed + kLong65,
             2},
        Case{"LongKeywordAmongShortOnes", {{"短#" + kLongMixed + "#也短", C, 5, 1}}, kLongMixed, 1},
        Case{"LongExactKeyword", {{"在#" + kLong65, E, 5, 1}, {"长", C, 1, 2}}, kLong65, 1},
        Case{"LongExactNeedsWholeMessage", {{kLong65, E, 5, 1}}, kLong65 + "。", 0}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(RuleMatcherRebuild, FollowsEveryDictionaryChange) {
    RuleDictionary dictionary;
    add(dictionary, {"发货", C, 5, 1});
    RuleMatcher matcher(dictionary);
    const QString message = "什么时候发货";
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor(message), tokenOf(1));

    add(dictionary, {"时候", C, 9, 2});
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor(message), tokenOf(2)) << "insert";

    add(dictionary, {"时候", E, 9, 2});
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor(message), tokenOf(1)) << "replace with exact";

    dictionary.remove("发货");
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor(message), QString()) << "remove";
    EXPECT_EQ(matcher.replyFor("时候"), tokenOf(2));

    dictionary.clear();
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor("时候"), QString()) << "clear";

    add(dictionary, {"时候", C, 1, 3});
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor(message), tokenOf(3)) << "insert after clear";
}

// The index is rebuilt on the worker when the rules change; until it is ready the index
// before answers, and a build that a newer change overtook is never used.
TEST(RuleMatcherRebuild, OldIndexAnswersUntilTheNewOneIsReady) {
    RuleDictionary dictionary;
    add(dictionary, {"发货", C, 5, 1});
    RuleMatcher matcher(dictionary);
    QSignalSpy ready(&matcher, &RuleMatcher::indexReady);
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    ASSERT_EQ(ready.count(), 1);
    const quint64 first = dictionary.revision();
    EXPECT_EQ(matcher.indexRevision(), first);
    const QString message = "什么时候发货";

    // The new index is only taken in from the event loop, so without one running the old
    // index answers however quickly the worker is done.
    add(dictionary, {"时候", C, 9, 2});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(matcher.replyFor(message), tokenOf(1)) << "the index before the change";
        QThread::msleep(50);
    }
    EXPECT_FALSE(matcher.isIndexCurrent());
    EXPECT_EQ(matcher.indexRevision(), first);
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor(message), tokenOf(2));
    ASSERT_EQ(ready.count(), 2);
    EXPECT_EQ(ready.last().at(0).toULongLong(), dictionary.revision());

    // A change, its build started by a match and finished on the worker; then another change
    // before the event loop runs: the first build is thrown away, only the second is used.
    add(dictionary, {"什么", C, 10, 3});
    const quint64 overtaken = dictionary.revision();
    EXPECT_EQ(matcher.replyFor(message), tokenOf(2));
    QThread::msleep(200);
    dictionary.remove("什么");
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(matcher.replyFor(message), tokenOf(2));
    ASSERT_EQ(ready.count(), 3);
    EXPECT_NE(ready.last().at(0).toULongLong(), overtaken);
    EXPECT_EQ(ready.last().at(0).toULongLong(), dictionary.revision());
}

// Before the first index exists the answers are already right (the rules tried one by one);
// a matcher that goes away while its first build runs waits for it.
TEST(RuleMatcherRebuild, RightBeforeTheFirstIndexAndGoesAwayWhileBuilding) {
    RuleDictionary dictionary;
    for (int i = 1; i <= 20000; ++i)
        add(dictionary, {QStringLiteral("词%1#共同").arg(i), i % 3 ? C : E, i % 7, i});
    {
        RuleMatcher matcher(dictionary);
        EXPECT_FALSE(matcher.indexRevision().has_value());
        for (const QString message : {"共同", "有词123", "词19999吗", "无关"})
            EXPECT_EQ(matcher.replyFor(message), test::linearMatch(dictionary, message))
                << message.toStdString();
    }
    RuleMatcher another(dictionary);
    ASSERT_TRUE(test::waitForCurrentIndex(another));
    EXPECT_EQ(another.replyFor("有词123"), test::linearMatch(dictionary, "有词123"));
}

TEST(RuleMatcherToken, CarriesTheWinningRulesFields) {
    RuleDictionary dictionary;
    dictionary.insertOrReplace("图", RuleDictionary::joinValue({C, "文字", "a.jpg", "12", ""}), 5,
                               1);
    dictionary.insertOrReplace(
        "转", RuleDictionary::joinValue({E, "稍等", "", "", kActionTransfer}), 5, 2);
    RuleMatcher matcher(dictionary);
    EXPECT_EQ(matcher.replyFor("要图"), kNone + "###" + kKindEmoji + "###12");
    EXPECT_EQ(matcher.replyFor("转"), kActionTransfer + "###" + kNone + "###稍等");
}

// Random libraries over a tiny alphabet, so keywords overlap, nest and repeat and
// priorities tie; every message must get the linear scan's answer.
class RandomLibraries {
public:
    explicit RandomLibraries(unsigned seed) : m_rng(seed) {}

    QString word(int minLength, int maxLength) {
        static const QString alphabet = QStringLiteral("发货快递好a👍");
        QString w;
        const int length = pick(minLength, maxLength);
        // Code units, so the emoji comes as whole pairs and as lone halves.
        for (int i = 0; i < length; ++i)
            w += alphabet.at(pick(0, int(alphabet.size()) - 1));
        return w;
    }

    // 60 to 70 characters, a short unit over and over, so that long keywords on both sides
    // of the automaton's limit hold, overlap and repeat one another.
    QString longWord() {
        const QString unit = word(1, 3);
        const int length = pick(60, 70);
        QString w;
        while (w.size() < length)
            w += unit;
        return w.left(length);
    }

    Rule rule(qint64 id) {
        QStringList keywords;
        for (int i = pick(1, 4); i > 0; --i)
            keywords << (pick(0, 5) == 0 ? longWord() : word(pick(0, 4) == 0 ? 0 : 1, 4));
        static const QStringList types{kTypeExact, kContains, "", "精准 "};
        return Rule{keywords.join('#'), types.at(pick(0, types.size() - 1)), pick(0, 4), id};
    }

    QString message() { return word(0, 8); }

    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_rng); }

private:
    std::mt19937 m_rng;
};

QString oneKeywordOf(const QString& key, RandomLibraries& random) {
    const QStringList parts = key.split('#');
    return parts.at(random.pick(0, int(parts.size()) - 1));
}

TEST(RuleMatcherDifferential, AgreesWithLinearScanOnRandomLibraries) {
    RandomLibraries random(20240611);
    int longMatched = 0;
    for (int library = 0; library < 200; ++library) {
        RuleDictionary dictionary;
        RuleMatcher matcher(dictionary);
        qint64 nextId = 1;
        std::vector<QString> keys;
        int matched = 0;
        for (int round = 0; round < 4; ++round) {
            // Grow, then shrink a little, so the index is rebuilt from changed libraries.
            for (int i = random.pick(1, 25); i > 0; --i) {
                const Rule r = random.rule(nextId++);
                add(dictionary, r);
                keys.push_back(r.key);
            }
            for (int i = random.pick(0, 3); i > 0 && !keys.empty(); --i)
                dictionary.remove(keys.at(random.pick(0, int(keys.size()) - 1)));
            ASSERT_TRUE(test::waitForCurrentIndex(matcher));
            for (int m = 0; m < 40; ++m) {
                // Some messages are a whole keyword of a rule, to reach the exact ones; some
                // hold a keyword between other text, to reach the long ones.
                const QString keyword =
                    keys.empty()
                        ? QString()
                        : oneKeywordOf(keys.at(random.pick(0, int(keys.size()) - 1)), random);
                const QString message = m % 4 == 0   ? keyword
                                        : m % 4 == 1 ? random.message() + keyword + random.message()
                                                     : random.message();
                const QString expected = test::linearMatch(dictionary, message);
                ASSERT_EQ(matcher.replyFor(message), expected)
                    << "library " << library << " round " << round << " message "
                    << message.toStdString();
                matched += !expected.isEmpty();
                longMatched += !expected.isEmpty() && keyword.size() > 64 && m % 4 == 1;
            }
        }
        ASSERT_GT(matched, 0) << "the generator should produce matching messages";
    }
    ASSERT_GT(longMatched, 100) << "the generator should reach the long keywords";
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // new indexes arrive through the event loop
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
