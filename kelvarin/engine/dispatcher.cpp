/*
 * Picks the handling of one probe report by a fixed order of tests: marker, recommended reply,
 * kind of row, then for the buyer's own words the rules and the two stop modes. One decision is
 * filled in along the way, so a later return still carries the waiting count, the chime and the
 * matched rule set before it.
 */
#include "dispatcher.h"

#include "chat_report.h"
#include "reply.h"
#include "rule_matcher.h"
#include "status_texts.h"

namespace kelvarin {

namespace {

using Action = DispatchDecision::Action;

// The page's health markers (login expired or lost, taken over, page changed) send nothing
// either; their statuses come and go with the page's health.
DispatchDecision decideMarker(PageMarker marker) {
    DispatchDecision d;
    switch (marker) {
    case PageMarker::NobodyWaiting:
        d.status = status::kNobodyWaiting;
        break;
    case PageMarker::Offline:
        d.status = status::kOffline;
        break;
    case PageMarker::NothingOpen:
        d.action = Action::NextConversation;
        break;
    case PageMarker::None:
    case PageMarker::LoginExpired:
    case PageMarker::LoggedOut:
    case PageMarker::TakenOver:
    case PageMarker::PageChanged:
    case PageMarker::Covered:
        break;
    }
    return d;
}

using Basis = DispatchDecision::Basis;

// d comes by value with what was set so far: action, basis and reply are overwritten, while a
// status, rule or forced flag stays.
DispatchDecision replyWith(DispatchDecision d, Basis basis, const Reply& reply) {
    d.action = Action::Reply;
    d.basis = basis;
    d.reply = reply;
    return d;
}

} // namespace

DispatchDecision decideChatReport(const ChatReport& report, const Settings& settings,
                                  RuleMatcher& matcher, const QString& defaultReplyInForce) {
    if (!report.isMessageReport())
        return decideMarker(report.marker);
    DispatchDecision d;
    d.chime = settings.playSound;

    d.waitingCount = report.waitingCount();
    // Tested before the kind of row, so when this applies no rule is tried and neither stop mode
    // holds the reply back.
    if (settings.preferRecommendedReply && report.message->recommendedShown) {
        d.action = Action::PressRecommended;
        d.basis = Basis::Recommended;
        return d;
    }

    switch (report.message->kind) {
    case MessageKind::Merchant:
        d.action = Action::NextConversation;
        d.basis = Basis::MerchantLast;
        return d;
    case MessageKind::Card:
    case MessageKind::Sticker:
    case MessageKind::GoodsCard:
    case MessageKind::SystemNotice:
        return replyWith(d, Basis::PictureReply, defaultReply(settings.pictureReply));
    case MessageKind::AddressChange:
        return replyWith(d, Basis::AddressChange, Reply::ofText(QStringLiteral("好的亲")));
    case MessageKind::Unknown:
        return replyWith(d, Basis::UnknownReply, defaultReply(settings.unknownReply));
    case MessageKind::Text:
        break;
    }

    const QString text = report.message->text;
    d.rule = matcher.match(text);
    const bool matched = d.rule.has_value();
    // Strictly below: with the setting at 30, 29 seconds left is forced and 30 is not.
    const bool forced = report.countdownSeconds() < settings.forceReplyBelowSeconds;
    if (!matched && settings.stopWhenUnmatched) {
        d.status = status::kStopUnmatched;
        d.basis = Basis::StopUnmatched;
        d.forced = forced;
        // When forced, the basis turns from StopUnmatched to DefaultReply, but the stop status set
        // above stays in the decision.
        return forced ? replyWith(d, Basis::DefaultReply, defaultReply(defaultReplyInForce)) : d;
    }
    const Basis basis = matched ? Basis::Rule : Basis::DefaultReply;
    const Reply answer = matched ? d.rule->reply : defaultReply(defaultReplyInForce);
    const QString replyBox = report.replyBoxText();
    // An unmatched message gets here only with stopWhenUnmatched off; its answer is then the
    // default reply.
    if (settings.stopWhenReplyBoxFilled && !replyBox.isEmpty()) {
        d.status = status::kStopInput;
        d.basis = Basis::StopInput;
        // The merchant's box already holds what the rule would send: it goes as it is.
        if (matched && replyBox == withLineBreaks(d.rule->reply.boxText()))
            return replyWith(d, Basis::Rule, d.rule->reply);
        // The return above leaves forced false, since that reply does not depend on the time left.
        d.forced = forced;
        return forced ? replyWith(d, basis, answer) : d;
    }
    return replyWith(d, basis, answer);
}

} // namespace kelvarin
