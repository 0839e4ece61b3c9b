#pragma once

// A rule with the fields a test gives, the rest left empty.

#include "rule_store.h"

namespace kelvarin::test {

inline Rule makeRule(const QString& type, const QString& keywords, const QString& reply,
                     int priority, const QString& picture = {}, const QString& emoji = {},
                     const QString& action = {}) {
    Rule r;
    r.matchType = type;
    r.keywords = keywords;
    r.replyText = reply;
    r.pictureFile = picture;
    r.priority = priority;
    r.emojiIndex = emoji;
    r.action = action;
    return r;
}

} // namespace kelvarin::test
