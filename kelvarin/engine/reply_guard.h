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
struct MerchantRow;
struct WaitingRow;

// A buyer the merchant answered in person (on the phone, or by hand in the workbench): seen
// as a merchant row Kelvarin did not send, or as the conversation list shows the buyer
// answered without Kelvarin having sent anything. The buyer is left to them for a while.
struct MerchantAnswer {
    QString uid;
    QString nickname;
    QString message; // the buyer's message it answered, as last seen; empty when unknown
};

// What a merchant can rely on whatever the page shows: each buyer message is answered at
// most once, the same text never goes twice in a row to one buyer within ten minutes, no
// buyer gets more than a few replies a minute, and a buyer the merchant answered in person
// is left to them for a while. Keyed by buyer uid (today's page).
class ReplyGuard {
public:
    static constexpr int kRepeatWindowSecs = 600;
    static constexpr int kMaxSendsPerMinute = 3;
    static constexpr int kRetryHoldSecs = 5; // a reply the box did not take: others first
    static constexpr int kMaxOwnSends = 8;   // sends per buyer whose rows are looked for
    static constexpr int kMaxKnownOwnIds = 2000;
    static constexpr int kMaxListed = 5000; // buyers the list is remembered for
    // More conversations than this appearing answered in one read of the list: it is filling.
    static constexpr int kMaxAppearingAnswered = 3;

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
    // decided on a conversation just opened). Follows the conversation list too: a buyer it
    // showed waiting, then answered, with nothing sent by Kelvarin in between, was answered
    // by the merchant; so was a conversation that appears already answered. Returns the
    // buyers newly left to the merchant.
    QVector<MerchantAnswer> observe(const ChatReport& report, const QDateTime& now);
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
    // A send whose row has not been seen yet: known by the id of the row it left, when the
    // send's check saw one; else by its text.
    struct OwnSend {
        QString text;
        QString rowId;
    };
    // Where the conversation list last showed a buyer.
    enum class Listed { Waiting, Again, Answered };
    struct Sighting {
        Listed state = Listed::Waiting;
        QString preview;
        QDateTime at;
    };

    struct Buyer {
        QSet<QString> answered;     // message keys
        QSet<QString> merchantRows; // merchant rows seen (ids, or texts without one)
        bool rowsRead = false;      // the conversation's rows were read once: later are new
        QVector<OwnSend> ownSends;  // sends whose row has not been seen yet, oldest first
        QStringList ownRowIds;      // ids of the rows Kelvarin's sends left, newest last
        QVector<QPair<QDateTime, QString>> texts; // sent within the repeat window, oldest first
        QDateTime lastSentAt;
        QVector<QDateTime> sends; // within the last minute
        QDateTime leftToMerchantUntil;
        QDateTime unconfirmedUntil;
        QSet<QString> notTaken; // message keys whose reply the box did not take once
    };
    void learnOwnRows(const ChatReport& report);
    bool takeOwnRow(Buyer& b, const MerchantRow& row);
    void observeRows(const ChatReport& report, const QDateTime& now,
                     QVector<MerchantAnswer>& answers);
    void observeList(const ChatReport& report, const QDateTime& now,
                     QVector<MerchantAnswer>& answers);
    // newIsHistory: a buyer new to the list is history (it tells nothing about who answered).
    void seeListed(const WaitingRow& row, Listed state, bool firstRead, bool newIsHistory,
                   const QDateTime& now, QVector<MerchantAnswer>& answers);
    void merchantAnswered(const MerchantAnswer& answer, const QDateTime& now,
                          QVector<MerchantAnswer>& answers);

    QHash<QString, Buyer> m_buyers;
    QHash<QString, Sighting> m_listed; // uid -> where the list last showed it
    QDateTime m_listReadAt;            // the last read of the whole list; invalid: none yet
    QSet<QString> m_knownOwnIds;       // own row ids already taken from reports
    QStringList m_knownOwnOrder;       // the same, oldest first (to forget the oldest)
    int m_pauseSecs;
};

} // namespace kelvarin
