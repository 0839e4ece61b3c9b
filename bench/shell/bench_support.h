#pragma once

// What the web engine benchmarks share: waiting without stalling the engine, percentiles.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

namespace kelvarin::bench {

// Runs the event loop until done() holds; false on time-out. (QTest::qWaitFor sleeps
// between checks, which would stall the web engine and the figures.)
inline bool waitFor(const std::function<bool()>& done, int timeoutMs, int stepMs = 20) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(stepMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

inline double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5));
    return v[i];
}

} // namespace kelvarin::bench
