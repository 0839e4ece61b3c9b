#pragma once

#include "rule_dictionary.h"

#include <QString>
#include <QStringList>

namespace kelvarin {

// The words a rule's fields are written with.
inline const QString kNone = QStringLiteral("无");
inline const QString kKindPicture = QStringLiteral("图片");
inline const QString kKindEmoji = QStringLiteral("表情");
inline const QString kActionMark = QStringLiteral("收藏");
inline const QString kActionTransfer = QStringLiteral("转移");
inline const QString kTypeExact = QStringLiteral("精准");

// What one reply carries out on the chat page.
struct Reply {
    enum class Action {
        None,     // only the reply itself
        Mark,     // mark the conversation, then send text
        Transfer, // send text, then hand the conversation to another agent
        Unknown,  // an action word the page actions do not know: nothing is carried out
    };
    enum class Kind { Text, Picture, Sticker };

    Action action = Action::None;
    Kind kind = Kind::Text;
    // The reply text as stored (line breaks as backslash and "n"). With an action it is what
    // is typed whatever the kind.
    QString text;
    QString picture;    // a file name in the pictures folder (Kind::Picture)
    QString sticker;    // the big emoji's number as stored (Kind::Sticker); may be no number
    QString actionWord; // the stored action, kept for Action::Unknown

    static Reply ofText(const QString& text);
    // The reply of a matched rule: its big emoji, else its picture, else its text; a rule
    // with an action always carries its reply text.
    static Reply ofRule(const RuleFields& rule);

    // The text this reply puts in the reply box, line breaks as stored: empty for a picture
    // or a sticker without action; "[微笑]" for an action with no text.
    QString boxText() const;
    bool sendsNothing() const { return action == Action::Unknown; }

    bool operator==(const Reply& o) const {
        return action == o.action && kind == o.kind && text == o.text && picture == o.picture &&
               sticker == o.sticker && actionWord == o.actionWord;
    }
    bool operator!=(const Reply& o) const { return !(*this == o); }
};

// A default-reply text as a reply; with "#" one alternative is drawn at random.
Reply defaultReply(const QString& message);
// The texts a default reply may send: its "#"-separated alternatives, empty ones kept.
QStringList defaultReplyAlternatives(const QString& message);

// A stored reply text as the reply box receives it: the two characters backslash and "n"
// (how rules keep line breaks) become a line break.
QString withLineBreaks(const QString& storedText);

} // namespace kelvarin
