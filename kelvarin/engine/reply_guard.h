#pragma once

#include "status_texts.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

struct ChatReport;

// What a merchant can rely on whatever the page shows: each buyer message is answered at
// most once, the same text never goes twice in a row to one buyer within ten minutes, no
// buyer gets more than a few replies a minute, and a buyer the merchant answered in person
// is left to them for a while. Keyed by buyer uid (today's page).
class ReplyGuard {
public:
    static constexpr int kRepeatWindowSecs = 600;
    static constexpr int kMaxSendsPerMinute = 3;
    static constexpr int kRetryHoldSecs = 5; // a reply the box did not take: others first

    enum class Verdict { Send, AlreadyAnswered, RepeatedText, TooFast, LeftToMerchant };

    explicit ReplyGuard(int merchantPauseSecs = 300) : m_pauseSecs(merchantPauseSecs) {}
    void setMerchantPause(int secs) { m_pauseSecs = secs; }

    // Whether text may go to the open conversation of report now.
    Verdict check(const ChatReport& report, const QString& text, const QDateTime& now) const;
    // The reply to report was sent: seen on the page (confirmed), or perhaps (not seen in
    // time; it is never sent again).
    void recordSent(const ChatReport& report, const QString& text, const QDateTime& now,
                    bool confirmed = true);
    // Follows merchant rows: a new one that no send of Kelvarin's left, in a conversation it
    // has read before, means the merchant took over that buyer (checked before anything is
    // decided on a conversation just opened).
    void observe(const ChatReport& report, const QDateTime& now);
    bool isLeftToMerchant(const QString& uid, const QDateTime& now) const;
    // Kelvarin hands uid to the merchant: left alone for the takeover time from now.
    void leaveToMerchant(const QString& uid, const QDateTime& now);
    // A reply to uid within the last minute was not seen on the page: the conversation may
    // still show as waiting, and opening it again now would only go back and forth.
    bool isUnconfirmed(const QString& uid, const QDateTime& now) const;
    // The reply box did not take the reply to report's message: nothing went out. The buyer
    // waits behind the others a few seconds; true when this message may be tried once more,
    // false when it was already (the merchant takes it then).
    bool noteNotTaken(const ChatReport& report, const QDateTime& now);

    static QString messageKey(const ChatReport& report);
    static StatusLine statusOf(Verdict verdict);

private:
    struct Buyer {
        QSet<QString> answered;     // message keys
        QSet<QString> merchantRows; // merchant rows seen (ids, or texts without one)
        bool rowsRead = false;      // the conversation's rows were read once: later are new
        QStringList ownSends;       // texts sent whose row has not been seen yet
        QString lastText;
        QDateTime lastSentAt;
        QVector<QDateTime> sends; // within the last minute
        QDateTime leftToMerchantUntil;
        QDateTime unconfirmedUntil;
        QSet<QString> notTaken; // message keys whose reply the box did not take once
    };
    QHash<QString, Buyer> m_buyers;
    int m_pauseSecs;
};

} // namespace kelvarin
