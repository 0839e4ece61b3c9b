/*
 * Turns single probe reports into a steady page state. update() counts missing and covered reports
 * in a row and says whether the state moved; statusOf() gives the matching caption.
 */
#include "page_health.h"

#include "chat_report.h"
#include "status_texts.h"

namespace kelvarin {

PageHealth::Change PageHealth::update(const ChatReport& report) {
    // A probe that threw or gave nothing usable has not read the page: a page it cannot
    // read is a changed page, never an empty one.
    const PageMarker marker = report.isEmpty() ? PageMarker::PageChanged : report.marker;
    State next = State::Healthy;
    if (marker == PageMarker::PageChanged) {
        m_coveredInARow = 0;
        ++m_missingInARow;
        // The first such report keeps the old state: from Healthy, one changed report gives
        // Healthy and the second PageChanged. A covered report in between sets this count back to
        // 0, so the two kinds never add up.
        next = m_missingInARow >= 2 ? State::PageChanged : m_state;
    } else if (marker == PageMarker::Covered) {
        m_missingInARow = 0;
        ++m_coveredInARow;
        next = m_coveredInARow >= 2 ? State::Covered : m_state;
    } else {
        m_missingInARow = 0;
        m_coveredInARow = 0;
        if (marker == PageMarker::LoginExpired || marker == PageMarker::LoggedOut)
            next = State::LoggedOut;
        else if (marker == PageMarker::TakenOver)
            next = State::TakenOverElsewhere;
    }
    // Reports that confirm the current state give changed false, so a caller hears of each move
    // once.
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
    case State::Covered:
        return status::kPageCovered;
    }
    return {};
}

} // namespace kelvarin
