#pragma once

#include <QString>

namespace kelvarin {

class RuleStore;

// For the demo against the simulated back office: an empty rule library gets a few
// everyday rules so that the demo shows rule replies, not only default ones.
void seedDemoRules(RuleStore& rules);

// The demo runs two shops: a folder without shops/ gets a second shop, "demo2", whose
// buyers ask about fruit and whose own rules answer only there.
extern const char* const kDemoSecondShop;
void seedDemoSecondShop(const QString& topFolder);

} // namespace kelvarin
