#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

namespace kelvarin {

// A conversation waiting in the chat list of today's page.
struct WaitingRow {
    QString uid;
    int group = 0;        // which waiting list it is in, in the profile's order
    int seconds = -1;     // seconds left to answer; -1 when not counting down
    int overMinutes = -1; // minutes waited beyond the reply time; -1 when not over
};

// What the probe found on the chat page: nine fields of a message report (numbered from 1),
// or one marker. Each field is its own value, so no text a buyer types can move another.
struct ChatReport {
    static constexpr int kFieldCount = 9;
    QStringList fields;
    QString shape;            // "today", "classic" or "unknown" (a page of neither kind)
    QString uid;              // today's page: the buyer of the open conversation
    QString messageId;        // today's page: the id of the message answered, if it has one
    QStringList missingRoles; // the roles a page that changed shape no longer shows
    QVector<WaitingRow> waitingRows;

    // The probe's script result; an empty report (no fields) when it reported nothing.
    // When the probe marks the third field as the buyer's own words ("strip"), it is stripped
    // here (stripBuyerText), so the rules see it as every other caller of this does.
    static ChatReport fromScriptResult(const QVariant& result);

    bool isEmpty() const { return fields.isEmpty(); }
    bool isMessageReport() const { return fields.size() >= kFieldCount; }
    QString marker() const { return fields.size() == 1 ? fields.first() : QString(); }
    QString field(int number) const; // 1-based; empty when missing

    QString messageText() const { return field(3); }
    QString nickname() const { return field(4); }
    QString replyBoxText() const { return field(5); }
    qint32 waitingCount() const;
    qint32 recommendedReplyShown() const;
    qint32 countdownSeconds() const;
};

// A buyer's words as the rules see them: every space and every ASCII punctuation mark but
// the full stop and the apostrophe removed, and the Chinese marks 、。！，？ too. Full-width
// spaces, line breaks and tabs stay.
QString stripBuyerText(const QString& text);

// The ASCII digits of c read as one decimal number; 0 when there are none. Digits
// beyond the 32-bit range saturate at the largest value.
qint32 countdownSecondsIn(const QString& c);

// A report number field: its whole part ("3.5" reads 3), 0 when it is no number,
// saturated to the 32-bit range.
qint32 reportInteger(const QString& text);

} // namespace kelvarin

Q_DECLARE_METATYPE(kelvarin::ChatReport)
