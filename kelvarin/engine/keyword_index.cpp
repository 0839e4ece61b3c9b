#include "keyword_index.h"

#include "reply_token.h"

#include <string_view>

namespace kelvarin {

namespace {

// The match type, the first "###" field of a dictionary value, without splitting the rest.
QStringView matchTypeOf(const QString& value) {
    const qsizetype end = value.indexOf(QLatin1String("###"));
    return end < 0 ? QStringView(value) : QStringView(value).left(end);
}

std::u16string_view units(QStringView text) {
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

} // namespace

bool isExactMatchType(QStringView matchType) {
    return matchType == kTypeExact;
}

KeywordIndex::KeywordIndex(const RuleDictionary& dictionary) {
    const QVector<const RuleDictionary::Entry*> order = dictionary.entriesInPriorityOrder();
    m_rules.reserve(order.size());
    std::vector<KeywordAutomaton::Pattern> containsKeywords;
    containsKeywords.reserve(order.size());
    for (const RuleDictionary::Entry* entry : order) {
        const int rank = m_rules.size();
        m_rules.append(*entry);
        const bool exact = isExactMatchType(matchTypeOf(entry->value));
        if (exact)
            m_exactKeys.append(entry->key); // shares the key's characters, which the views see
        for (const QStringView keyword : ruleKeywords(entry->key)) {
            if (exact) {
                // Ranks only grow in this loop, so the first rule to claim a keyword keeps it.
                m_exact.emplace(units(keyword), rank);
            } else if (!keyword.isEmpty()) {
                // The key outlives the build: the dictionary does not change meanwhile.
                containsKeywords.push_back({units(keyword), rank});
            }
        }
    }
    m_contains = KeywordAutomaton(std::move(containsKeywords));
}

int KeywordIndex::firstMatchingRank(const QString& message) const {
    int rank = m_contains.lowestRankIn(message);
    const auto exact = m_exact.find(units(message));
    if (exact != m_exact.end())
        rank = std::min(rank, exact->second);
    return rank == KeywordAutomaton::kNoRank ? -1 : rank;
}

} // namespace kelvarin
