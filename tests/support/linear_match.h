#pragma once

// The reference answer for rule matching: every rule tried in priority order, one by one.
// Tests compare the keyword index against it; the matching benchmark times it beside the index.

#include "reply.h"
#include "reply_notation.h"
#include "rule_dictionary.h"
#include "rule_matcher.h"

namespace kelvarin::test {

inline QString linearMatch(const RuleDictionary& dictionary, const QString& message) {
    for (const RuleDictionary::Entry* e : dictionary.entriesInPriorityOrder()) {
        if (ruleMatches(e->key, e->fields.matchType, message))
            return tokenOf(Reply::ofRule(e->fields));
    }
    return QString();
}

} // namespace kelvarin::test
