#pragma once

#include "reply.h"
#include "rule_matcher.h"
#include "settings.h"
#include "status_texts.h"

#include <QString>
#include <optional>

namespace kelvarin {

struct ChatReport;

// What to do about one alert text of the chat page.
struct DispatchDecision {
    enum class Action {
        None,             // nothing on the page
        NextConversation, // Shift+Tab to the next waiting conversation
        PressRecommended, // click the page's recommended-reply (F8) button
        Reply,            // carry out reply
    };
    // Why: what in the report and the rules led to the action.
    enum class Basis {
        NotAMessage,   // a marker report (nobody waiting, offline, expired...) or no message
        Recommended,   // the page's recommended reply is taken
        MerchantLast,  // the merchant's own row is the latest: nothing to answer here
        PictureReply,  // a goods card, picture or sticker from the buyer
        AddressChange, // the buyer changed the address
        UnknownReply,  // a message the page cannot show as text
        Rule,          // a rule of the library; see rule
        DefaultReply,  // no rule matched
        StopUnmatched, // no rule matched and unmatched messages are left to the merchant
        StopInput,     // the merchant has text in the reply box
        Knowledge,     // an entry of the knowledge base
        Ai,            // the AI model's reply (or its suggestion)
        HandOff,       // a hand-off trigger: the merchant takes over
    };
    Action action = Action::None;
    Basis basis = Basis::NotAMessage;
    std::optional<RuleMatch> rule; // the matching rule, when one matched
    bool forced = false;           // sent despite a stop mode: the buyer's time is running out
    Reply reply;
    StatusLine status;                  // caption status to set; empty leaves it
    bool chime = false;                 // a message report: play the new-message sound
    std::optional<qint32> waitingCount; // the report's waiting count, to keep
};

// Decides the handling of a probe's report from the report alone, the settings, the rules
// and the default reply in force. Pure apart from the random pick among "#" alternatives.
DispatchDecision decideChatReport(const ChatReport& report, const Settings& settings,
                                  RuleMatcher& matcher, const QString& defaultReplyInForce);

} // namespace kelvarin
