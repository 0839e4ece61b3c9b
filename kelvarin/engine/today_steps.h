#pragma once

#include "chat_report.h"
#include "page_steps.h"
#include "reply.h"

namespace kelvarin {

// How this store's chat page sends what is in the reply box.
enum class SendKey { Enter, CtrlEnter, Button };
SendKey sendKeyFrom(qint32 setting); // 0 Enter, 1 Ctrl+Enter, 2 the send button

// What a reply on the chat workbench as it is today needs besides the reply itself.
struct TodayReplyContext {
    QString uid;     // the buyer the reply was decided for
    QString nextUid; // the conversation to open afterwards; empty: stay
    SendKey sendKey = SendKey::Enter;
    qint32 pageDelayMs = 350;
    qint32 transferAgent = 1;
    QString pictureDirectory;
    qint32 pacingMs = 0; // a pause before acting, so that replies do not come like a machine's
    bool pictureByFile = false; // pictures through the page's file input instead of pasting
};

// The steps that carry out a reply with input the page trusts: the open conversation
// checked to be the buyer's, the merchant's draft kept, one send, the delivery seen on the
// page, the draft put back, then the next waiting conversation opened.
PageSteps todayReplySteps(const Reply& reply, const TodayReplyContext& context);
// Opens the conversation of uid with a real click; nothing when uid is empty.
PageSteps openConversationSteps(const QString& uid);
// The next conversation by the page's own key, when a click could not open one.
PageSteps nextConversationByKeySteps();
// Puts back what the reply box held before a reply it did not take (the draft, or nothing),
// unless the merchant has typed there since.
PageSteps restoreReplyBoxSteps();

// The waiting conversation to open next: rows still counting down, least time left first;
// then those over time, longest waiting first; then the rest. Skips the open one and those
// for which skip() says so.
QString nextWaitingUid(const ChatReport& report, const std::function<bool(const QString&)>& skip);

} // namespace kelvarin
