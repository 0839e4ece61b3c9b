#pragma once

#include <QDate>
#include <QDateTime>

namespace kelvarin {

// Whether the AI may be called now: a daily cap on calls, and a breaker that stops calling for
// a while after repeated failures (a broken key or a service that is down costs the buyer
// nothing but time; the merchant is told once). Pure bookkeeping: the caller passes the time.
class AiCallGate {
public:
    enum class Refusal { None, DailyCap, BreakerOpen };

    AiCallGate(int failuresToOpen, qint64 pauseMs, int dailyCap);
    // New limits; what happened so far (failures, openness, today's calls) stays.
    void setLimits(int failuresToOpen, qint64 pauseMs, int dailyCap);

    Refusal check(const QDateTime& now);
    // A call is going out: it counts towards today's cap.
    void countCall(const QDateTime& now);
    void recordSuccess();
    // True exactly when this failure opened the breaker: the merchant is to be told now.
    bool recordFailure(const QDateTime& now);

    bool isOpen(const QDateTime& now) const { return now < m_openUntil; }
    int callsToday() const { return m_callsToday; }
    // The calls already made today, e.g. read back from the record after a restart.
    void setCallsToday(const QDate& day, int calls);

private:
    void rollDay(const QDate& today);

    int m_failuresToOpen;
    qint64 m_pauseMs;
    int m_dailyCap;
    int m_failuresInRow = 0;
    QDateTime m_openUntil;
    QDate m_day;
    int m_callsToday = 0;
};

} // namespace kelvarin
