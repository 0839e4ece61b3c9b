#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kelvarin {

// The counts the status bar keeps for today. The statistics view and the CSV take theirs
// from the same query (countActivity), so all three agree for the same period.
struct ActivityCounts {
    int answered = 0;  // replies delivered
    int unmatched = 0; // lines of messages no rule answered
};

// Delivered replies and unmatched lines of the record in [fromMs, toMs).
ActivityCounts countActivity(const QSqlDatabase& db, qint64 fromMs, qint64 toMs,
                             QString* errorText = nullptr);

// A stretch of local time the figures are about: [from, to).
struct StatisticsPeriod {
    QDateTime from;
    QDateTime to;
    bool byHour = true; // the timeline in hours (one day) or in days

    static StatisticsPeriod today(const QDateTime& now = QDateTime::currentDateTime());
    static StatisticsPeriod yesterday(const QDateTime& now = QDateTime::currentDateTime());
    // The last `days` local days, today included (1 is today).
    static StatisticsPeriod lastDays(int days, const QDateTime& now = QDateTime::currentDateTime());
};

// A code of the record (decision, reason, text) and how often it came up.
struct CountedText {
    QString text;
    int count = 0;
    bool operator==(const CountedText& o) const { return text == o.text && count == o.count; }
};

struct RuleHits {
    qint64 ruleId = 0;
    QString keywords; // as the rule read when it last answered
    int hits = 0;
};

// Buyer messages and Kelvarin's delivered replies in one hour or one day.
struct TimelinePoint {
    QDateTime start;
    int messages = 0;
    int replies = 0;
};

// What the statistics view shows for a period.
struct ActivityFigures {
    // A buyer message is one message of one buyer as Kelvarin first saw it (its seen_at):
    // the several lines a message can have (waiting for the merchant, then a forced reply)
    // count once.
    int messages = 0;
    int byRule = 0; // delivered replies by decision
    int byDefault = 0;
    int byUnknownOrPicture = 0;
    int byKnowledge = 0;
    int byAi = 0;
    int handedOver = 0;  // buyers left to the merchant (hand-off triggers and refusals)
    int aiSuggested = 0; // AI answers typed for the merchant, not sent by Kelvarin
    // The AI's questions in the period: answered or not, what they cost.
    int aiQuestions = 0;
    int aiRequests = 0; // retries included
    int aiFailures = 0; // no usable answer (failure, or stopped by a guardrail)
    qint64 aiTokens = 0;
    qint64 aiMs = 0;
    int delivered = 0; // as the status bar counts them (countActivity)
    int unmatched = 0; // as the status bar counts them (countActivity)
    int skipped = 0;
    int failed = 0;                      // outcome failed
    int unconfirmed = 0;                 // sent, but not seen on the page in time
    QVector<CountedText> skippedReasons; // detail of skipped lines, most frequent first
    QVector<CountedText> answeredBy;     // delivered replies by decision code, most first

    // Reply time as the buyer lived it: from the start of the buyer's wait (see
    // ActivityStatistics) to Kelvarin's first delivered reply, one per answered message,
    // nearest rank.
    qint64 medianWaitMs = -1; // -1: no message answered
    qint64 p90WaitMs = -1;
    QVector<int> waitBuckets; // answered messages per kReplyTimeBuckets
    int unanswered = 0;       // buyer messages Kelvarin never delivered a reply to

    // Kelvarin's own handling time: from seeing a message to each delivered reply
    // (at - seen_at), nearest rank.
    qint64 medianReplyMs = -1; // -1: no delivered reply
    qint64 p90ReplyMs = -1;
    QVector<int> replyTimeBuckets; // counts per kReplyTimeBuckets

    // Buyer messages answered by a delivered reply within 3 and 5 minutes of the buyer's
    // wait's start (see ActivityStatistics).
    int answeredWithin3Min = 0;
    int answeredWithin5Min = 0;

    QVector<TimelinePoint> timeline;
    QVector<RuleHits> topRules;         // up to 20, most hits first
    QVector<CountedText> topUnanswered; // up to 20 buyer texts no rule answered, by messages

    double shareWithin3Min() const { return messages ? double(answeredWithin3Min) / messages : 0; }
    double shareWithin5Min() const { return messages ? double(answeredWithin5Min) / messages : 0; }
};

// The upper ends (exclusive, ms) of the reply-time buckets; the last bucket is open.
inline const QVector<qint64> kReplyTimeBucketEnds{5000, 10000, 30000, 60000, 180000};
// "5秒内", ... for bucket i.
QString replyTimeBucketLabel(int bucket);

// Which shops the figures are about, when the merchant runs several.
struct StatisticsShops {
    // What the export names as the shop of its figures ("全部店铺" or a shop's name); empty
    // while Kelvarin answers for one shop.
    QString caption;
    // With several records read as one (openFiles), the shop of each record in their order:
    // lines are told apart by shop and the export names each line's shop.
    QStringList merged;
};

// Figures and exports of the activity record (journal.db), aggregated in SQL.
//
// The buyer's wait: each buyer message counts once. Its wait starts before
// Kelvarin saw it when the page showed a reply timer: the platform gives the buyer's message
// replyWindowSeconds (180) to be answered, so a timer showing s seconds left means the buyer
// had waited replyWindowSeconds - s already. A timer already over time means the wait was at
// least the whole window: such a message never counts as answered in time. Without a timer
// the wait is counted from when Kelvarin saw the message. The reply time is the wait up to
// Kelvarin's first delivered reply. A message counts as answered within 3 (5) minutes when
// that reply came at most 3 (5) minutes after the wait's start; messages left to the
// merchant, skipped, failed or never answered count as not answered in time.
class ActivityStatistics {
public:
    static constexpr int kTopCount = 20;

    explicit ActivityStatistics(QSqlDatabase db, int replyWindowSeconds = 180,
                                StatisticsShops shops = {});

    // A connection of its own to an existing journal.db (the command line). The file must
    // exist and hold the record; otherwise false and the reason.
    static bool openFile(const QString& path, const QString& connectionName, QString* errorText);
    // A connection of its own to several shops' journal.db read as one record (at most
    // ShopDirectory::kMaxShops), each line with the position of its file as its shop. One
    // path is openFile. Every file must exist and hold the record; otherwise false and why.
    static bool openFiles(const QStringList& paths, const QString& connectionName,
                          QString* errorText);

    ActivityFigures figures(const StatisticsPeriod& period, QString* errorText = nullptr) const;

    // The figures and every line of the period in one CSV file (UTF-8 with a BOM, RFC 4180):
    // the figures as category,item,value,extra rows, an empty row, then the lines.
    bool exportCsv(const StatisticsPeriod& period, const QString& path,
                   QString* errorText = nullptr) const;

    // How the figures are counted, for the merchant (the help under the figures).
    QString withinExplanation() const;

private:
    QSqlDatabase m_db;
    int m_windowSeconds;
    StatisticsShops m_shops;
    // Who a buyer is: the same uid in two shops is two buyers.
    QString m_buyer;
};

} // namespace kelvarin
