#pragma once

#include "rule_dictionary.h"

#include <QString>
#include <memory>
#include <optional>

namespace kelvarin {

class KeywordIndex;

// The rule that answers a message: which row it is and the reply it gives.
struct RuleMatch {
    qint64 id = 0;
    QString keywords; // the key, "#"-joined
    qint32 priority = 0;
    QString token; // the reply token ("sAction###kind###content")
};

// Finds the highest-priority rule whose keyword matches a buyer's message.
// Contains rules match when a keyword occurs in the message, exact rules when the
// message equals a keyword; keys hold one keyword or several joined by "#"
// (empty ones kept). An index over the keywords is rebuilt, on the next match,
// whenever the dictionary has changed.
class RuleMatcher {
public:
    explicit RuleMatcher(const RuleDictionary& dictionary);
    ~RuleMatcher();

    // The first matching rule in priority order, if any.
    std::optional<RuleMatch> match(const QString& message);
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
