#pragma once

// Waiting, with the event loop running, until a rule matcher's index follows its dictionary.

#include "rule_matcher.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace kelvarin::test {

// False on time-out.
inline bool waitForCurrentIndex(RuleMatcher& matcher, int timeoutMs = 60000) {
    QElapsedTimer clock;
    clock.start();
    while (!matcher.isIndexCurrent()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QObject::connect(&matcher, &RuleMatcher::indexReady, &loop, &QEventLoop::quit);
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace kelvarin::test
