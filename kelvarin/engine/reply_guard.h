#pragma once

#include "status_texts.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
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

    enum class Verdict { Send, AlreadyAnswered, RepeatedText, TooFast, LeftToMerchant };

    explicit ReplyGuard(int merchantPauseSecs = 300) : m_pauseSecs(merchantPauseSecs) {}
    void setMerchantPause(int secs) { m_pauseSecs = secs; }

    // Whether text may go to the open conversation of report now.
    Verdict check(const ChatReport& report, const QString& text, const QDateTime& now) const;
    // The reply to report was sent: seen on the page (confirmed), or perhaps (not seen in
    // time; it is never sent again).
    void recordSent(const ChatReport& report, const QString& text, const QDateTime& now,
                    bool confirmed = true);
    // Follows merchant rows: one that Kelvarin did not send, in a conversation it has seen
    // before, means the merchant took over that buyer.
    void observe(const ChatReport& report, const QDateTime& now);
    bool isLeftToMerchant(const QString& uid, const QDateTime& now) const;
    // Kelvarin hands uid to the merchant: left alone for the takeover time from now.
    void leaveToMerchant(const QString& uid, const QDateTime& now);
    // A reply to uid within the last minute was not seen on the page: the conversation may
    // still show as waiting, and opening it again now would only go back and forth.
    bool isUnconfirmed(const QString& uid, const QDateTime& now) const;

    static QString messageKey(const ChatReport& report);
    static StatusLine statusOf(Verdict verdict);

private:
    struct Buyer {
        QSet<QString> answered;     // message keys
        QSet<QString> merchantRows; // ids of merchant rows seen last
        QString lastText;
        QDateTime lastSentAt;
        QVector<QDateTime> sends; // within the last minute
        QDateTime leftToMerchantUntil;
        QDateTime unconfirmedUntil;
    };
    QHash<QString, Buyer> m_buyers;
    int m_pauseSecs;
};

} // namespace kelvarin
