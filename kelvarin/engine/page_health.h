#pragma once

#include "status_texts.h"

#include <QMetaType>
#include <QString>

namespace kelvarin {

struct ChatReport;

// Whether the chat page can be acted on, followed from report to report. A page that lost
// the roles it needs counts as changed only on the second report in a row (it may be
// loading), and so does a probe that threw or reported nothing usable; logged out and taken
// over count at once; a dialog over the workbench counts on the second report too (the page
// may be closing it).
class PageHealth {
public:
    enum class State { Healthy, LoggedOut, TakenOverElsewhere, PageChanged, Covered };

    struct Change {
        bool changed = false;
        State state = State::Healthy;
    };

    // Takes the next report (an empty one, when the probe reported nothing, counts as a page
    // that lacks its roles).
    Change update(const ChatReport& report);
    State state() const { return m_state; }
    bool isHealthy() const { return m_state == State::Healthy; }

    // The caption status of a state; empty for Healthy.
    static StatusLine statusOf(State state);

private:
    State m_state = State::Healthy;
    int m_missingInARow = 0;
    int m_coveredInARow = 0;
};

} // namespace kelvarin

Q_DECLARE_METATYPE(kelvarin::PageHealth::State)
