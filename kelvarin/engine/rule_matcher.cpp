#include "rule_matcher.h"

#include "reply_token.h"
#include "text_split.h"

namespace kelvarin {

bool ruleMatches(const QString& key, const QString& matchType, const QString& message) {
    const bool exact = matchType == kTypeExact;
    const QStringList keywords = key.contains('#') ? splitKeepEmpty(key, "#") : QStringList{key};
    for (const QString& keyword : keywords) {
        if (exact ? message == keyword : (!keyword.isEmpty() && message.contains(keyword)))
            return true;
    }
    return false;
}

struct RuleMatcher::Index {};

RuleMatcher::RuleMatcher(const RuleDictionary& dictionary) : m_dictionary(dictionary) {}

RuleMatcher::~RuleMatcher() = default;

QString RuleMatcher::linearMatch(const RuleDictionary& dictionary, const QString& receiveMsg) {
    for (const RuleDictionary::Entry* e : dictionary.entriesInPriorityOrder()) {
        const RuleFields f = RuleDictionary::splitValue(e->value);
        if (ruleMatches(e->key, f.sType, receiveMsg))
            return tokenForRule(f);
    }
    return QString();
}

QString RuleMatcher::doMsgMatch(const QString& receiveMsg) {
    return linearMatch(m_dictionary, receiveMsg);
}

} // namespace kelvarin
