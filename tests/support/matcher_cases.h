/*
 * Builds a table of small rule sets, each with a message and the id of the rule expected to win. A
 * caller takes a case from matcherEdgeCases, feeds its rules through addCaseRule into a
 * RuleDictionary, matches the message and compares the resulting reply token with tokenOf(winner).
 * This works because replyOf derives the reply text from the id alone, so a rule's stored reply
 * and the expected token agree. A winner of 0 has to be handled before that comparison, as no rule
 * carries that id.
 */
#pragma once

// The rule matcher's edge cases: small libraries, a message and the rule that must answer.
// The keyword index is checked against them, and so is everything that decides through the
// matcher (the dispatcher, the rule tester).

#include "reply.h"
#include "reply_notation.h"
#include "rule_dictionary.h"

#include <QString>
#include <vector>

namespace kelvarin::test {

struct CaseRule {
    // One or more keywords joined by '#', any of which may match; empty parts match nothing, so
    // "在吗#" still answers "在吗" but not an empty message.
    QString key;
    // An empty type is expected to behave as contains.
    QString type;
    // The higher value wins, whatever the order in the list or the keyword's length.
    qint32 sort;
    // Breaks ties in sort, the smaller winning: with "发货" as id 7 and "货" as id 3, both at 5, the
    // answer is 3. Must not be 0, which means no match in MatcherCase.
    qint64 id;
};

struct MatcherCase {
    const char* name;
    std::vector<CaseRule> rules;
    QString message;
    // A rule's id, not its position in rules.
    qint64 winner; // 0: no rule matches
};

// Each rule replies with its own id, so the answer names the rule that won.
inline QString replyOf(qint64 id) {
    return QStringLiteral("答%1").arg(id);
}

inline void addCaseRule(RuleDictionary& dictionary, const CaseRule& r) {
    // The fields after the reply stay empty so that the rule's token can equal that of a plain
    // text reply.
    dictionary.insertOrReplace(r.key, RuleFields{r.type, replyOf(r.id), {}, {}, {}}, r.sort, r.id);
}

// Not for a winner of 0: that would give the token of "答0", while linearMatch returns an empty
// string when nothing matches.
inline QString tokenOf(qint64 id) {
    return tokenOf(Reply::ofText(replyOf(id)));
}

inline const std::vector<MatcherCase>& matcherEdgeCases() {
    const QString E = kTypeExact;
    const QString C = QStringLiteral("包含");
    // Keywords around the longest the automaton takes.
    const QString kLong64 = QString(64, QChar(u'长'));
    const QString kLong65 = QString(65, QChar(u'长'));
    // 80 characters in two halves, so a near miss can differ at the very end: chopped(1) + "x"
    // keeps the length and the first 79 characters, yet must not match.
    const QString kLongMixed = QString(40, QChar(u'发')) + QString(40, QChar(u'货'));
    // Built on the first call and shared by later ones, so the returned reference stays valid
    // between calls.
    static const std::vector<MatcherCase> cases{
        {"EmptyDictionary", {}, "你好", 0},
        {"EmptyDictionaryEmptyMessage", {}, "", 0},
        {"ContainsInsideLongerMessage", {{"发货", C, 5, 1}}, "请问什么时候发货呀", 1},
        {"MessageOnlyPartOfKeyword", {{"什么时候发货", C, 5, 1}}, "发货", 0},
        {"ExactNeedsWholeMessage", {{"你好", E, 5, 1}}, "你好呀", 0},
        {"ExactEitherKeyword", {{"在吗#你好", E, 5, 1}}, "你好", 1},
        {"CaseSensitive", {{"Hi", C, 5, 1}, {"OK", E, 5, 2}}, "hi ok", 0},
        {"UnknownTypeMeansContains", {{"发票", "", 5, 1}}, "能开发票吗", 1},
        {"EmptyContainsKeywordNeverMatches", {{"退款#", C, 5, 1}}, "你好", 0},
        {"EmptyContainsKeyNeverMatchesEmpty", {{"", C, 5, 1}}, "", 0},
        {"EmptyExactKeyMatchesNothing", {{"", E, 5, 1}}, "", 0},
        {"TrailingEmptyExactPartMatchesNothing", {{"你好#", E, 5, 1}}, "", 0},
        {"TrailingEmptyExactPartKeepsItsKeyword", {{"在吗#", E, 5, 1}}, "在吗", 1},
        {"EmptyExactKeyOnlyEmptyMessage", {{"", E, 5, 1}}, "在", 0},
        {"LoneHashExactMatchesNothing", {{"#", E, 5, 1}}, "", 0},
        {"DoubledHashExactMatchesNothing", {{"a##b", E, 5, 1}}, "", 0},
        {"LoneHashContainsMatchesNothing", {{"#", C, 5, 1}}, "#", 0},
        // Partial matches that fall back through suffixes must still see the shorter key.
        {"OverlapHigherWins", {{"abc", C, 1, 1}, {"bcd", C, 9, 2}}, "xabcdx", 2},
        {"OverlapOtherOrder", {{"abc", C, 9, 1}, {"bcd", C, 1, 2}}, "xabcdx", 1},
        {"SuffixKeywordWins", {{"什么时候发货", C, 1, 1}, {"发货", C, 9, 2}}, "什么时候发货", 2},
        {"InnerKeywordWins", {{"什么时候发货", C, 1, 1}, {"时候", C, 9, 2}}, "什么时候发货", 2},
        {"LongerKeywordWins", {{"什么时候发货", C, 9, 1}, {"时候", C, 1, 2}}, "什么时候发货", 1},
        {"FallbackAfterMismatch", {{"aab", C, 5, 1}}, "aaab", 1},
        {"SurrogatePairKeyword", {{"👍", C, 5, 1}}, "好的👍", 1},
        {"TieGoesToSmallerId", {{"发货", C, 5, 7}, {"货", C, 5, 3}}, "发货", 3},
        {"HigherSortBeatsSmallerId", {{"发货", C, 6, 7}, {"货", C, 5, 3}}, "发货", 7},
        {"ExactBeatsContainsByPriority", {{"你好", E, 9, 1}, {"好", C, 5, 2}}, "你好", 1},
        {"ContainsBeatsExactByPriority", {{"你好", E, 5, 1}, {"好", C, 9, 2}}, "你好", 2},
        {"SharedKeywordBestRuleWins", {{"a#b", E, 3, 1}, {"b#c", E, 4, 2}}, "b", 2},
        {"SharedContainsKeyword", {{"a#b", C, 4, 5}, {"b#c", C, 4, 2}}, "xbx", 2},
        // Longer than 64 characters: searched for beside the automaton, same answers.
        {"LongKeywordInsideMessage", {{kLong65, C, 5, 1}}, "问" + kLong65 + "吗", 1},
        {"LongestAutomatonKeyword", {{kLong64, C, 5, 1}}, "问" + kLong64 + "吗", 1},
        {"LongKeywordLongerThanMessage", {{kLong65, C, 5, 1}}, kLong64, 0},
        {"LongKeywordNotAllThere", {{kLongMixed, C, 5, 1}}, kLongMixed.chopped(1) + "x", 0},
        {"LongBeatsShortByPriority", {{kLong65, C, 9, 1}, {"长", C, 5, 2}}, kLong65, 1},
        {"ShortBeatsLongByPriority", {{kLong65, C, 5, 1}, {"长", C, 9, 2}}, kLong65, 2},
        {"LongTieGoesToSmallerId", {{kLong65, C, 5, 3}, {kLong64, C, 5, 2}}, kLong65, 2},
        {"FirstOfTwoLongKeywords",
         {{kLongMixed, C, 3, 1}, {kLong65, C, 4, 2}, {kLong64 + "#短", C, 2, 3}},
         kLongMixed + kLong65,
         2},
        {"LongKeywordAmongShortOnes", {{"短#" + kLongMixed + "#也短", C, 5, 1}}, kLongMixed, 1},
        {"LongExactKeyword", {{"在#" + kLong65, E, 5, 1}, {"长", C, 1, 2}}, kLong65, 1},
        {"LongExactNeedsWholeMessage", {{kLong65, E, 5, 1}}, kLong65 + "。", 0},
    };
    return cases;
}

} // namespace kelvarin::test
