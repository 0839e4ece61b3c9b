#pragma once

#include "keyword_automaton.h"
#include "rule_dictionary.h"

#include <QString>
#include <QStringTokenizer>
#include <QStringView>
#include <QVector>

#include <string_view>
#include <unordered_map>

namespace kelvarin {

// A key's keywords: its non-empty "#"-separated parts (a key without "#" is one keyword),
// handed out one by one as views into key. An empty part ("在吗#", "a##b") is no keyword
// and matches nothing, not even a message that stripping left empty; rules stored that way
// before the editor refused them answer only through their real keywords.
inline auto ruleKeywords(const QString& key) {
    return qTokenize(QStringView(key), u'#', Qt::SkipEmptyParts);
}
// Whether a match type asks for exact matching; every other type means contains.
bool isExactMatchType(QStringView matchType);

// The rule dictionary arranged for matching. Each rule gets its rank, its position in
// priority order (0 is tried first); exact keywords map to the best rank carrying them,
// contains keywords feed one automaton. A message is then answered by one hash lookup
// and one pass over its characters, whatever the number of rules. Contains keywords
// longer than kLongestAutomatonKeyword are searched for directly instead: the automaton
// takes a state per keyword character, which libraries of very long keywords cannot afford.
//
// Built from a snapshot of the entries, so it may be built on any thread; once built it is
// only read.
class KeywordIndex {
public:
    static constexpr int kLongestAutomatonKeyword = 64;

    explicit KeywordIndex(const RuleDictionary::Entries& entries);
    explicit KeywordIndex(const RuleDictionary& dictionary) : KeywordIndex(dictionary.snapshot()) {}

    // The rank of the first rule in priority order that matches message, or -1.
    int firstMatchingRank(const QString& message) const;
    // The rule at that rank.
    const RuleDictionary::Entry& ruleAt(int rank) const { return m_rules.at(rank); }
    int ruleCount() const { return m_rules.size(); }

    const KeywordAutomaton& containsAutomaton() const { return m_contains; }
    int longKeywordCount() const { return int(m_longContains.size()); }

private:
    struct LongKeyword {
        QStringView text; // into the key of m_rules[rank]
        int rank;
    };

    QVector<RuleDictionary::Entry> m_rules; // by rank
    // Exact keywords are views into the keys of the exact rules, which m_exactKeys holds
    // (shared, not copied) for as long as the index lives.
    QVector<QString> m_exactKeys;
    std::unordered_map<std::u16string_view, int> m_exact;
    KeywordAutomaton m_contains;
    std::vector<LongKeyword> m_longContains; // by rank
};

} // namespace kelvarin
