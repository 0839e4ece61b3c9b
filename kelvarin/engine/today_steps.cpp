#include "today_steps.h"

#include "page_role_names.h"
#include "page_scripts.h"
#include "reply.h"
#include "status_texts.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace kelvarin {

namespace {

using Kind = PageStep::Kind;

constexpr int kDeliveryTimeoutMs = 5000;
// How long the reply box may stay busy (the page's own sending state, disabled) before the
// reply is given up, and how long a sent reply may stay in the box before it counts as not
// taken.
constexpr int kBoxReadyTimeoutMs = 4000;
constexpr int kTakenTimeoutMs = 2500;

PageStep step(Kind kind, const QString& text = QString(), int ms = 0,
              const StatusLine& failStatus = StatusLine()) {
    return {kind, text, ms, failStatus};
}

// A reply that cannot be carried out: a single step that says why.
PageStep refusal(const StatusLine& why) {
    return {Kind::Status, QString(), 0, why};
}

// A reply text as a JavaScript string: stored line breaks become line breaks.
QString literal(const QString& text) {
    return QStringLiteral("\"") + scripts::quotedBody(text) + QStringLiteral("\"");
}

QString point(const char* role, qint64 index = 0) {
    return QStringLiteral("return kelvarinActions.point(\"%1\", %2);")
        .arg(QLatin1String(role))
        .arg(index);
}

// A page action that always succeeds, run where the page actions live (our own script world).
// what says in the merchant's words what it does, should the page not answer.
PageStep act(const QString& call, const QString& what) {
    return step(Kind::Require,
                QStringLiteral("return kelvarinActions.") + call + QStringLiteral(";"), 0,
                status::kCannotAct + what);
}

// A click on a part of the page; the executor adds why it could not be made.
PageStep click(const char* role, qint64 index = 0) {
    return step(Kind::Click, point(role, index), 0,
                status::kCannotAct + pageRoleName(QLatin1String(role)));
}

// The merchant is writing in the reply box (a draft of theirs, or typing in the last 10 s):
// the box is not touched, and that buyer is theirs.
PageStep boxFree(const QString& ours) {
    return step(Kind::Require,
                QStringLiteral("return kelvarinActions.boxFree(%1);").arg(literal(ours)), 0,
                status::kMerchantWriting);
}

// The merchant typed in the open conversation in the last 10 s: no switch away from it.
PageStep merchantQuiet() {
    return step(Kind::Require, QStringLiteral("return kelvarinActions.merchantQuiet();"), 0,
                status::kMerchantWriting);
}

// Fills the box with text (unless the merchant is writing there), sends it once, waits to
// see it.
void sendText(PageSteps& steps, const QString& text, SendKey key) {
    // A material panel or a popup left open would swallow the send.
    steps << step(Kind::Click, QStringLiteral("return kelvarinActions.popupClosePoint();"), 0,
                  status::kCannotAct + pageRoleName(QStringLiteral("popupClose")))
          // Only a box that takes text: enabled, writable, the page not busy sending.
          << step(Kind::AwaitReady, QStringLiteral("return kelvarinActions.boxReady();"),
                  kBoxReadyTimeoutMs, status::kBoxNotReady)
          << boxFree(text)
          << step(Kind::Require,
                  QStringLiteral("return kelvarinActions.fill(%1);").arg(literal(text)), 0,
                  status::kCannotAct + pageRoleName(QStringLiteral("replyBox")));
    switch (key) {
    case SendKey::Enter:
        steps << act(QStringLiteral("ownKeys()"), QStringLiteral("准备发送")) << step(Kind::Focus)
              << step(Kind::Enter);
        break;
    case SendKey::CtrlEnter:
        steps << act(QStringLiteral("ownKeys()"), QStringLiteral("准备发送")) << step(Kind::Focus)
              << step(Kind::CtrlEnter);
        break;
    case SendKey::Button:
        steps << click("sendButton");
        break;
    }
    // The box still holding the reply, and no new row: the key never reached it.
    steps << step(Kind::AwaitTrue,
                  QStringLiteral("return kelvarinActions.taken(%1);").arg(literal(text)),
                  kTakenTimeoutMs, status::kNotTaken + text)
          << step(Kind::AwaitTrue,
                  QStringLiteral("return kelvarinActions.delivered(%1);").arg(literal(text)),
                  kDeliveryTimeoutMs, status::kUnconfirmed + text);
}

// Something that shows no text (a picture, an emoji): a new merchant row is the sign.
void awaitNewRow(PageSteps& steps, const QString& what) {
    steps << step(Kind::AwaitTrue, QStringLiteral("return kelvarinActions.anyNewMerchantRow();"),
                  kDeliveryTimeoutMs, status::kUnconfirmed + what);
}

} // namespace

SendKey sendKeyFrom(qint32 setting) {
    return setting == 1 ? SendKey::CtrlEnter : setting == 2 ? SendKey::Button : SendKey::Enter;
}

