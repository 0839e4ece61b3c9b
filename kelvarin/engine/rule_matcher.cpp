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

QString RuleMatcher::replyFor(const QString& message) {
    if (!m_index || m_indexRevision != m_dictionary.revision()) {
        m_index = std::make_unique<KeywordIndex>(m_dictionary);
        m_indexRevision = m_dictionary.revision();
    }
    const int rank = m_index->firstMatchingRank(message);
    return rank < 0 ? QString() : tokenForRule(RuleDictionary::splitValue(m_index->valueAt(rank)));
}

} // namespace kelvarin
