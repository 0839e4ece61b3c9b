/*
 * Converts the loosely typed value a page script returns into a ChatReport, field by field, so
 * that later code works with checked types. A missing or mistyped value generally becomes an empty
 * text, zero or -1 instead of an error. A recognised marker takes precedence over a message, and
 * the remaining fields are filled in either case. The helpers at the end give the report's message
 * as text and bring numbers into the 32-bit range.
 */
#include "chat_report.h"

#include <QVariantMap>
#include <cmath>
#include <limits>

namespace kelvarin {

namespace {

struct Named {
    const char* name;
    int value;
};

// These names are the script's side of the contract; one that is not listed here is treated as no
// marker.
const Named kMarkers[] = {
    {"nobodyWaiting", int(PageMarker::NobodyWaiting)},
    {"offline", int(PageMarker::Offline)},
    {"loginExpired", int(PageMarker::LoginExpired)},
    {"loggedOut", int(PageMarker::LoggedOut)},
    {"takenOver", int(PageMarker::TakenOver)},
    {"pageChanged", int(PageMarker::PageChanged)},
    {"nothingOpen", int(PageMarker::NothingOpen)},
    {"covered", int(PageMarker::Covered)},
};

const Named kKinds[] = {
    {"text", int(MessageKind::Text)},
    {"merchant", int(MessageKind::Merchant)},
    {"card", int(MessageKind::Card)},
    {"sticker", int(MessageKind::Sticker)},
    {"goodsCard", int(MessageKind::GoodsCard)},
    {"system", int(MessageKind::SystemNotice)},
    {"addressChange", int(MessageKind::AddressChange)},
    {"unknown", int(MessageKind::Unknown)},
};

// -1 means no match and callers test for >= 0, so the values in a table must not be negative.
template <std::size_t N> int valueOf(const Named (&table)[N], const QVariant& name) {
    if (name.typeId() != QMetaType::QString)
        return -1;
    const QString text = name.toString();
    for (const Named& row : table)
        if (text == QLatin1String(row.name))
            return row.value;
    return -1;
}

// Only texts are taken: whatever else a value holds reads as empty.
QString textOf(const QVariantMap& map, const char* key) {
    const QVariant v = map.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

// Infinity and NaN read as 0, like a value that is no number.
double numberOf(const QVariantMap& map, const char* key) {
    bool ok = false;
    const double v = map.value(QLatin1String(key)).toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

PageShape shapeOf(const QString& name) {
    if (name == QLatin1String("today"))
        return PageShape::Today;
    if (name == QLatin1String("classic"))
        return PageShape::Classic;
    return PageShape::Unknown;
}

// The most rows of one kind a report takes from the page: enough for a busy day's list.
constexpr qsizetype kMaxListedRows = 500;

} // namespace

ChatReport ChatReport::fromScriptResult(const QVariant& result) {
    ChatReport report;
    const QVariantMap map = result.toMap();
    const QVariantMap message = map.value(QStringLiteral("message")).toMap();
    const int marker = valueOf(kMarkers, map.value(QStringLiteral("marker")));
    const int kind = valueOf(kKinds, message.value(QStringLiteral("kind")));
    // With neither a known marker nor a known kind, both fields keep their defaults and the report
    // carries no message.
    if (marker >= 0) {
        report.marker = PageMarker(marker);
    } else if (kind >= 0) {
        BuyerMessage m;
        m.kind = MessageKind(kind);
        m.rowClass = textOf(message, "rowClass");
        // For other kinds the text stays empty and messageText() shows the kind's word in its
        // place. Punctuation is stripped only when the page asks for it.
        if (m.kind == MessageKind::Text) {
            m.text = textOf(message, "text");
            if (message.value(QStringLiteral("strip")).toBool())
                m.text = stripBuyerText(m.text);
        }
        m.nickname = textOf(message, "nickname");
        m.replyBox = textOf(message, "replyBox");
        m.waiting = numberOf(message, "waiting");
        m.recommendedShown = message.value(QStringLiteral("recommended")).toBool();
        m.countdownSeconds = reportInteger(numberOf(message, "countdownSeconds"));
        report.message = m;
    }
    report.shape = shapeOf(textOf(map, "shape"));
    report.uid = textOf(map, "uid");
    report.messageId = textOf(map, "messageId");
    report.missingRoles = map.value(QStringLiteral("missing")).toStringList();
    const QVariantMap goods = map.value(QStringLiteral("goods")).toMap();
    // Page texts are cut to fixed lengths here and below, which bounds what the report carries
    // however long the page's own text is.
    report.goodsId = textOf(goods, "id").trimmed().left(64);
    report.goodsName = textOf(goods, "name").trimmed().left(200);
    report.shopName = textOf(map, "shopName").simplified().left(100);
    const QVariantList recent = map.value(QStringLiteral("recent")).toList();
    // Keeps the newest turns, as the AI prompt does: of 10 turns the loop starts at 4. The signed
    // type matters, since a shorter list makes the difference negative before qMax lifts it to 0.
    for (qsizetype i = qMax<qsizetype>(0, recent.size() - AiExchange::kRecentTurns);
         i < recent.size(); ++i) {
        const QVariantMap turn = recent[i].toMap();
        report.recentTurns.append({turn.value(QStringLiteral("buyer")) == QVariant(true),
                                   textOf(turn, "text").left(500)});
    }
    for (const QVariant& row : map.value(QStringLiteral("waitingRows")).toList()) {
        // An absent seconds or overMinutes reads as -1, which keeps it apart from a real 0.
        const QVariantMap r = row.toMap();
        report.waitingRows.append({textOf(r, "uid"), r.value(QStringLiteral("group")).toInt(),
                                   r.value(QStringLiteral("seconds"), -1).toInt(),
                                   r.value(QStringLiteral("overMinutes"), -1).toInt(),
                                   textOf(r, "preview")});
        report.waitingRows.last().nickname = textOf(r, "nickname");
        report.waitingRows.last().again = r.value(QStringLiteral("again")) == QVariant(true);
    }
    // The flag separates a page that listed no rows from one that did not report the list; both
    // give an empty answeredRows. merchantRowsListed works the same way.
    report.answeredRowsListed = map.contains(QStringLiteral("answeredRows"));
    const QVariantList answered = map.value(QStringLiteral("answeredRows")).toList();
    for (qsizetype i = 0; i < qMin<qsizetype>(answered.size(), kMaxListedRows); ++i) {
        const QVariantMap r = answered[i].toMap();
        // The three -1 values fill the places that waiting rows use for group, seconds and
        // overMinutes.
        WaitingRow row(textOf(r, "uid"), -1, -1, -1, textOf(r, "preview"));
        row.nickname = textOf(r, "nickname");
        report.answeredRows.append(row);
    }
    const QVariantList own = map.value(QStringLiteral("ownRows")).toList();
    // Unlike the answered rows, which keep the first 500, this keeps the last: of 620 rows it
    // starts at 120.
    for (qsizetype i = qMax<qsizetype>(0, own.size() - kMaxListedRows); i < own.size(); ++i) {
        const QVariantMap r = own[i].toMap();
        // A row is of use only with both the buyer and the message id, so one lacking either is
        // dropped.
        if (!textOf(r, "uid").isEmpty() && !textOf(r, "id").isEmpty())
            report.ownRows.append({textOf(r, "uid"), textOf(r, "id")});
    }
    report.merchantRowsListed = map.contains(QStringLiteral("merchantRows"));
    for (const QVariant& row : map.value(QStringLiteral("merchantRows")).toList()) {
        const QVariantMap r = row.toMap();
        report.merchantRows.append({textOf(r, "id"), textOf(r, "text")});
    }
    return report;
}

// There is no default case, so a compiler can warn when a new kind is not handled. The return
// after the switch covers values outside the enum.
QString kindWord(MessageKind kind) {
    switch (kind) {
    case MessageKind::Text:
        return QString();
    case MessageKind::Merchant:
        return QStringLiteral("[客服]");
    case MessageKind::Card:
        return QStringLiteral("[左卡]");
    case MessageKind::Sticker:
        return QStringLiteral("[表情]");
    case MessageKind::GoodsCard:
        return QStringLiteral("[中卡]");
    case MessageKind::SystemNotice:
        return QStringLiteral("[系统]");
    case MessageKind::AddressChange:
        return QStringLiteral("[修址]");
    case MessageKind::Unknown:
        return QStringLiteral("[未知]");
    }
    return QString();
}

QString ChatReport::messageText() const {
    if (!message)
        return QString();
    return message->kind == MessageKind::Text ? message->text : kindWord(message->kind);
}

qint32 ChatReport::waitingCount() const {
    return message ? reportInteger(message->waiting) : 0;
}

// Removes spaces and the listed punctuation anywhere in the text, not just at the ends: "Hi, 5-7
// days!" becomes "Hi57days". The ASCII full stop is not in the list, so "3.5" keeps its point.
QString stripBuyerText(const QString& text) {
    static const QString kStripped =
        QStringLiteral(" !\"#$%&()*+,-/:;<=>?@[\\]^_`{|}~") + QString::fromUtf16(u"、。！，？");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text)
        if (!kStripped.contains(c))
            out += c;
    return out;
}

// Drops the fraction towards zero, so -2.7 gives -2. The limits are tested before the cast because
// converting an out-of-range double to an integer is undefined in C++; 3000000000 gives
// 2147483647.
qint32 reportInteger(double value) {
    if (!std::isfinite(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole >= std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (whole <= std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(whole);
}

} // namespace kelvarin
