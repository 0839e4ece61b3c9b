#pragma once

#include "activity_entry.h"
#include "chat_report.h"
#include "decision_log.h"
#include "dispatcher.h"
#include "page_health.h"
#include "page_steps.h"
#include "reply_guard.h"
#include "settings.h"

#include <QDateTime>
#include <QSet>
#include <QVector>
#include <optional>

namespace kelvarin {

class RuleMatcher;

// A buyer the merchant must be called about: close to the reply limit (or over it) and
// nothing answers them.
struct UrgentBuyer {
    QString buyer; // uid on today's page, nickname on the older one
    QString nickname;
    int secondsLeft = 0;
};

// What one turn does about a probe's report: what to tell first, the lines to record now,
// the page steps to carry out, and the checkpoints that say how far a reply got.
struct Turn {
    std::optional<PageHealth::State> healthChange; // the page's health changed to this
    DispatchDecision decision;
    QString status; // caption status to set; empty leaves it
    bool chime = false;
    QVector<ActivityEntry> lines; // recorded at once
    QVector<UrgentBuyer> urgentBuyers;
    bool settled = false; // everything is recorded already: the end adds nothing

    PageSteps steps;
    bool replying = false; // the steps carry a reply
    Reply reply;           // what it sends
    QString sentText;      // the text it puts in the reply box
    // Checkpoints: stopped at or after sentFrom, the reply may have gone out; stopped after
    // confirmedAfter, it was seen on the page. -1 where the steps have none.
    int sentFrom = -1;
    int confirmedAfter = -1;
    bool impossible = false; // the reply cannot be carried out at all (a status step alone)
    QString nextUid;         // the conversation the steps open at their end
    bool opensNext = false;
};

// How a turn ended: the lines to record and the steps to carry out next for the same
// report (none: the turn is over).
struct TurnEnd {
    QVector<ActivityEntry> lines;
    PageSteps followUp;
};

// Plans each turn of the chat loop from the report alone and what it remembers of earlier
// turns (the guard's memory, the decision log, the page's health, the buyers called about):
// which buyer, which reply, which checks, what to record. Pure: the shell carries out the
// steps and brings back where they stopped.
class TurnPlanner {
public:
    struct Context {
        const Settings* settings = nullptr;
        RuleMatcher* matcher = nullptr;
        QString defaultReplyInForce;
        QString pictureDirectory;
        bool pictureByFile = false;
        bool paused = false;
        quint32 pacingDraw = 0; // a random number the pause before a reply is drawn from
    };

    Turn plan(const ChatReport& report, const Context& context, const QDateTime& now);
    TurnEnd finish(const ChatReport& report, const Turn& turn, int stoppedAt, const QDateTime& now);

    const PageHealth& health() const { return m_health; }
    qint32 waitingCount() const { return m_waitingCount; }
    ReplyGuard& guard() { return m_guard; }

private:
    void planToday(const ChatReport& report, const Context& context, const QDateTime& now,
                   Turn& turn);
    void planClassic(const ChatReport& report, const Context& context, Turn& turn);
    void record(QVector<ActivityEntry>& lines, const ChatReport& report, const DispatchDecision& d,
                const DecisionLog::Outcome& outcome, const QDateTime& now);
    QVector<UrgentBuyer> urgentBuyers(const ChatReport& report, const Settings& settings,
                                      bool paused, bool answeringOpenBuyer);

    PageHealth m_health;
    ReplyGuard m_guard;
    DecisionLog m_log;
    qint32 m_waitingCount = 0;
    int m_conversationsThisRound = 0;
    QSet<QString> m_urgentBuyersCalled;
};

// Why a step list stopped where it did, in the merchant's words.
QString failureOf(const PageStep& step);

} // namespace kelvarin
