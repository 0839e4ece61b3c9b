#include "reply_preview.h"

#include "chat_report.h"
#include "reply_token.h"
#include "today_steps.h"

#include <QVariantMap>
#include <limits>

namespace kelvarin {

namespace {

// A buyer's new message in the open conversation, as the probe reports it: the buyer's own
// words (stripped when read), nothing in the reply box, no recommended reply, and time
// enough left that no stop mode is overruled.
ChatReport reportOfSentence(const QString& sentence) {
    const QString countdown =
        QString::number(std::numeric_limits<qint32>::max()) + QStringLiteral("秒后超时");
    const QVariantList fields{QStringLiteral("[有信]"),
                              QStringLiteral("buyer-item"),
                              sentence,
                              QString(),
                              QString(),
                              QStringLiteral("1"),
                              QStringLiteral("1"),
                              QStringLiteral("0"),
                              countdown};
    return ChatReport::fromScriptResult(
        QVariantMap{{QStringLiteral("fields"), fields}, {QStringLiteral("strip"), true}});
}

} // namespace

ReplyOutput replyOutputOf(const QString& tokenText) {
    const ReplyToken token = ReplyToken::parse(tokenText);
    ReplyOutput out;
    if (token.action == kNone && token.kind == kKindPicture) {
        out.kind = ReplyOutput::Kind::Picture;
        out.pictureFile = token.payload;
    } else if (token.action == kNone && token.kind == kKindEmoji) {
        out.kind = ReplyOutput::Kind::Emoji;
        out.emojiIndex = token.payload;
    } else if (token.action == kNone || token.action == kActionMark ||
               token.action == kActionTransfer) {
        out.kind = ReplyOutput::Kind::Text;
        out.action = token.action == kNone ? QString() : token.action;
        out.texts = QStringList{withLineBreaks(replyTextOf(tokenText))};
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
    preview.output = replyOutputOf(preview.decision.token);
    // The decision drew one alternative of the default reply; any of them may go out.
    if (preview.decision.basis == DispatchDecision::Basis::DefaultReply) {
        preview.output.texts.clear();
        for (const QString& text : defaultReplyAlternatives(defaultReplyInForce))
            preview.output.texts << withLineBreaks(text);
    }
    return preview;
}

void putUnsavedRule(RuleDictionary& edited, const RuleDictionary& library, Rule rule,
                    const std::optional<QString>& previousKeywords) {
    edited.replaceAll(library.snapshot());
    if (!previousKeywords)
        rule.id = std::numeric_limits<qint64>::max();
    putSavedRule(edited, rule, previousKeywords);
}

} // namespace kelvarin
