#pragma once

#include "keyword_automaton.h"
#include "rule_dictionary.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

// A key's keywords: the key itself, or its "#"-separated parts with empty ones kept.
QStringList ruleKeywords(const QString& key);
// Whether a match type asks for exact matching; every other type means contains.
bool isExactMatchType(const QString& matchType);

// The rule dictionary arranged for matching. Each rule gets its rank, its position in
// priority order (0 is tried first); exact keywords map to the best rank carrying them,
// contains keywords feed one automaton. A message is then answered by one hash lookup
// and one pass over its characters, whatever the number of rules.
class KeywordIndex {
public:
    KeywordIndex() = default;
    explicit KeywordIndex(const RuleDictionary& dictionary);

    // The rank of the first rule in priority order that matches message, or -1.
    int firstMatchingRank(const QString& message) const;
    // The dictionary value ("sType###sReply###...") of the rule at that rank.
    const QString& valueAt(int rank) const { return m_values.at(rank); }
    int ruleCount() const { return m_values.size(); }

    const KeywordAutomaton& containsAutomaton() const { return m_contains; }

private:
    QVector<QString> m_values;
    QHash<QString, int> m_exact;
    KeywordAutomaton m_contains;
};

} // namespace kelvarin
