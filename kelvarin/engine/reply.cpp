/*
 * Turns a matched rule or a default-reply message into a Reply, and tells which text that reply
 * types. The rule's fields settle kind and action first, and these decide whether the text, the
 * picture or the sticker is filled. Line breaks stay in their stored form throughout;
 * withLineBreaks converts them as a separate step.
 */
#include "reply.h"

#include "text_split.h"

#include <QDateTime>
#include <QRandomGenerator>

namespace kelvarin {

Reply Reply::ofText(const QString& text) {
    Reply r;
    r.text = text;
    return r;
}

Reply Reply::ofRule(const RuleFields& rule) {
    Reply r;
    // The emoji wins when a rule has both. The kind is set even if an action then sends text,
    // because boxText looks at the action first.
    r.kind = !rule.emojiIndex.isEmpty()    ? Kind::Sticker
             : !rule.pictureFile.isEmpty() ? Kind::Picture
                                           : Kind::Text;
    if (!rule.action.isEmpty()) {
        r.action = rule.action == kActionMark       ? Action::Mark
                   : rule.action == kActionTransfer ? Action::Transfer
                   : rule.action == kNone           ? Action::None
                                                    : Action::Unknown;
        r.actionWord = rule.action;
        // An action sends its text whatever else the rule holds ("无" as action: the payload
        // is read as the kind says, from the reply text).
        if (r.action != Action::None) {
            r.text = rule.replyText;
            return r;
        }
        // The rule's emoji or picture field only picked the kind here: with emojiIndex "3" and
        // reply text "7", the sticker is "7".
        switch (r.kind) {
        case Kind::Sticker:
            r.sticker = rule.replyText;
            break;
        case Kind::Picture:
            r.picture = rule.replyText;
            break;
        case Kind::Text:
            r.text = rule.replyText;
            break;
        }
        return r;
    }
    r.sticker = r.kind == Kind::Sticker ? rule.emojiIndex : QString();
    r.picture = r.kind == Kind::Picture ? rule.pictureFile : QString();
    r.text = r.kind == Kind::Text ? rule.replyText : QString();
    return r;
}

QString Reply::boxText() const {
    switch (action) {
    case Action::None:
        return kind == Kind::Text ? text : QString();
    case Action::Mark:
    case Action::Transfer:
        return text.isEmpty() ? QStringLiteral("[微笑]") : text;
    case Action::Unknown:
        break;
    }
    return QString();
}

QStringList defaultReplyAlternatives(const QString& message) {
    return message.contains('#') ? splitKeepEmpty(message, "#") : QStringList{message};
}

QString withLineBreaks(const QString& storedText) {
    return QString(storedText).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

Reply defaultReply(const QString& message) {
    const QStringList parts = defaultReplyAlternatives(message);
    if (parts.size() == 1)
        return Reply::ofText(parts.first());
    // Seeded from the clock on every call.
    QRandomGenerator rng(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch() ^
                                              QRandomGenerator::system()->generate()));
    // The upper bound is excluded, so the index stays within the list. "a##b" has three
    // alternatives, one of them empty, so an empty reply can be drawn.
    return Reply::ofText(
        parts.at(static_cast<int>(rng.bounded(static_cast<quint32>(parts.size())))));
}

} // namespace kelvarin
