#include "dispatcher.h"

#include "chat_report.h"
#include "reply_token.h"
#include "rule_matcher.h"
#include "status_texts.h"

namespace kelvarin {

namespace {

using Action = DispatchDecision::Action;

struct SpecialReport {
    const char16_t* text;
    Action action;
    const QString* status;
};

// The page's health markers ("[过期]", "[未登录]", "[别处登录]", "[页面异常]") send nothing
// either; their statuses come and go with the page's health.
const SpecialReport kSpecialReports[] = {
    {u"[无人]", Action::None, &status::kNobodyWaiting},
    {u"[掉线]", Action::None, &status::kOffline},
    {u"[过期]", Action::None, nullptr},
    {u"[未登录]", Action::None, nullptr},
    {u"[别处登录]", Action::None, nullptr},
    {u"[页面异常]", Action::None, nullptr},
    {u"[无信]", Action::NextConversation, nullptr},
};

// Message markers that stand in for a buyer's text.
enum class Marker { Merchant, Card, AddressChange, Unknown };

struct MarkerRow {
    const char16_t* text;
    Marker marker;
};

const MarkerRow kMarkers[] = {
    {u"[客服]", Marker::Merchant}, {u"[左卡]", Marker::Card}, {u"[表情]", Marker::Card},
    {u"[中卡]", Marker::Card},     {u"[系统]", Marker::Card}, {u"[修址]", Marker::AddressChange},
    {u"[未知]", Marker::Unknown},
};

using Basis = DispatchDecision::Basis;

DispatchDecision replyWith(DispatchDecision d, Basis basis, const QString& token) {
    d.action = Action::Reply;
    d.basis = basis;
    d.token = token;
    return d;
}

} // namespace

DispatchDecision decideChatReport(const ChatReport& report, const Settings& settings,
                                  RuleMatcher& matcher, const QString& defaultReplyInForce) {
    DispatchDecision d;
    for (const SpecialReport& special : kSpecialReports) {
        if (report.marker() == QString::fromUtf16(special.text)) {
            d.action = special.action;
            if (special.status)
                d.status = *special.status;
            return d;
        }
    }

    if (!report.isMessageReport())
        return d;
    d.chime = settings.playSound;

    d.waitingCount = report.waitingCount();
    if (settings.preferRecommendedReply && report.recommendedReplyShown() == 1) {
        d.action = Action::PressRecommended;
        d.basis = Basis::Recommended;
        return d;
    }

    const QString text = report.messageText();
    for (const MarkerRow& row : kMarkers) {
        if (text != QString::fromUtf16(row.text))
            continue;
        switch (row.marker) {
        case Marker::Merchant:
            d.action = Action::NextConversation;
            d.basis = Basis::MerchantLast;
            return d;
        case Marker::Card:
            return replyWith(d, Basis::PictureReply, defaultReplyToken(settings.pictureReply));
        case Marker::AddressChange:
            return replyWith(d, Basis::AddressChange,
                             kNone + "###" + kNone + "###" + QStringLiteral("好的亲"));
        case Marker::Unknown:
            return replyWith(d, Basis::UnknownReply, defaultReplyToken(settings.unknownReply));
        }
    }

    d.rule = matcher.match(text);
    const QString matched = d.rule ? d.rule->token : QString();
    const bool forced = report.countdownSeconds() < settings.forceReplyBelowSeconds;
    if (matched.isEmpty() && settings.stopWhenUnmatched) {
        d.status = status::kStopUnmatched;
        d.basis = Basis::StopUnmatched;
        d.forced = forced;
        return forced ? replyWith(d, Basis::DefaultReply, defaultReplyToken(defaultReplyInForce))
                      : d;
    }
    const Basis basis = matched.isEmpty() ? Basis::DefaultReply : Basis::Rule;
    const QString answer = matched.isEmpty() ? defaultReplyToken(defaultReplyInForce) : matched;
    const QString replyBox = report.replyBoxText();
    if (settings.stopWhenReplyBoxFilled && !replyBox.isEmpty()) {
        d.status = status::kStopInput;
        d.basis = Basis::StopInput;
        if (replyBox == matched)
            return replyWith(d, Basis::Rule, matched);
        d.forced = forced;
        return forced ? replyWith(d, basis, answer) : d;
    }
    return replyWith(d, basis, answer);
}

} // namespace kelvarin
