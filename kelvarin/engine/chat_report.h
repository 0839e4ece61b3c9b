#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin {

// The probe's report: nine "<br>"-separated fields (numbered from 1), or one marker.
struct ChatReport {
    static constexpr int kFieldCount = 9;
    QStringList fields;

    static ChatReport parse(const QString& report);
    bool isMessageReport() const { return fields.size() >= kFieldCount; }
    QString field(int number) const; // 1-based; empty when missing

    QString messageText() const { return field(3); }
    QString replyBoxText() const { return field(5); }
    qint32 waitingCount() const;
    qint32 recommendedReplyShown() const;
    qint32 countdownSeconds() const;
};

// The ASCII digits of c read as one decimal number; 0 when there are none. Digits
// beyond the 32-bit range saturate at the largest value.
qint32 countdownSecondsIn(const QString& c);

// A report number field: its whole part ("3.5" reads 3), 0 when it is no number,
// saturated to the 32-bit range.
qint32 reportInteger(const QString& text);

} // namespace kelvarin
