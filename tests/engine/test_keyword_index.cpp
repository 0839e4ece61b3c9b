// The keyword index must answer exactly as trying every rule in priority order does: for
// short keywords, for keywords too long for the automaton, before the first index exists,
// and while a new index is being built on the worker.

#include "index_wait.h"
#include "keyword_index.h"
#include "linear_match.h"
#include "matcher_cases.h"
#include "reply.h"
#include "reply_notation.h"
#include "rule_dictionary.h"
#include "rule_matcher.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace kelvarin;

namespace kelvarin::test {
// Failures name the case.
void PrintTo(const MatcherCase& c, std::ostream* os) {
    *os << c.name;
}
} // namespace kelvarin::test

namespace {

using test::addCaseRule;
using test::CaseRule;
using test::MatcherCase;
using test::tokenOf;
using Rule = CaseRule;

const QString kContains = QStringLiteral("包含");
const QString E = kTypeExact;
const QString C = kContains;

void add(RuleDictionary& dictionary, const Rule& r) {
    addCaseRule(dictionary, r);
}

class EdgeCase : public testing::TestWithParam<MatcherCase> {};

TEST_P(EdgeCase, IndexAndLinearScanGiveTheExpectedRule) {
    const MatcherCase& c = GetParam();
    RuleDictionary dictionary;
    for (const Rule& r : c.rules)
        add(dictionary, r);
    RuleMatcher matcher(dictionary);
    const QString expected = c.winner ? tokenOf(c.winner) : QString();
    EXPECT_EQ(test::tokenOf(matcher.replyFor(c.message)), expected) << "before the first index";
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor(c.message)), expected);
    EXPECT_EQ(test::linearMatch(dictionary, c.message), expected);
}

INSTANTIATE_TEST_SUITE_P(EdgeCases, EdgeCase, testing::ValuesIn(test::matcherEdgeCases()),
                         [](const testing::TestParamInfo<MatcherCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(RuleMatcherRebuild, FollowsEveryDictionaryChange) {
    RuleDictionary dictionary;
    add(dictionary, {"发货", C, 5, 1});
    RuleMatcher matcher(dictionary);
    const QString message = "什么时候发货";
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), tokenOf(1));

    add(dictionary, {"时候", C, 9, 2});
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), tokenOf(2)) << "insert";

    add(dictionary, {"时候", E, 9, 2});
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), tokenOf(1)) << "replace with exact";

    dictionary.remove("发货");
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), QString()) << "remove";
    EXPECT_EQ(test::tokenOf(matcher.replyFor("时候")), tokenOf(2));

    dictionary.clear();
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor("时候")), QString()) << "clear";

    add(dictionary, {"时候", C, 1, 3});
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), tokenOf(3)) << "insert after clear";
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
        EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), tokenOf(1)) << "the index before the change";
        QThread::msleep(50);
    }
    EXPECT_FALSE(matcher.isIndexCurrent());
    EXPECT_EQ(matcher.indexRevision(), first);
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), tokenOf(2));
    ASSERT_EQ(ready.count(), 2);
    EXPECT_EQ(ready.last().at(0).toULongLong(), dictionary.revision());

    // A change, its build started by a match and finished on the worker; then another change
    // before the event loop runs: the first build is thrown away, only the second is used.
    add(dictionary, {"什么", C, 10, 3});
    const quint64 overtaken = dictionary.revision();
    EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), tokenOf(2));
    QThread::msleep(200);
    dictionary.remove("什么");
    ASSERT_TRUE(test::waitForCurrentIndex(matcher));
    EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), tokenOf(2));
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
            EXPECT_EQ(test::tokenOf(matcher.replyFor(message)), test::linearMatch(dictionary, message))
                << message.toStdString();
    }
    RuleMatcher another(dictionary);
    ASSERT_TRUE(test::waitForCurrentIndex(another));
    EXPECT_EQ(test::tokenOf(another.replyFor("有词123")), test::linearMatch(dictionary, "有词123"));
}

TEST(RuleMatcherToken, CarriesTheWinningRulesFields) {
    RuleDictionary dictionary;
    dictionary.insertOrReplace("图", RuleFields{C, "文字", "a.jpg", "12", ""}, 5,
                               1);
    dictionary.insertOrReplace(
        "转", RuleFields{E, "稍等", "", "", kActionTransfer}, 5, 2);
    RuleMatcher matcher(dictionary);
    EXPECT_EQ(test::tokenOf(matcher.replyFor("要图")), kNone + "###" + kKindEmoji + "###12");
    EXPECT_EQ(test::tokenOf(matcher.replyFor("转")), kActionTransfer + "###" + kNone + "###稍等");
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
                ASSERT_EQ(test::tokenOf(matcher.replyFor(message)), expected)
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
