/*
 * Splits a text at each "###" and hands the pieces out by position, and joins typed values again
 * in the same order. Parsing never rejects a text: missing pieces read as empty strings and
 * surplus ones are dropped. Reading and writing choose the payload's field by the same test, so
 * the two directions have to change together.
 */
#pragma once

// Test tables write a reply as "action###kind###payload" and a rule's five fields as
// "type###reply###picture###emoji###action", the notation the library has always used for
// them; these turn such texts into the typed values and back.

#include "reply.h"
#include "rule_dictionary.h"

#include <QStringList>

namespace kelvarin::test {

inline QStringList splitNotation(const QString& text) {
    return text.split(QStringLiteral("###"), Qt::KeepEmptyParts);
}

// An unrecognised action or kind is accepted: "x###y###z", with neither word known, gives
// Action::Unknown, actionWord "x", Kind::Text and text "z".
inline Reply replyFrom(const QString& token) {
    const QStringList p = splitNotation(token);
    auto at = [&](int i) { return i < p.size() ? p.at(i) : QString(); };
    Reply r;
    const QString action = at(0);
    r.action = action == kNone             ? Reply::Action::None
               : action == kActionMark     ? Reply::Action::Mark
               : action == kActionTransfer ? Reply::Action::Transfer
                                           : Reply::Action::Unknown;
    // Keeps the word even when it maps to Unknown, so tokenOf can write it back.
    r.actionWord = action == kNone ? QString() : action;
    r.kind = at(1) == kKindPicture ? Reply::Kind::Picture
             : at(1) == kKindEmoji ? Reply::Kind::Sticker
                                   : Reply::Kind::Text;
    // With any action the payload goes to text whatever the kind; only without one does the kind
    // pick the field.
    if (r.action != Reply::Action::None)
        r.text = at(2);
    else if (r.kind == Reply::Kind::Picture)
        r.picture = at(2);
    else if (r.kind == Reply::Kind::Sticker)
        r.sticker = at(2);
    else
        r.text = at(2);
    return r;
}

// An unrecognised kind comes back as kNone, because replyFrom has already turned it into Text.
inline QString tokenOf(const Reply& r) {
    const QString action = r.action == Reply::Action::None ? kNone : r.actionWord;
    const QString kind = r.kind == Reply::Kind::Picture   ? kKindPicture
                         : r.kind == Reply::Kind::Sticker ? kKindEmoji
                                                          : kNone;
    const QString payload = r.action != Reply::Action::None  ? r.text
                            : r.kind == Reply::Kind::Picture ? r.picture
                            : r.kind == Reply::Kind::Sticker ? r.sticker
                                                             : r.text;
    return action + "###" + kind + "###" + payload;
}

// No reply gives an empty string, while even a blank Reply gives at least the two separators.
inline QString tokenOf(const std::optional<Reply>& r) {
    return r ? tokenOf(*r) : QString();
}

inline QString valueOf(const RuleFields& f) {
    return QStringList{f.matchType, f.replyText, f.pictureFile, f.emojiIndex, f.action}.join(
        QStringLiteral("###"));
}

// Fills RuleFields by position, so its order must stay the one valueOf joins in.
inline RuleFields fieldsFrom(const QString& value) {
    const QStringList p = splitNotation(value);
    auto at = [&](int i) { return i < p.size() ? p.at(i) : QString(); };
    return RuleFields{at(0), at(1), at(2), at(3), at(4)};
}

} // namespace kelvarin::test
