#include "keyword_index.h"

#include "reply.h"

#include <string_view>

namespace kelvarin {

namespace {

std::u16string_view units(QStringView text) {
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

} // namespace

bool isExactMatchType(QStringView matchType) {
    return matchType == kTypeExact;
}

KeywordIndex::KeywordIndex(const RuleDictionary::Entries& entries) {
    const QVector<const RuleDictionary::Entry*> order = RuleDictionary::inPriorityOrder(entries);
    m_rules.reserve(order.size());
    std::vector<KeywordAutomaton::Pattern> containsKeywords;
    containsKeywords.reserve(order.size());
    for (const RuleDictionary::Entry* entry : order) {
        const int rank = m_rules.size();
        m_rules.append(*entry); // shares the key's characters, which the views below see
        const QString& key = m_rules.constLast().key;
        const bool exact = isExactMatchType(entry->fields.matchType);
        if (exact)
            m_exactKeys.append(key);
        for (const QStringView keyword : ruleKeywords(key)) {
            if (exact) {
                // Ranks only grow in this loop, so the first rule to claim a keyword keeps it.
                m_exact.emplace(units(keyword), rank);
            } else if (keyword.size() > kLongestAutomatonKeyword) {
                // Ranks grow here too: the list stays in priority order.
                m_longContains.push_back({keyword, rank});
            } else {
                // The automaton copies what it needs; the key outlives the build anyway.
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
    // Only a long keyword of a rule tried before the best so far can change the answer.
    for (const LongKeyword& keyword : m_longContains) {
        if (keyword.rank >= rank)
            break;
        if (keyword.text.size() <= message.size() && QStringView(message).contains(keyword.text)) {
            rank = keyword.rank;
            break;
        }
    }
    return rank == KeywordAutomaton::kNoRank ? -1 : rank;
}

} // namespace kelvarin
