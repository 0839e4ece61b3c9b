/*
 * Packs a rule or a default reply into one "###"-separated string and splits such a string again.
 * The writers put kNone where there is no action or kind, so the payload stays the third field
 * that parse() reads.
 */
#include "reply_token.h"

#include "text_split.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace kelvarin {

ReplyToken ReplyToken::parse(const QString& token) {
    const QStringList parts = splitKeepEmpty(token, "###");
    auto at = [&](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    return ReplyToken{at(0), at(1), at(2)};
}

QString tokenForRule(const RuleFields& rule) {
    const QString kind = !rule.emojiIndex.isEmpty()    ? kKindEmoji
                         : !rule.pictureFile.isEmpty() ? kKindPicture
                                                       : kNone;
    // The kind is kept although the payload is the text: action "收藏", an emoji index and text "好的"
    // give "收藏###表情###好的".
    if (!rule.action.isEmpty())
        return rule.action + "###" + kind + "###" + rule.replyText;
    const QString payload = kind == kKindEmoji     ? rule.emojiIndex
                            : kind == kKindPicture ? rule.pictureFile
                                                   : rule.replyText;
    return kNone + "###" + kind + "###" + payload;
}

QStringList defaultReplyAlternatives(const QString& message) {
    return message.contains('#') ? splitKeepEmpty(message, "#") : QStringList{message};
}

QString withLineBreaks(const QString& storedText) {
    return QString(storedText).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

QString defaultReplyToken(const QString& message) {
    const QString prefix = kNone + "###" + kNone + "###";
    const QStringList parts = defaultReplyAlternatives(message);
    if (parts.size() == 1)
        return prefix + parts.first();
    // Seeded from the clock on every call.
    QRandomGenerator rng(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch() ^
                                              QRandomGenerator::system()->generate()));
    // bounded() excludes its argument, so three alternatives draw an index from 0 to 2. An empty
    // alternative can be drawn too.
    return prefix + parts.at(static_cast<int>(rng.bounded(static_cast<quint32>(parts.size()))));
}

} // namespace kelvarin
