/*
 * Decides whether a call may go out from two pieces of state: the day's call count and the time
 * until which a breaker stays open. check() reserves nothing, so the caller reports back through
 * countCall(), recordSuccess() and recordFailure(). The count restarts when a call passes another
 * date.
 */
#include "ai_call_gate.h"

namespace kelvarin {

AiCallGate::AiCallGate(int failuresToOpen, qint64 pauseMs, int dailyCap)
    : m_failuresToOpen(qMax(1, failuresToOpen)), m_pauseMs(pauseMs), m_dailyCap(dailyCap) {}

void AiCallGate::setLimits(int failuresToOpen, qint64 pauseMs, int dailyCap) {
    m_failuresToOpen = qMax(1, failuresToOpen);
    m_pauseMs = pauseMs;
    m_dailyCap = dailyCap;
}

void AiCallGate::rollDay(const QDate& today) {
    if (m_day != today) {
        m_day = today;
        m_callsToday = 0;
    }
}

AiCallGate::Refusal AiCallGate::check(const QDateTime& now) {
    rollDay(now.date());
    if (isOpen(now))
        return Refusal::BreakerOpen;
    if (m_dailyCap > 0 && m_callsToday >= m_dailyCap)
        return Refusal::DailyCap;
    return Refusal::None;
}

void AiCallGate::countCall(const QDateTime& now) {
    rollDay(now.date());
    ++m_callsToday;
}

// Clears the streak but not a running pause: m_openUntil stays.
void AiCallGate::recordSuccess() {
    m_failuresInRow = 0;
}

bool AiCallGate::recordFailure(const QDateTime& now) {
    if (isOpen(now))
        return false;
    // After a pause the breaker lets one call through; its failure opens it again at once.
    if (++m_failuresInRow < m_failuresToOpen)
        return false;
    m_openUntil = now.addMSecs(m_pauseMs);
    // With a limit of 3 this leaves 2, so the next failure reaches 3.
    m_failuresInRow = m_failuresToOpen - 1;
    return true;
}

void AiCallGate::setCallsToday(const QDate& day, int calls) {
    m_day = day;
    m_callsToday = calls;
}

} // namespace kelvarin
