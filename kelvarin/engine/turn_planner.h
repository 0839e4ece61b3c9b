#pragma once

#include "activity_entry.h"
#include "answer_stages.h"
#include "chat_report.h"
#include "decision_log.h"
#include "dispatcher.h"
#include "page_health.h"
#include "page_steps.h"
#include "reply_guard.h"
#include "settings.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QVector>
#include <optional>

namespace kelvarin {

class KnowledgeStore;
class RuleMatcher;

// A buyer the merchant must be called about: close to the reply limit (or over it) and
// nothing answers them.
struct UrgentBuyer {
    QString buyer; // uid on today's page, nickname on the older one
    QString nickname;
    int secondsLeft = 0;
};

// A buyer Kelvarin leaves to the merchant, calling them: the reply would repeat itself, or
// could not be carried out.
struct HandOver {
    QString uid;
    QString nickname;
    QString reason;
};

// What one turn does about a probe's report: what to tell first, the lines to record now,
// the page steps to carry out, and the checkpoints that say how far a reply got.
struct Turn {
    std::optional<PageHealth::State> healthChange; // the page's health changed to this
    DispatchDecision decision;
    StatusLine status; // caption status to set; empty leaves it
    bool chime = false;
    QVector<ActivityEntry> lines; // recorded at once
    QVector<UrgentBuyer> urgentBuyers;
    QVector<HandOver> handOvers;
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
    QDateTime switchedAt; // when the switch to nextUid was counted; invalid: none counted
    // A buyer waits whom a switch could not go to yet (switches are spaced): look again then.
    int lookAgainInMs = -1;

    // The answer the stages chose (knowledge, AI, hand-off...), when they were asked.
    std::optional<StageChoice> stage;
    // The AI is to be asked first (stage->aiInput): nothing is carried out until its answer
    // is kept with TurnPlanner::keepAiAnswer() and the page read again.
    bool asksAi = false;
    // The reply is typed into the empty reply box for the merchant to send, never sent.
    bool suggesting = false;
};

// How a turn ended: the lines to record and the steps to carry out next for the same
// report (none: the turn is over).
struct TurnEnd {
    QVector<ActivityEntry> lines;
    QVector<HandOver> handOvers;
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
        const KnowledgeStore* knowledge = nullptr; // null: no knowledge base
        QString defaultReplyInForce;
        QString pictureDirectory;
        bool pictureByFile = false;
        ClassicParts classicParts; // the older page's parts, from the profile in force
        bool paused = false;
        bool away = false;
        quint32 pacingDraw = 0; // a random number the pause before a reply is drawn from
    };

    // The longest buyers may wait with nothing delivered or handed over before replies count
    // as stuck; the most conversation switches in a minute, and the least time between two.
    static constexpr int kStallSecs = 60;
    static constexpr int kMaxSwitchesPerMinute = 60;
    static constexpr int kSwitchGapMs = 1000;

    Turn plan(const ChatReport& report, const Context& context, const QDateTime& now);
    // The AI's answer (or failure) for the message of report, which asked it: the next plan of
    // that message, made from a fresh report, uses it instead of asking again.
    void keepAiAnswer(const ChatReport& report, const AiResult& result);
    // interrupted: the steps were stopped from outside (paused) where they stopped.
    TurnEnd finish(const ChatReport& report, const Turn& turn, int stoppedAt, const QDateTime& now,
                   bool interrupted = false);
    // Whether buyers have waited kStallSecs with nothing delivered or handed over, while
    // replies should go out.
    bool isStalled(const QDateTime& now) const;

    const PageHealth& health() const { return m_health; }
    qint32 waitingCount() const { return m_waitingCount; }
    ReplyGuard& guard() { return m_guard; }

private:
    void planToday(const ChatReport& report, const Context& context, const QDateTime& now,
                   Turn& turn);
    void planClassic(const ChatReport& report, const Context& context, const QDateTime& now,
                     Turn& turn);
    // Which message an AI answer kept for later belongs to.
    static QString aiAnswerKey(const ChatReport& report);
    void planClassicSuggestion(const ChatReport& report, const Context& context,
                               const QDateTime& now, Turn& turn);
    // The reply part of today's turn, the decision (and stage) chosen.
    void planReply(const ChatReport& report, const Context& context, const QDateTime& now,
                   const QString& nextUid, Turn& turn);
    void planSuggestion(const ChatReport& report, const QDateTime& now, Turn& turn);
    void finishSteps(Turn& turn, const QString& nextUid);
    AnswerStages::Input stageInput(const ChatReport& report, const Context& context,
                                   const QDateTime& now) const;
    void applyChoice(const StageChoice& choice, Turn& turn);
    // The buyer is left to the merchant, who is called; nothing recorded.
    HandOver leaveToMerchant(const ChatReport& report, const QString& why, const QDateTime& now);
    void record(QVector<ActivityEntry>& lines, const ChatReport& report, const DispatchDecision& d,
                const DecisionLog::Outcome& outcome, const QDateTime& now);
    // The buyers to call the merchant about, once per wait; none while paused or away (the
    // merchant chose to answer themselves).
    QVector<UrgentBuyer> urgentBuyers(const ChatReport& report, const Context& context,
                                      bool answeringOpenBuyer);
    // The conversation to open after this one, if a switch may happen now.
    QString nextBuyer(const ChatReport& report, const Settings& settings, const QDateTime& now,
                      int* lookAgainInMs);
    // The reply box holds text Kelvarin did not put there (ours: what it is about to send).
    bool merchantWriting(const ChatReport& report, const QString& ours) const;
    // The open conversation gave nothing to send: not chosen again until its row changes.
    void settle(const ChatReport& report);
    HandOver handOver(QVector<ActivityEntry>& lines, const ChatReport& report,
                      const DispatchDecision& d, const Reply& reply, const QString& why,
                      const QDateTime& now);

    PageHealth m_health;
    ReplyGuard m_guard;
    AnswerStages m_stages;
    std::optional<StageChoice> m_stamp;   // what the lines recorded now are stamped with
    QHash<QString, AiResult> m_aiAnswers; // message key -> the AI's answer, not yet used
    DecisionLog m_log;
    qint32 m_waitingCount = 0;
    int m_conversationsThisRound = 0;
    // Buyers called about in their current wait, with the least time left seen since: a
    // countdown that runs again from higher up is a new wait.
    QHash<QString, int> m_urgentBuyersCalled;
    QSet<QString> m_handedOver;               // message keys of buyers handed to the merchant
    QHash<QString, QString> m_settledPreview; // uid -> its row's preview when it gave nothing
    QHash<QString, QString> m_filled;         // uid -> the text Kelvarin last put in its box
    QVector<QDateTime> m_switches;            // within the last minute
    QDateTime m_lastProgressAt; // a reply delivered, a buyer handed over, or nobody waiting
    bool m_buyersWaiting = false;
    bool m_mayStall = false; // not paused nor away: replies should be going out
};

// Why a step list stopped where it did, in the merchant's words.
QString failureOf(const PageStep& step);

} // namespace kelvarin
