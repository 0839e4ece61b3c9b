#pragma once

#include "settings.h"

#include <QString>
#include <optional>

namespace kelvarin {

class RuleMatcher;
struct ChatReport;

// What to do about one alert text of the chat page.
struct DispatchDecision {
    enum class Action {
        None,             // nothing on the page
        NextConversation, // Shift+Tab to the next waiting conversation
        PressRecommended, // click the page's recommended-reply (F8) button
        Reply,            // carry out token
    };
    Action action = Action::None;
    QString token;
    QString status;                     // caption status to set; empty leaves it
    bool chime = false;                 // a message report: play the new-message sound
    std::optional<qint32> waitingCount; // the report's waiting count, to keep
};

// Decides the handling of a probe's report from the report alone, the settings, the rules
// and the default reply in force. Pure apart from the random pick among "#" alternatives.
DispatchDecision decideChatReport(const ChatReport& report, const Settings& settings,
                                  RuleMatcher& matcher, const QString& defaultReplyInForce);

} // namespace kelvarin
