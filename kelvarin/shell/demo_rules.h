#pragma once

namespace kelvarin {

class RuleStore;

// For the demo against the simulated back office: an empty rule library gets a few
// everyday rules so that the demo shows rule replies, not only default ones.
void seedDemoRules(RuleStore& rules);

} // namespace kelvarin
