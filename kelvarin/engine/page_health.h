#pragma once

#include "status_texts.h"

#include <QMetaType>
#include <QString>

namespace kelvarin {

struct ChatReport;

// Whether the chat page can be acted on, followed from report to report. A page that lost
// the roles it needs counts as changed only on the second report in a row (it may be
// loading); logged out and taken over count at once.
class PageHealth {
public:
    enum class State { Healthy, LoggedOut, TakenOverElsewhere, PageChanged };

    struct Change {
        bool changed = false;
        State state = State::Healthy;
    };

    // Takes the next report (an empty one, when the probe reported nothing, changes nothing).
    Change update(const ChatReport& report);
    State state() const { return m_state; }
    bool isHealthy() const { return m_state == State::Healthy; }

    // The caption status of a state; empty for Healthy.
    static StatusLine statusOf(State state);

private:
    State m_state = State::Healthy;
    int m_missingInARow = 0;
};

} // namespace kelvarin

Q_DECLARE_METATYPE(kelvarin::PageHealth::State)
