#include "rule_matcher.h"

#include "keyword_index.h"
#include "reply_token.h"

namespace kelvarin {

bool ruleMatches(const QString& key, const QString& matchType, const QString& message) {
    const bool exact = isExactMatchType(matchType);
    for (const QStringView keyword : ruleKeywords(key)) {
        if (exact ? message == keyword : (!keyword.isEmpty() && message.contains(keyword)))
            return true;
    }
    return false;
}

RuleMatcher::RuleMatcher(const RuleDictionary& dictionary) : m_dictionary(dictionary) {}

RuleMatcher::~RuleMatcher() = default;

std::optional<RuleMatch> RuleMatcher::match(const QString& message) {
    if (!m_index || m_indexRevision != m_dictionary.revision()) {
        m_index = std::make_unique<KeywordIndex>(m_dictionary);
        m_indexRevision = m_dictionary.revision();
    }
    const int rank = m_index->firstMatchingRank(message);
    if (rank < 0)
        return std::nullopt;
    const RuleDictionary::Entry& rule = m_index->ruleAt(rank);
    return RuleMatch{rule.id, rule.key, rule.sort,
                     tokenForRule(RuleDictionary::splitValue(rule.value))};
}

QString RuleMatcher::replyFor(const QString& message) {
    const std::optional<RuleMatch> found = match(message);
    return found ? found->token : QString();
}

} // namespace kelvarin
