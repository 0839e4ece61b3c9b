#include "reply_preview.h"

#include "chat_report.h"
#include "reply.h"
#include "today_steps.h"

#include <QVariantMap>
#include <limits>

namespace kelvarin {

namespace {

// A buyer's new message in the open conversation, as the probe reports it: the buyer's own
// words (stripped when read), nothing in the reply box, no recommended reply, and time
// enough left that no stop mode is overruled.
ChatReport reportOfSentence(const QString& sentence) {
    ChatReport report;
    BuyerMessage message;
    message.rowClass = QStringLiteral("buyer-item");
    message.text = stripBuyerText(sentence);
    message.waiting = 1;
    message.countdownSeconds = std::numeric_limits<qint32>::max();
    report.message = message;
    return report;
}

} // namespace

ReplyOutput replyOutputOf(const Reply& reply) {
    ReplyOutput out;
    const bool plain = reply.action == Reply::Action::None;
    if (plain && reply.kind == Reply::Kind::Picture) {
        out.kind = ReplyOutput::Kind::Picture;
        out.pictureFile = reply.picture;
    } else if (plain && reply.kind == Reply::Kind::Sticker) {
        out.kind = ReplyOutput::Kind::Emoji;
        out.emojiIndex = reply.sticker;
    } else if (!reply.sendsNothing()) {
        out.kind = ReplyOutput::Kind::Text;
        out.action = plain ? QString() : reply.actionWord;
        out.texts = QStringList{withLineBreaks(reply.boxText())};
    }
    return out;
}

ReplyPreview previewReply(const QString& sentence, const Settings& settings, RuleMatcher& matcher,
                          const QString& defaultReplyInForce) {
    ReplyPreview preview;
    const ChatReport report = reportOfSentence(sentence);
    preview.heard = report.messageText();
    preview.decision = decideChatReport(report, settings, matcher, defaultReplyInForce);
    if (preview.decision.action != DispatchDecision::Action::Reply)
        return preview;
    preview.output = replyOutputOf(preview.decision.reply);
    // The decision drew one alternative of the default reply; any of them may go out.
    if (preview.decision.basis == DispatchDecision::Basis::DefaultReply) {
        preview.output.texts.clear();
        for (const QString& text : defaultReplyAlternatives(defaultReplyInForce))
            preview.output.texts << withLineBreaks(text);
    }
    return preview;
}

void putUnsavedRule(RuleDictionary& edited, const RuleDictionary& library, Rule rule,
                    const std::optional<QString>& previousKeywords, const QString& previousShop) {
    edited.replaceAll(library.snapshot());
    if (!previousKeywords)
        rule.id = std::numeric_limits<qint64>::max();
    putSavedRule(edited, rule, previousKeywords, previousShop);
}

} // namespace kelvarin
