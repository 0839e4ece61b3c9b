/*
 * Plans a reply as an ordered list of steps and carries none of them out. replySteps picks the
 * steps for the reply's action and kind, then adds the move to the next conversation when more
 * than one is waiting. A bad sticker index or agent number replaces the whole plan with one status
 * step. The order matters: scripts prepare the page, key presses act on it, and a wait covers page
 * timers.
 */
#include "page_steps.h"

#include "page_scripts.h"
#include "reply.h"
#include "status_texts.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace kelvarin {

namespace {

using Kind = PageStep::Kind;

PageStep step(Kind kind, const QString& text = QString(), int ms = 0) {
    return {kind, text, ms, StatusLine()};
}

// A reply that cannot be carried out: a single step that says why.
PageStep refusal(const StatusLine& why) {
    return {Kind::Status, QString(), 0, why};
}

// The script must leave the reply box focused, because the two Enter presses carry no target of
// their own.
void sendText(PageSteps& steps, const QString& script) {
    steps << step(Kind::Script, script) << step(Kind::Enter) << step(Kind::Enter);
}

// Blanks around the number are allowed: " 7 " gives 7, while "7a" or an empty text returns false.
bool wholeNumber(const QString& text, qint32* value) {
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

} // namespace

PageSteps replySteps(const Reply& reply, const ReplyContext& context) {
    const qint32 delay = std::clamp(context.pageDelayMs, 0, kLongestPageDelayMs);
    // A page timer that clicks after the delay must fire before the view moves on.
    int pendingPageTimer = 0;
    PageSteps steps;

    if (reply.action == Reply::Action::None) {
        if (reply.kind == Reply::Kind::Picture) {
            const QString path = QDir(context.pictureDirectory).filePath(reply.picture);
            // A picture that fails either test adds no steps of its own, yet the move to the next
            // conversation can still follow.
            if (reply.picture.contains(QStringLiteral("jpg")) && QFileInfo(path).isFile()) {
                steps << step(Kind::PastePicture, path)
                      << step(Kind::Script, scripts::confirmPicture(delay, context.parts));
                pendingPageTimer = delay;
            }
        } else if (reply.kind == Reply::Kind::Sticker) {
            qint32 index = 0;
            if (!wholeNumber(reply.sticker, &index))
                return {refusal(status::kEmojiIndexInvalid + reply.sticker)};
            steps << step(Kind::Script, scripts::bigEmoji(index, context.parts));
        } else {
            sendText(steps, scripts::fillReplyBox(reply.text, context.parts));
        }
    } else if (reply.action == Reply::Action::Mark) {
        sendText(steps, scripts::markAndFillReplyBox(reply.boxText(), context.parts));
    } else if (reply.action == Reply::Action::Transfer) {
        const qint32 n = context.transferAgent;
        if (n < 1)
            return {refusal(status::kTransferTargetInvalid + QString::number(n))};
        // The text is sent first, while the conversation is still open here; the transfer script
        // comes after it.
        sendText(steps, scripts::fillReplyBox(reply.boxText(), context.parts));
        steps << step(Kind::Script, scripts::transfer(n, delay, context.parts));
        pendingPageTimer = delay;
    }

    if (context.waitingCount > 1) {
        if (pendingPageTimer > 0)
            steps << step(Kind::Wait, QString(), pendingPageTimer + kPageTimerMarginMs);
        steps << nextConversationSteps();
    }
    return steps;
}

PageSteps nextConversationSteps() {
    return {step(Kind::Focus), step(Kind::ShiftTab)};
}

PageSteps pressRecommended(const ClassicParts& parts) {
    return {step(Kind::Focus), step(Kind::Script, scripts::pressRecommended(parts))};
}

} // namespace kelvarin
