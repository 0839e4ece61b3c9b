#pragma once

// What the web engine benchmarks share: waiting without stalling the engine, percentiles.

#include "web_test_support.h"

#include <algorithm>
#include <vector>

namespace kelvarin::bench {

using test::waitFor;

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5));
    return v[i];
}

} // namespace kelvarin::bench
