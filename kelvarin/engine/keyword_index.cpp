#include "keyword_index.h"

#include "reply_token.h"
#include "text_split.h"

#include <algorithm>

namespace kelvarin {

QStringList ruleKeywords(const QString& key) {
    return key.contains('#') ? splitKeepEmpty(key, "#") : QStringList{key};
}

bool isExactMatchType(const QString& matchType) {
    return matchType == kTypeExact;
}

KeywordIndex::KeywordIndex(const RuleDictionary& dictionary) {
    const QVector<const RuleDictionary::Entry*> order = dictionary.entriesInPriorityOrder();
    m_values.reserve(order.size());
    std::vector<KeywordAutomaton::Pattern> containsKeywords;
    containsKeywords.reserve(order.size());
    for (const RuleDictionary::Entry* entry : order) {
        const int rank = m_values.size();
        m_values.append(entry->value);
        const bool exact = isExactMatchType(RuleDictionary::splitValue(entry->value).sType);
        for (const QString& keyword : ruleKeywords(entry->key)) {
            if (exact) {
                // Ranks only grow in this loop, so the first rule to claim a keyword wins.
                if (!m_exact.contains(keyword))
                    m_exact.insert(keyword, rank);
            } else if (!keyword.isEmpty()) {
                containsKeywords.push_back({keyword, rank});
            }
        }
    }
    m_contains = KeywordAutomaton(std::move(containsKeywords));
}

int KeywordIndex::firstMatchingRank(const QString& message) const {
    int rank = m_contains.lowestRankIn(message);
    const auto exact = m_exact.constFind(message);
    if (exact != m_exact.constEnd())
        rank = std::min(rank, *exact);
    return rank == KeywordAutomaton::kNoRank ? -1 : rank;
}

} // namespace kelvarin
