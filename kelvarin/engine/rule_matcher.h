#pragma once

#include "rule_dictionary.h"

#include <QString>
#include <memory>

namespace kelvarin {

class KeywordIndex;

// Finds the highest-priority rule whose keyword matches a buyer's message.
// Contains rules match when a keyword occurs in the message, exact rules when the
// message equals a keyword; keys hold one keyword or several joined by "#"
// (empty ones kept). An index over the keywords is rebuilt, on the next match,
// whenever the dictionary has changed.
class RuleMatcher {
public:
    explicit RuleMatcher(const RuleDictionary& dictionary);
    ~RuleMatcher();

    // The reply token of the first matching rule, or the empty text.
    QString replyFor(const QString& message);

private:
    const RuleDictionary& m_dictionary;
    std::unique_ptr<KeywordIndex> m_index;
    quint64 m_indexRevision = 0;
};

// Whether one dictionary entry matches the message.
bool ruleMatches(const QString& key, const QString& matchType, const QString& message);

} // namespace kelvarin
