#pragma once

// Waiting, with the event loop running, until a rule matcher's index follows its dictionary.

#include "rule_matcher.h"

namespace kelvarin::test {

// False on time-out.
inline bool waitForCurrentIndex(RuleMatcher& matcher, int timeoutMs = 60000) {
    return matcher.waitForCurrentIndex(timeoutMs);
}

} // namespace kelvarin::test
