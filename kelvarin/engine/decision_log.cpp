/*
 * Keeps the activity record to one line per change instead of one per poll. noteSeen() has to run
 * before lineFor() for the same report: it stores the first time under a key that lineFor() builds
 * again to tell when the message was seen. Both memories live only in the object and are emptied
 * as a whole when full.
 */
#include "decision_log.h"

#include "chat_report.h"
#include "emoji_panel.h"
#include "page_scripts.h"
#include "reply.h"
#include "reply_guard.h"

namespace kelvarin {

namespace {

using Basis = DispatchDecision::Basis;

QString buyerOf(const ChatReport& report) {
    return report.uid.isEmpty() ? report.nickname() : report.uid;
}

QString seenKey(const ChatReport& report) {
    return buyerOf(report) + QLatin1Char('\n') + ReplyGuard::messageKey(report);
}

} // namespace

int secondsLeftOf(const ChatReport& report) {
    // Today's page times each waiting row; its open conversation is among them while waiting.
    for (const WaitingRow& row : report.waitingRows) {
        if (row.uid != report.uid)
            continue;
        if (row.seconds >= 0)
            return row.seconds;
        // The row has the last word: 3 minutes over gives 0, and a row with neither number gives
        // -1 without a look at the report's own timer.
        return row.overMinutes >= 0 ? 0 : -1;
    }
    // Otherwise the report's own timer; "0秒" is also what a page without one reports.
    const qint32 countdown = report.countdownSeconds();
    // A timer of a day or more counts as none, like 0: 86399 passes, 86400 gives -1.
    return countdown > 0 && countdown < 24 * 3600 ? countdown : -1;
}

QString decisionCode(Basis basis) {
    switch (basis) {
    case Basis::NotAMessage:
    case Basis::MerchantLast:
        return {};
    case Basis::Recommended:
        return activity::kRecommended;
    case Basis::PictureReply:
        return activity::kPicture;
    case Basis::AddressChange:
        return activity::kAddress;
    case Basis::UnknownReply:
        return activity::kUnknown;
    case Basis::Rule:
        return activity::kRule;
    case Basis::DefaultReply:
        return activity::kDefault;
    case Basis::StopUnmatched:
        return activity::kStopUnmatched;
    case Basis::StopInput:
        return activity::kStopInput;
    case Basis::Knowledge:
        return activity::kKnowledge;
    case Basis::Ai:
        return activity::kAi;
    case Basis::HandOff:
        return activity::kHandedOver;
    }
    return {};
}

QString describeReply(const Reply& reply) {
    // The action goes before the kind: a reply that marks or transfers shows its action word and
    // text, whatever its kind.
    switch (reply.action) {
    case Reply::Action::Mark:
    case Reply::Action::Transfer:
        return QStringLiteral("[%1] %2").arg(reply.actionWord, withLineBreaks(reply.text));
    case Reply::Action::Unknown:
        return QString();
    case Reply::Action::None:
        break;
    }
    switch (reply.kind) {
    case Reply::Kind::Picture:
        return QStringLiteral("[图片] ") + reply.picture;
    case Reply::Kind::Sticker:
        return QStringLiteral("[大表情] ") + emojiName(reply.sticker);
    case Reply::Kind::Text:
        break;
    }
    return withLineBreaks(reply.text);
}

void DecisionLog::noteSeen(const ChatReport& report, qint64 nowMs) {
    if (!report.isMessageReport())
        return;
    // At 5000 keys the memory is emptied even if this message is in it; its first-seen time then
    // starts over at nowMs.
    if (m_firstSeen.size() >= kMaxRemembered)
        m_firstSeen.clear();
    // A new key falls back to nowMs and qMin keeps the earlier time: seen at 1000 and again at
    // 4000, it stays 1000.
    m_firstSeen.insert(seenKey(report), qMin(nowMs, m_firstSeen.value(seenKey(report), nowMs)));
}

std::optional<ActivityEntry> DecisionLog::lineFor(const ChatReport& report,
                                                  const DispatchDecision& d, const Outcome& outcome,
                                                  qint64 nowMs) {
    if (outcome.decision.isEmpty())
        return std::nullopt;
    const QString buyer = buyerOf(report);
    const QString said = ReplyGuard::messageKey(report) + QLatin1Char('\n') + outcome.decision +
                         QLatin1Char('\n') + outcome.outcome;
    // Only the buyer's latest line is compared, so going from one outcome to another and back
    // writes three lines. A change in sent or detail alone writes none.
    if (m_lastLineOfBuyer.value(buyer) == said)
        return std::nullopt;
    if (m_lastLineOfBuyer.size() >= kMaxRemembered)
        m_lastLineOfBuyer.clear();
    m_lastLineOfBuyer.insert(buyer, said);

    ActivityEntry e;
    e.kind = ActivityEntry::Kind::Message;
    e.atMs = nowMs;
    e.seenAtMs = m_firstSeen.value(seenKey(report), nowMs);
    e.uid = report.uid;
    e.nickname = report.nickname();
    e.message = report.messageText();
    e.decision = outcome.decision;
    if (d.rule) {
        e.ruleId = d.rule->id;
        e.ruleKeywords = d.rule->keywords;
    }
    e.sent = outcome.sent;
    e.outcome = outcome.outcome;
    e.detail = outcome.detail;
    e.secondsLeft = secondsLeftOf(report);
    return e;
}

} // namespace kelvarin
