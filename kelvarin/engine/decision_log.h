#pragma once

#include "activity_entry.h"
#include "dispatcher.h"
#include "reply.h"

#include <QHash>
#include <QString>
#include <optional>

namespace kelvarin {

struct ChatReport;

// The record's code for why a message got its decision; empty for reports that are no
// buyer message to answer (markers, the merchant's own row).
QString decisionCode(DispatchDecision::Basis basis);

// The seconds the buyer of report's open conversation has left to be answered in time: 0 once
// over time, -1 when the page shows no timer.
int secondsLeftOf(const ChatReport& report);

// "[图片] a.png", "[大表情] 12", "[转移] 稍等" or the text: what a reply puts on the page.
QString describeReply(const Reply& reply);

// Turns decisions about buyer messages into lines of the activity record: once per message,
// decision and outcome, however often the page shows the same message again (a stop mode
// is decided anew at every poll). Remembers when each message was first seen, so that a
// line tells how long the buyer waited for the reply.
class DecisionLog {
public:
    static constexpr int kMaxRemembered = 5000;

    // A message report came in at nowMs.
    void noteSeen(const ChatReport& report, qint64 nowMs);

    struct Outcome {
        QString decision; // decisionCode(), or activity::kSkipped
        QString outcome;  // activity::kDelivered ...
        QString sent;     // describeReply() of what went out
        QString detail;   // why, in words
    };
    // The line for report's outcome; nullopt when this buyer's last line said the same.
    std::optional<ActivityEntry> lineFor(const ChatReport& report, const DispatchDecision& d,
                                         const Outcome& outcome, qint64 nowMs);

private:
    QHash<QString, qint64> m_firstSeen;        // message key -> ms
    QHash<QString, QString> m_lastLineOfBuyer; // buyer -> what the last line said
};

} // namespace kelvarin
