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

// A key's keywords: its "#"-separated parts, empty ones kept (a key without "#" is one
// keyword), handed out one by one as views into key.
inline auto ruleKeywords(const QString& key) {
    return qTokenize(QStringView(key), u'#');
}
// Whether a match type asks for exact matching; every other type means contains.
bool isExactMatchType(QStringView matchType);

// The rule dictionary arranged for matching. Each rule gets its rank, its position in
// priority order (0 is tried first); exact keywords map to the best rank carrying them,
// contains keywords feed one automaton. A message is then answered by one hash lookup
// and one pass over its characters, whatever the number of rules.
class KeywordIndex {
public:
    explicit KeywordIndex(const RuleDictionary& dictionary);

    // The rank of the first rule in priority order that matches message, or -1.
    int firstMatchingRank(const QString& message) const;
    // The rule at that rank; its value is "sType###sReply###...".
    const RuleDictionary::Entry& ruleAt(int rank) const { return m_rules.at(rank); }

    const KeywordAutomaton& containsAutomaton() const { return m_contains; }

private:
    QVector<RuleDictionary::Entry> m_rules; // by rank
    // Exact keywords are views into the keys of the exact rules, which m_exactKeys holds
    // (shared, not copied) for as long as the index lives.
    QVector<QString> m_exactKeys;
    std::unordered_map<std::u16string_view, int> m_exact;
    KeywordAutomaton m_contains;
};

} // namespace kelvarin
