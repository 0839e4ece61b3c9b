#include "page_health.h"

#include "chat_report.h"
#include "status_texts.h"

namespace kelvarin {

PageHealth::Change PageHealth::update(const ChatReport& report) {
    if (report.isEmpty())
        return {};
    const PageMarker marker = report.marker;
    State next = State::Healthy;
    if (marker == PageMarker::PageChanged) {
        ++m_missingInARow;
        next = m_missingInARow >= 2 ? State::PageChanged : m_state;
    } else {
        m_missingInARow = 0;
        if (marker == PageMarker::LoginExpired || marker == PageMarker::LoggedOut)
            next = State::LoggedOut;
        else if (marker == PageMarker::TakenOver)
            next = State::TakenOverElsewhere;
    }
    if (next == m_state)
        return {false, m_state};
    m_state = next;
    return {true, m_state};
}

StatusLine PageHealth::statusOf(State state) {
    switch (state) {
    case State::Healthy:
        return {};
    case State::LoggedOut:
        return status::kLoggedOut;
    case State::TakenOverElsewhere:
        return status::kTakenOverElsewhere;
    case State::PageChanged:
        return status::kPageChanged;
    }
    return {};
}

} // namespace kelvarin