PageSteps openConversationSteps(const QString& uid) {
    if (uid.isEmpty())
        return {};
    return {
        merchantQuiet(),
        step(
            Kind::Click,
            QStringLiteral("return kelvarinActions.rowPoint(%1);").arg(scripts::stringLiteral(uid)),
            0, status::kCannotAct + pageRoleName(QStringLiteral("conversationRow")))};
}

PageSteps restoreReplyBoxSteps() {
    return {act(QStringLiteral("restoreBox()"), QStringLiteral("放回回复框的内容"))};
}

PageSteps nextConversationByKeySteps() {
    return {merchantQuiet(), act(QStringLiteral("leaveReplyBox()"), QStringLiteral("离开回复框")),
            step(Kind::Focus), step(Kind::ArrowDown)};
}

PageSteps todayReplySteps(const Reply& reply, const TodayReplyContext& context) {
    const qint32 delay = std::clamp(context.pageDelayMs, 0, kLongestPageDelayMs);
    PageSteps steps;
    if (context.pacingMs > 0)
        steps << step(Kind::Wait, QString(), std::min(context.pacingMs, kLongestWaitMs));
    // The reply was decided for this buyer: in any other conversation it goes nowhere.
    steps << step(Kind::Require,
                  QStringLiteral("return kelvarinActions.isOpen(%1);")
                      .arg(scripts::stringLiteral(context.uid)),
                  0, status::kConversationChanged);

    if (reply.action == Reply::Action::None) {
        if (reply.kind == Reply::Kind::Picture) {
            const QString path = QDir(context.pictureDirectory).filePath(reply.picture);
            if (!QFileInfo(path).isFile())
                return {refusal(status::kPictureUnreadable + reply.picture)};
            steps << boxFree(QString())
                  << act(QStringLiteral("markRows()"), QStringLiteral("记下已有的消息"));
            if (context.pictureByFile)
                steps << step(Kind::OfferFile, path) << click("imageUpload");
            else
                steps << act(QStringLiteral("ownKeys()"), QStringLiteral("准备发送"))
                      << step(Kind::PastePicture, path) << step(Kind::Wait, QString(), delay)
                      << click("pictureConfirm");
            awaitNewRow(steps, reply.picture);
        } else if (reply.kind == Reply::Kind::Sticker) {
            bool whole = false;
            const int index = reply.sticker.trimmed().toInt(&whole);
            if (!whole || index < 0)
                return {refusal(status::kEmojiIndexInvalid + reply.sticker)};
            steps << boxFree(QString())
                  << act(QStringLiteral("markRows()"), QStringLiteral("记下已有的消息"))
                  << click("emojiButton") << step(Kind::Wait, QString(), delay)
                  << click("emojiTab", 1) << step(Kind::Wait, QString(), delay)
                  << click("emojiItem", index);
            awaitNewRow(steps, QStringLiteral("大表情"));
        } else {
            sendText(steps, reply.text, context.sendKey);
        }
    } else if (reply.action == Reply::Action::Mark) {
        steps << click("markButton");
        sendText(steps, reply.boxText(), context.sendKey);
    } else if (reply.action == Reply::Action::Transfer) {
        if (context.transferAgent < 1)
            return {
                refusal(status::kTransferTargetInvalid + QString::number(context.transferAgent))};
        sendText(steps, reply.boxText(), context.sendKey);
        // The page lists two buttons and twelve reasons per agent; counted wide, so that no
        // setting can wrap them round to another agent's.
        const qint64 agent = qint64(context.transferAgent) - 1;
        steps << click("transferButton") << step(Kind::Wait, QString(), delay)
              << click("transferAgent", 2 * agent) << step(Kind::Wait, QString(), delay)
              << click("transferReason", 12 * agent);
        return steps; // the conversation leaves the list: the next probe finds the next one
    } else {
        return {};
    }
    return steps + openConversationSteps(context.nextUid);
}

QString nextWaitingUid(const ChatReport& report, const std::function<bool(const QString&)>& skip) {
    QVector<WaitingRow> rows;
    for (const WaitingRow& r : report.waitingRows)
        if (r.uid != report.uid && !r.uid.isEmpty() && !(skip && skip(r.uid)))
            rows.append(r);
    auto rank = [](const WaitingRow& r) { return r.seconds >= 0 ? 0 : r.overMinutes >= 0 ? 1 : 2; };
    std::stable_sort(rows.begin(), rows.end(), [&](const WaitingRow& a, const WaitingRow& b) {
        if (rank(a) != rank(b))
            return rank(a) < rank(b);
        if (rank(a) == 0)
            return a.seconds < b.seconds;
        if (rank(a) == 1)
            return a.overMinutes > b.overMinutes;
        return false;
    });
    return rows.isEmpty() ? QString() : rows.first().uid;
}

} // namespace kelvarin
