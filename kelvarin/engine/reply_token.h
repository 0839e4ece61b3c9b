#pragma once

#include "rule_dictionary.h"

#include <QString>
#include <QStringList>

namespace kelvarin {

// "action###kind###payload": what the reply actions carry out.
struct ReplyToken {
    QString action;
    QString kind;
    QString payload;

    // Reads the first three "###" fields; missing ones are empty, further ones ignored.
    static ReplyToken parse(const QString& token);
};

inline const QString kNone = QStringLiteral("无");
inline const QString kKindPicture = QStringLiteral("图片");
inline const QString kKindEmoji = QStringLiteral("表情");
inline const QString kActionMark = QStringLiteral("收藏");
inline const QString kActionTransfer = QStringLiteral("转移");
inline const QString kTypeExact = QStringLiteral("精准");

// The token a matched rule answers with: its big emoji, else its picture, else its text;
// a rule with an action always carries its reply text.
QString tokenForRule(const RuleFields& rule);

// A default-reply text as a token; with "#" one alternative is drawn at random.
QString defaultReplyToken(const QString& message);
// The texts a default reply may send: its "#"-separated alternatives, empty ones kept.
QStringList defaultReplyAlternatives(const QString& message);

// A stored reply text as the reply box receives it: the two characters backslash and "n"
// (how rules keep line breaks) become a line break.
QString withLineBreaks(const QString& storedText);

} // namespace kelvarin
