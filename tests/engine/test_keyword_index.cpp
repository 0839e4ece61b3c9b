// The keyword index must answer exactly as trying every rule in priority order does.

#include "linear_match.h"
#include "matcher_cases.h"
#include "reply_token.h"
#include "rule_dictionary.h"
#include "rule_matcher.h"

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
    EXPECT_EQ(matcher.replyFor(c.message), expected);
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
    EXPECT_EQ(matcher.replyFor(message), tokenOf(1));

    add(dictionary, {"时候", C, 9, 2});
    EXPECT_EQ(matcher.replyFor(message), tokenOf(2)) << "insert";

    add(dictionary, {"时候", E, 9, 2});
    EXPECT_EQ(matcher.replyFor(message), tokenOf(1)) << "replace with exact";

    dictionary.remove("发货");
    EXPECT_EQ(matcher.replyFor(message), QString()) << "remove";
    EXPECT_EQ(matcher.replyFor("时候"), tokenOf(2));

    dictionary.clear();
    EXPECT_EQ(matcher.replyFor("时候"), QString()) << "clear";

    add(dictionary, {"时候", C, 1, 3});
    EXPECT_EQ(matcher.replyFor(message), tokenOf(3)) << "insert after clear";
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

    Rule rule(qint64 id) {
        QStringList keywords;
        for (int i = pick(1, 4); i > 0; --i)
            keywords << word(pick(0, 4) == 0 ? 0 : 1, 4);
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
            for (int m = 0; m < 40; ++m) {
                // Some messages are a whole keyword of a rule, to reach the exact ones.
                const QString message =
                    m % 4 == 0 && !keys.empty()
                        ? oneKeywordOf(keys.at(random.pick(0, int(keys.size()) - 1)), random)
                        : random.message();
                const QString expected = test::linearMatch(dictionary, message);
                ASSERT_EQ(matcher.replyFor(message), expected)
                    << "library " << library << " round " << round << " message "
                    << message.toStdString();
                matched += !expected.isEmpty();
            }
        }
        ASSERT_GT(matched, 0) << "the generator should produce matching messages";
    }
}

} // namespace
