#include "chat_report.h"

#include <QVariantMap>
#include <cmath>
#include <limits>

namespace kelvarin {

ChatReport ChatReport::fromScriptResult(const QVariant& result) {
    ChatReport report;
    const QVariantMap map = result.toMap();
    // Only texts are taken: whatever else a field holds reads as empty.
    const QVariantList fields = map.value(QStringLiteral("fields")).toList();
    for (const QVariant& field : fields.mid(0, kFieldCount))
        report.fields << (field.typeId() == QMetaType::QString ? field.toString() : QString());
    if (report.fields.size() != 1 && report.fields.size() != kFieldCount)
        report.fields.clear();
    if (report.isMessageReport() && map.value(QStringLiteral("strip")).toBool())
        report.fields[2] = stripBuyerText(report.fields[2]);
    report.shape = map.value(QStringLiteral("shape")).toString();
    report.uid = map.value(QStringLiteral("uid")).toString();
    report.messageId = map.value(QStringLiteral("messageId")).toString();
    report.missingRoles = map.value(QStringLiteral("missing")).toStringList();
    for (const QVariant& row : map.value(QStringLiteral("waitingRows")).toList()) {
        const QVariantMap r = row.toMap();
        report.waitingRows.append({r.value(QStringLiteral("uid")).toString(),
                                   r.value(QStringLiteral("group")).toInt(),
                                   r.value(QStringLiteral("seconds"), -1).toInt(),
                                   r.value(QStringLiteral("overMinutes"), -1).toInt()});
    }
    return report;
}

QString ChatReport::field(int number) const {
    return number >= 1 && number <= fields.size() ? fields.at(number - 1) : QString();
}

qint32 ChatReport::waitingCount() const {
    return reportInteger(field(6));
}

qint32 ChatReport::recommendedReplyShown() const {
    return reportInteger(field(8));
}

qint32 ChatReport::countdownSeconds() const {
    return countdownSecondsIn(field(9));
}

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

qint32 countdownSecondsIn(const QString& c) {
    constexpr qint64 kMax = std::numeric_limits<qint32>::max();
    qint64 value = 0;
    for (const QChar ch : c) {
        if (ch < u'0' || ch > u'9')
            continue;
        value = std::min(kMax, value * 10 + (ch.unicode() - u'0'));
    }
    return static_cast<qint32>(value);
}

qint32 reportInteger(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return 0;
    const double whole = std::trunc(value);
    if (whole >= std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (whole <= std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return static_cast<qint32>(whole);
}

} // namespace kelvarin
