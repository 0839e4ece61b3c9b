#pragma once

// Test tables write a probe report as its fields joined by "<br>", as the page once showed
// them: one marker ("[无人]", "[无信]", ...) or "[有信]", the newest row's class, the buyer's
// words or the kind of row in brackets, nickname, reply box, waiting count, 1, the
// recommended-reply flag and "N秒后超时". These turn such a text into the typed report the
// probe's result becomes, and a report back into that text.

#include "chat_report.h"

#include <QStringList>
#include <limits>

namespace kelvarin::test {

struct MarkerWord {
    const char16_t* word;
    PageMarker marker;
};

inline const MarkerWord kMarkerWords[] = {
    {u"[无人]", PageMarker::NobodyWaiting}, {u"[掉线]", PageMarker::Offline},
    {u"[过期]", PageMarker::LoginExpired},  {u"[未登录]", PageMarker::LoggedOut},
    {u"[别处登录]", PageMarker::TakenOver}, {u"[页面异常]", PageMarker::PageChanged},
    {u"[弹窗]", PageMarker::Covered},       {u"[无信]", PageMarker::NothingOpen},
};

inline MessageKind kindOfWord(const QString& text) {
    static const MessageKind kinds[] = {MessageKind::Merchant,     MessageKind::Card,
                                        MessageKind::Sticker,      MessageKind::GoodsCard,
                                        MessageKind::SystemNotice, MessageKind::AddressChange,
                                        MessageKind::Unknown};
    for (MessageKind kind : kinds)
        if (text == kindWord(kind))
            return kind;
    return MessageKind::Text;
}

// The digits of a countdown text read as one number, saturated.
inline qint32 countdownDigits(const QString& text) {
    qint64 value = 0;
    for (const QChar ch : text)
        if (ch >= u'0' && ch <= u'9')
            value = std::min<qint64>(std::numeric_limits<qint32>::max(),
                                     value * 10 + (ch.unicode() - u'0'));
    return qint32(value);
}

inline ChatReport reportFrom(const QString& text) {
    ChatReport report;
    if (text.isEmpty())
        return report;
    const QStringList fields = text.split(QStringLiteral("<br>"), Qt::KeepEmptyParts);
    if (fields.size() == 1) {
        for (const MarkerWord& m : kMarkerWords)
            if (fields.first() == QString::fromUtf16(m.word))
                report.marker = m.marker;
        return report;
    }
    if (fields.size() != 9)
        return report; // what the probe's result could never hold is no report
    BuyerMessage message;
    message.rowClass = fields[1];
    message.kind = kindOfWord(fields[2]);
    if (message.kind == MessageKind::Text)
        message.text = fields[2];
    message.nickname = fields[3];
    message.replyBox = fields[4];
    bool ok = false;
    const double waiting = fields[5].trimmed().toDouble(&ok);
    message.waiting = ok ? waiting : 0;
    message.recommendedShown =
        fields[7].trimmed().toDouble() >= 1 && fields[7].trimmed().toDouble() < 2;
    message.countdownSeconds = countdownDigits(fields[8]);
    report.message = message;
    return report;
}

inline QString reportText(const ChatReport& report) {
    if (!report.message) {
        for (const MarkerWord& m : kMarkerWords)
            if (report.marker == m.marker)
                return QString::fromUtf16(m.word);
        return QString();
    }
    const BuyerMessage& m = *report.message;
    return QStringList{QStringLiteral("[有信]"),
                       m.rowClass,
                       report.messageText(),
                       m.nickname,
                       m.replyBox,
                       QString::number(m.waiting),
                       QStringLiteral("1"),
                       m.recommendedShown ? QStringLiteral("1") : QStringLiteral("0"),
                       QString::number(m.countdownSeconds) + QStringLiteral("秒后超时")}
        .join(QStringLiteral("<br>"));
}

} // namespace kelvarin::test
