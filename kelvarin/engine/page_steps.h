#pragma once

#include "page_scripts.h"
#include "reply.h"
#include "status_texts.h"

#include <QString>
#include <QVector>

namespace kelvarin {

// One thing to do in the chat view. A list of steps is carried out in order, each
// starting once the one before has finished (a script once its result is back).
struct PageStep {
    enum class Kind {
        Focus,        // keys go to the chat view next (its keyboard focus is left alone)
        Script,       // run text in the page
        Enter,        // Enter key through the browser
        ShiftTab,     // Shift+Tab: the next waiting conversation
        PastePicture, // decode the JPEG at text, put it on the clipboard, Ctrl+V
        Wait,         // let ms milliseconds pass (a page timer is pending)
        Status,       // set the caption status to failStatus and stop
        Require,      // run text, which returns true or false; false: status failStatus, stop
        Click,        // run text, which returns {x, y} or {blocked}; a real click there, or
                      // status failStatus with the reason, stop
        CtrlEnter,    // Ctrl+Enter through the browser
        AwaitTrue,    // run text every 100 ms until it returns true, at most ms; else status
                      // failStatus, stop
        OfferFile,    // the file at text answers the page's next file choice
        ArrowDown,    // the Down key through the browser
        AwaitReady,   // as AwaitTrue, before anything is sent: the page is ready to take it
    };
    Kind kind;
    QString text;
    int ms = 0;
    StatusLine failStatus;

    bool operator==(const PageStep& o) const {
        return kind == o.kind && text == o.text && ms == o.ms && failStatus == o.failStatus;
    }
};
using PageSteps = QVector<PageStep>;

// What a reply needs besides the reply itself.
struct ReplyContext {
    qint32 pageDelayMs = 350; // how long page timers wait before they click
    qint32 waitingCount = 0;  // conversations waiting; 2 or more: move on afterwards
    qint32 transferAgent = 1; // transfer target, counted from 1
    QString pictureDirectory; // folder of the rule pictures
    ClassicParts parts;       // where the page keeps what the steps touch
};

// The longest a wait step may hold the poll back.
constexpr qint32 kLongestWaitMs = 60000;
// The extra time a step waits beyond a page timer's delay before it runs.
constexpr int kPageTimerMarginMs = 150;
// The longest a page timer may be asked to wait: the step that waits for it, margin
// included, stays within kLongestWaitMs.
constexpr qint32 kLongestPageDelayMs = kLongestWaitMs - kPageTimerMarginMs;

// The steps that carry out a reply.
PageSteps replySteps(const Reply& reply, const ReplyContext& context);
// Focus and Shift+Tab.
PageSteps nextConversationSteps();
// Focus and the recommended-reply button.
PageSteps pressRecommended(const ClassicParts& parts = ClassicParts());

} // namespace kelvarin
