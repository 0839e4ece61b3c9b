/*
 * Turns the lines of an activity table into figures for a period, and into a CSV export of those
 * figures followed by the lines themselves. openFile() or openFiles() first registers a connection
 * on which activity can be queried as a table or a view, and an ActivityStatistics then works on
 * such a connection. figures() runs its queries over the lines with from <= at < to; exportCsv()
 * calls it first and then streams the lines. With more than one merged shop the SQL names the shop
 * column that the view of openFiles() adds, so the shops passed to the constructor must match the
 * connection and follow the order of the paths.
 */
#include "activity_statistics.h"

#include "activity_entry.h"
#include "csv_text.h"
#include "shop_directory.h"
#include "sql_query.h"
#include "whole_file.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cmath>

namespace kelvarin {

namespace {

// The SQL in figures() writes this length as the literal 3600000. The two must stay equal, because
// this constant sizes the hourly lists and the SQL quotient indexes them.
constexpr qint64 kHourMs = 3600LL * 1000;

// The record's columns, as several records read as one show them.
const QStringList kRecordColumns{QStringLiteral("id"),        QStringLiteral("at"),
                                 QStringLiteral("seen_at"),   QStringLiteral("kind"),
                                 QStringLiteral("uid"),       QStringLiteral("nickname"),
                                 QStringLiteral("message"),   QStringLiteral("decision"),
                                 QStringLiteral("rule_id"),   QStringLiteral("rule_keywords"),
                                 QStringLiteral("sent"),      QStringLiteral("outcome"),
                                 QStringLiteral("detail"),    QStringLiteral("seconds_left"),
                                 QStringLiteral("stage"),     QStringLiteral("ai_requests"),
                                 QStringLiteral("ai_tokens"), QStringLiteral("ai_ms"),
                                 QStringLiteral("ai_failure")};

// Results are read once, front to back.
bool run(QSqlQuery& q, const QString& sql, const QVariantList& binds, QString* errorText) {
    // Has to be set before the query executes. The driver then need not keep rows already passed,
    // which matters for the long export, and callers can step with next() but not go back.
    q.setForwardOnly(true);
    return runSql(q, sql, binds, errorText);
}

// Highest count first; entries with equal counts keep the order in which the query returned them.
void sortByCount(QVector<CountedText>& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const CountedText& a, const CountedText& b) { return a.count > b.count; });
}

// A negative time stands for no value and gives an empty cell, while 0 is a real time and gives
// 0.0. For example 12340 ms becomes 12.3.
QString seconds(qint64 ms) {
    return ms < 0 ? QString() : QString::number(ms / 1000.0, 'f', 1);
}

// Takes a fraction, not a percentage: 0.5 becomes 50.0%.
QString percent(double share) {
    return QString::number(share * 100, 'f', 1) + QLatin1Char('%');
}

// Local times of the lines as text. Turning an instant into local time is slow and lines come
// in order, so the text up to the minute is kept: every time zone's offset is a whole number
// of minutes, so one minute of the epoch is one local minute.
class LocalTimeText {
public:
    // The date conversion runs only when the minute differs from the previous call; the seconds
    // are plain arithmetic. For 125000 ms the minute is 2 and the second is 5, so the kept prefix
    // gets 05 appended.
    QString operator()(qint64 ms) {
        // A NULL time reads as 0 through toLongLong(), so a line without seen_at gets an empty
        // cell instead of a date in 1970.
        if (ms <= 0)
            return QString();
        const qint64 minute = ms / 60000;
        if (minute != m_minute) {
            m_minute = minute;
            m_prefix = QDateTime::fromMSecsSinceEpoch(minute * 60000)
                           .toString(QStringLiteral("yyyy-MM-dd HH:mm:"));
        }
        const int second = int(ms % 60000 / 1000);
        return m_prefix + QLatin1Char(char('0' + second / 10)) +
               QLatin1Char(char('0' + second % 10));
    }

private:
    // No positive time has minute -1, so the first call fills the prefix.
    qint64 m_minute = -1;
    QString m_prefix;
};

} // namespace

// Counts the message lines with fromMs <= at < toMs, so adjoining periods share no line. SUM over
// a comparison adds 1 for each match, and COALESCE turns the NULL that SUM gives for no rows into
// 0. When the query fails both counts keep their initial values, so only errorText tells a failure
// from a quiet period.
ActivityCounts countActivity(const QSqlDatabase& db, qint64 fromMs, qint64 toMs,
                             QString* errorText) {
    ActivityCounts counts;
    QSqlQuery q(db);
    if (run(q,
            QStringLiteral("SELECT COALESCE(SUM(outcome = 'delivered'), 0),"
                           " COALESCE(SUM(decision IN ('default', 'stopUnmatched')), 0)"
                           " FROM activity WHERE at >= ? AND at < ? AND kind = 'message'"),
            {fromMs, toMs}, errorText) &&
        q.next()) {
        counts.answered = q.value(0).toInt();
        counts.unmatched = q.value(1).toInt();
    }
    return counts;
}

StatisticsPeriod StatisticsPeriod::today(const QDateTime& now) {
    return lastDays(1, now);
}

// Both ends come from startOfDay() rather than from subtracting 24 hours, since a local day can
// have 23 or 25 hours when the clocks change.
StatisticsPeriod StatisticsPeriod::yesterday(const QDateTime& now) {
    const QDate day = now.date().addDays(-1);
    return {day.startOfDay(), now.date().startOfDay(), true};
}

// Whole local days ending with today; the end is the coming midnight, so lines stored later today
// still fall inside. On 10 March, 7 days run from 4 March 00:00 up to but not including 11 March
// 00:00.
StatisticsPeriod StatisticsPeriod::lastDays(int days, const QDateTime& now) {
    // Zero or a negative number is treated as one day, so the period is never empty or reversed,
    // and a single day is shown by the hour.
    days = qMax(1, days);
    return {now.date().addDays(1 - days).startOfDay(), now.date().addDays(1).startOfDay(),
            days == 1};
}

// The index is the bucket number that figures() assigns, so the labels must follow the order of
// kReplyTimeBucketEnds, with one more for times past the last end. An index outside the list gives
// an empty string.
QString replyTimeBucketLabel(int bucket) {
    static const QStringList labels{QStringLiteral("5秒内"),   QStringLiteral("5–10秒"),
                                    QStringLiteral("10–30秒"), QStringLiteral("30秒–1分钟"),
                                    QStringLiteral("1–3分钟"), QStringLiteral("3分钟以上")};
    return labels.value(bucket);
}

// m_buyer is an SQL expression that tells buyers apart, by uid or else by nickname. With several
// shops the shop number goes in front, so uid 42 in shops 0 and 1 becomes 0/42 and 1/42 and is not
// merged. Its initialiser reads m_shops after shops was moved from, so the class must declare
// m_shops before m_buyer.
ActivityStatistics::ActivityStatistics(QSqlDatabase db, int replyWindowSeconds,
                                       StatisticsShops shops)
    : m_db(std::move(db)), m_windowSeconds(replyWindowSeconds), m_shops(std::move(shops)),
      m_buyer(m_shops.merged.size() > 1
                  ? QStringLiteral("shop || '/' || COALESCE(uid, nickname, '')")
                  : QStringLiteral("COALESCE(uid, nickname, '')")) {}

// Only success is returned; the connection itself stays registered under connectionName, and the
// caller fetches it by that name.
bool ActivityStatistics::openFile(const QString& path, const QString& connectionName,
                                  QString* errorText) {
    const QFileInfo info(path);
    // Opening a missing file would create an empty record instead of reporting it.
    if (!info.exists() || !info.isFile() || !info.isReadable()) {
        if (errorText)
            *errorText = QStringLiteral("找不到可读取的运行记录：") + path;
        return false;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    QSqlQuery q(db);
    // SQLite can open a file without reading its content, so open() alone does not notice a file
    // that is no database. The query makes it read the schema and fails when the table activity is
    // absent; the number it returns is not used.
    if (!db.open() || !q.exec(QStringLiteral("SELECT COUNT(*) FROM activity WHERE id < 0"))) {
        // If the database did not open, the query was never run and the reason is on db; otherwise
        // it is on the query.
        if (errorText)
            *errorText = QStringLiteral("运行记录无法读取（") + path + QStringLiteral("）：") +
                         (db.isOpen() ? q.lastError().text() : db.lastError().text());
        return false;
    }
    return true;
}

bool ActivityStatistics::openFiles(const QStringList& paths, const QString& connectionName,
                                   QString* errorText) {
    // A single record is read directly, without a view, and so has no shop column. The queries do
    // not name that column when at most one shop is merged.
    if (paths.size() == 1)
        return openFile(paths.first(), connectionName, errorText);
    const auto fail = [errorText](const QString& text) {
        if (errorText)
            *errorText = text;
        return false;
    };
    // Each path becomes one attached database, and SQLite limits how many a connection may have.
    if (paths.isEmpty() || paths.size() > ShopDirectory::kMaxShops)
        return fail(QStringLiteral("没有可统计的运行记录。"));
    // The paths are checked before a connection is registered, since ATTACH, like opening, would
    // create a missing file as an empty database.
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile() || !info.isReadable())
            return fail(QStringLiteral("找不到可读取的运行记录：") + path);
    }
    // An empty database of its own, every record attached to it and one view over them all:
    // the figures' queries read "activity" as they do in one shop's file.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
    db.setDatabaseName(QStringLiteral(":memory:"));
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open())
        return fail(QStringLiteral("运行记录无法读取：") + db.lastError().text());
    QSqlQuery q(db);
    QStringList parts;
    for (int i = 0; i < paths.size(); ++i) {
        // The path's position gives both the schema name and the shop number in the view, so the
        // first path is shop0 and its lines carry shop 0.
        const QString schema = QStringLiteral("shop%1").arg(i);
        // The path is bound as a value, so quotes in a file name need no escaping. The count that
        // follows proves the attached file is readable and has the table.
        if (!runSql(q, QStringLiteral("ATTACH DATABASE ? AS ") + schema, {paths[i]}, nullptr) ||
            !q.exec(QStringLiteral("SELECT COUNT(*) FROM %1.activity WHERE id < 0").arg(schema)))
            return fail(QStringLiteral("运行记录无法读取（") + paths[i] + QStringLiteral("）：") +
                        q.lastError().text());
        // A record not yet given the newer columns reads them as empty.
        QStringList present;
        if (q.exec(QStringLiteral("PRAGMA %1.table_info(activity)").arg(schema)))
            while (q.next())
                present << q.value(1).toString();
        // UNION ALL matches columns by position, so each record must deliver the same columns in
        // the same order. A record lacking ai_ms contributes NULL AS ai_ms in that place.
        QStringList columns;
        for (const QString& column : kRecordColumns)
            columns << (present.contains(column) ? column : QStringLiteral("NULL AS ") + column);
        parts << QStringLiteral("SELECT %1 AS shop, %2 FROM %3.activity")
                     .arg(i)
                     .arg(columns.join(QLatin1Char(',')), schema);
    }
    // The view has to be TEMP: SQLite does not let an ordinary view refer to tables of other
    // attached databases. It lives as long as the connection and writes nothing to the records.
    if (!q.exec(QStringLiteral("CREATE TEMP VIEW activity AS ") +
                parts.join(QStringLiteral(" UNION ALL "))))
        return fail(QStringLiteral("运行记录无法读取：") + q.lastError().text());
    return true;
}

// On a failed query the figures gathered so far are returned and errorText holds the reason, so a
// caller has to look at the error and not at the numbers.
ActivityFigures ActivityStatistics::figures(const StatisticsPeriod& period,
                                            QString* errorText) const {
    ActivityFigures f;
    // One bucket more than there are ends, for times at or beyond the last end. Buckets the
    // queries return no row for keep this 0.
    f.replyTimeBuckets.fill(0, kReplyTimeBucketEnds.size() + 1);
    f.waitBuckets.fill(0, kReplyTimeBucketEnds.size() + 1);
    const qint64 from = period.from.toMSecsSinceEpoch();
    const qint64 to = period.to.toMSecsSinceEpoch();
    // Rounded up, so a part of an hour gets its own slot: 90 minutes give (5400000 + 3599999) /
    // 3600000 = 2. At least 1 keeps the lists from being empty, which the clamp in hourOf relies
    // on.
    const int hours = int(qMax<qint64>(1, (to - from + kHourMs - 1) / kHourMs));
    QVector<int> messagesPerHour(hours, 0);
    QVector<int> repliesPerHour(hours, 0);
    const auto hourOf = [hours](const QVariant& v) { return qBound(0, v.toInt(), hours - 1); };
    QSqlQuery q(m_db);

    // Decisions and outcomes, hour by hour.
    if (!run(q,
             QStringLiteral("SELECT decision, outcome, (at - ?) / 3600000, COUNT(*) FROM activity"
                            " WHERE at >= ? AND at < ? AND kind = 'message'"
                            " GROUP BY 1, 2, 3"),
             {from, from, to}, errorText))
        return f;
    QHash<QString, int> answeredBy;
    QHash<QString, int> skipped;
    while (q.next()) {
        const QString decision = q.value(0).toString();
        const QString outcome = q.value(1).toString();
        const int count = q.value(3).toInt();
        // Only delivered lines count as replies of the hour and by source. A decision without a
        // counter of its own still appears in answeredBy.
        if (outcome == activity::kDelivered) {
            answeredBy[decision] += count;
            repliesPerHour[hourOf(q.value(2))] += count;
            if (decision == activity::kRule)
                f.byRule += count;
            else if (decision == activity::kDefault)
                f.byDefault += count;
            else if (decision == activity::kUnknown || decision == activity::kPicture)
                f.byUnknownOrPicture += count;
            else if (decision == activity::kKnowledge)
                f.byKnowledge += count;
            else if (decision == activity::kAi)
                f.byAi += count;
        } else if (outcome == activity::kFailed) {
            f.failed += count;
        } else if (outcome == activity::kUnconfirmed) {
            f.unconfirmed += count;
        }
        // Independent of the outcome chain above: these lines are counted by decision, whatever
        // their outcome says.
        if (decision == activity::kSkipped)
            f.skipped += count;
        else if (decision == activity::kHandedOver)
            f.handedOver += count;
        else if (decision == activity::kAiSuggested)
            f.aiSuggested += count;
    }
    // The AI's questions: one line each carries its cost. A journal.db not yet given the
    // columns (read before Kelvarin opened it) has none.
    if (run(q,
            QStringLiteral("SELECT COUNT(*), COALESCE(SUM(ai_requests), 0),"
                           " COALESCE(SUM(ai_failure IS NOT NULL), 0),"
                           " COALESCE(SUM(ai_tokens), 0), COALESCE(SUM(ai_ms), 0) FROM activity"
                           " WHERE at >= ? AND at < ? AND kind = 'message'"
                           " AND ai_ms IS NOT NULL"),
            {from, to}, nullptr) &&
        q.next()) {
        // This query passes no error text and does not end the method on failure. exportCsv()
        // takes a non-empty error as a failed calculation, so a record without the AI columns must
        // not leave one here.
        f.aiQuestions = q.value(0).toInt();
        f.aiRequests = q.value(1).toInt();
        f.aiFailures = q.value(2).toInt();
        f.aiTokens = q.value(3).toLongLong();
        f.aiMs = q.value(4).toLongLong();
    }
    for (auto it = answeredBy.cbegin(); it != answeredBy.cend(); ++it)
        f.answeredBy.append({it.key(), it.value()});
    // The hash yields its entries in no fixed order; the text breaks ties between equal counts, so
    // the same data always gives the same list.
    std::sort(f.answeredBy.begin(), f.answeredBy.end(),
              [](const CountedText& a, const CountedText& b) {
                  return a.count != b.count ? a.count > b.count : a.text < b.text;
              });

    // What the status bar counts, by the same query.
    const ActivityCounts counts = countActivity(m_db, from, to, errorText);
    f.delivered = counts.answered;
    // A delivered default reply counts in both delivered and unmatched, so the two do not add up
    // to a total.
    f.unmatched = counts.unmatched;

    // Buyer messages: the lines of one message (one buyer, one first sight) together; when
    // the buyer's wait started, whether and when a reply was delivered.
    const QString messages =
        QStringLiteral(
            "SELECT seen, timer, answered,"
            " seen - CASE WHEN timer IS NULL THEN 0 ELSE MAX(0, %1 - timer) * 1000 END AS start"
            " FROM (SELECT COALESCE(seen_at, at) AS seen, MAX(seconds_left) AS timer,"
            "  MIN(CASE WHEN outcome = 'delivered' THEN at END) AS answered"
            "  FROM activity WHERE at >= ? AND at < ? AND kind = 'message'"
            "  GROUP BY %2, seen)")
            .arg(m_windowSeconds)
            .arg(m_buyer);
    // A timer already over time: the wait was the whole window at least, never in time.
    const QString inTime = QStringLiteral("answered IS NOT NULL AND (timer IS NULL OR timer > 0)"
                                          " AND answered - start <= ");
    // In messages, start moves the first sight back by the time already waited. With a window of
    // 180 s, 170 s left and seen at 100000, start is 100000 - 10 * 1000 = 90000; a reply at 130000
    // is a wait of 40 s. The largest seconds_left of the lines is used, and without one the wait
    // starts at the first sight. The binds go by position: the first from belongs to the hour in
    // the outer SELECT, the other two values to the inner WHERE.
    if (!run(q,
             QStringLiteral("SELECT MAX(0, (seen - ?) / 3600000), COUNT(*),"
                            " COALESCE(SUM(%1 180000), 0), COALESCE(SUM(%1 300000), 0),"
                            " COALESCE(SUM(answered IS NULL), 0)"
                            " FROM (%2) GROUP BY 1")
                 .arg(inTime, messages),
             {from, from, to}, errorText))
        return f;
    while (q.next()) {
        const int count = q.value(1).toInt();
        f.messages += count;
        // A message seen before the period but handled inside it has a seen before from; MAX(0,
        // ...) puts it into the first hour.
        messagesPerHour[hourOf(q.value(0))] += count;
        // The limit is inclusive and the two counts overlap: a wait of exactly 180000 ms is in
        // both, one of 200000 ms only in the five-minute count.
        f.answeredWithin3Min += q.value(2).toInt();
        f.answeredWithin5Min += q.value(3).toInt();
        // Unanswered means no delivered line inside the period; a reply recorded at or after its
        // end does not count.
        f.unanswered += q.value(4).toInt();
    }

    // CASE takes the first matching branch, so the ends must ascend, and each end is exclusive:
    // with ends 5000 and 10000, a time of exactly 5000 gets bucket 1.
    QString bucketOf = QStringLiteral("CASE");
    for (int i = 0; i < kReplyTimeBucketEnds.size(); ++i)
        bucketOf += QStringLiteral(" WHEN d < %1 THEN %2").arg(kReplyTimeBucketEnds[i]).arg(i);
    bucketOf += QStringLiteral(" ELSE %1 END").arg(kReplyTimeBucketEnds.size());
    // Buckets (and so their total), then the two ranks, of a list of times d.
    const auto timesOf = [&](const QString& times, const QVariantList& binds, QVector<int>& buckets,
                             qint64& median, qint64& p90) {
        // times must be a SELECT that yields one column named d, and binds must fill its
        // placeholders; it is run here for the buckets and again below for the ranks.
        if (!run(q, QStringLiteral("SELECT %1, COUNT(*) FROM (%2) GROUP BY 1").arg(bucketOf, times),
                 binds, errorText))
            return false;
        int timed = 0;
        while (q.next()) {
            buckets[q.value(0).toInt()] = q.value(1).toInt();
            timed += q.value(1).toInt();
        }
        // Without times there is no rank to look up, and median and p90 stay as the caller passed
        // them.
        if (timed == 0)
            return true;
        // Nearest rank: the smallest time that at least half (nine tenths) of the replies
        // were not slower than.
        const qint64 medianRank = qint64(std::ceil(timed * 0.5));
        // Rounded up, so the rank is at least 1 and at most timed. For 5 times the median is the
        // 3rd (2.5 rounded up) and the P90 the 5th (4.5 rounded up).
        const qint64 p90Rank = qint64(std::ceil(timed * 0.9));
        // The two ranks are bound last because their placeholders come after those of the nested
        // times query.
        if (!run(q,
                 QStringLiteral("SELECT r, d FROM (SELECT d, ROW_NUMBER() OVER (ORDER BY d) AS r"
                                " FROM (%1)) WHERE r IN (?, ?)")
                     .arg(times),
                 binds + QVariantList{medianRank, p90Rank}, errorText))
            return false;
        while (q.next()) {
            if (q.value(0).toLongLong() == medianRank)
                median = q.value(1).toLongLong();
            // Not an else: with a single time both ranks are 1, the query returns one row, and
            // that row must fill both values.
            if (q.value(0).toLongLong() == p90Rank)
                p90 = q.value(1).toLongLong();
        }
        return true;
    };

    // The buyer's reply times: one per answered message.
    if (!timesOf(QStringLiteral("SELECT MAX(0, answered - start) AS d FROM (%1)"
                                " WHERE answered IS NOT NULL")
                     .arg(messages),
                 {from, to}, f.waitBuckets, f.medianWaitMs, f.p90WaitMs))
        return f;

    // Kelvarin's handling times: one per delivered reply.
    if (!timesOf(QStringLiteral("SELECT MAX(0, at - seen_at) AS d FROM activity"
                                " WHERE outcome = 'delivered' AND at >= ? AND at < ?"
                                " AND kind = 'message' AND seen_at IS NOT NULL"),
                 {from, to}, f.replyTimeBuckets, f.medianReplyMs, f.p90ReplyMs))
        return f;

    // Why lines were skipped.
    if (!run(q,
             QStringLiteral("SELECT COALESCE(detail, ''), COUNT(*) FROM activity"
                            " WHERE decision = 'skipped' AND at >= ? AND at < ? GROUP BY 1"),
             {from, to}, errorText))
        return f;
    while (q.next())
        f.skippedReasons.append({q.value(0).toString(), q.value(1).toInt()});
    // The query groups without an ORDER BY, so the order is made here. Lines without a detail are
    // together under an empty reason.
    sortByCount(f.skippedReasons);

    // The rules that answered most; their keywords as they read the last time.
    if (!run(q,
             QStringLiteral("SELECT rule_id, rule_keywords, MAX(at), COUNT(*) FROM activity"
                            " WHERE decision IN ('rule', 'stopInput') AND at >= ? AND at < ?"
                            " AND rule_id IS NOT NULL"
                            " GROUP BY rule_id ORDER BY 4 DESC, 1 LIMIT ?"),
             {from, to, kTopCount}, errorText))
        return f;
    // In SQLite a plain column next to a lone MAX() comes from the row holding the maximum, so
    // rule_keywords is that of the latest line. Adding a MIN() or a second MAX() to this query
    // would end that guarantee.
    while (q.next())
        f.topRules.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(3).toInt()});

    // What buyers asked that no rule answers.
    if (!run(q,
             QStringLiteral("SELECT message, COUNT(DISTINCT %1 || '/' ||"
                            " COALESCE(seen_at, at)) FROM activity"
                            " WHERE decision IN ('default', 'stopUnmatched') AND at >= ? AND at < ?"
                            " AND message IS NOT NULL AND message <> ''"
                            " GROUP BY message ORDER BY 2 DESC, 1 LIMIT ?")
                 .arg(m_buyer),
             {from, to, kTopCount}, errorText))
        return f;
    // Counts distinct pairs of buyer and first sight, not lines: a message logged on two lines
    // with one seen_at counts once, the same text from two buyers twice. Equal counts are ordered
    // by the text.
    while (q.next())
        f.topUnanswered.append({q.value(0).toString(), q.value(1).toInt()});

    // Hours as they are, or folded into local days.
    for (int h = 0; h < hours; ++h) {
        // kHourMs is 64 bits wide, which makes the product so too; 600 hours are already
        // 2160000000 ms, more than an int holds.
        const QDateTime start = QDateTime::fromMSecsSinceEpoch(from + h * kHourMs);
        const QDateTime slot = period.byHour ? start : start.date().startOfDay();
        // The hours ascend, so the hours of one day are adjacent and comparing with the last point
        // is enough. Hours without messages are walked as well, so the timeline has no gaps.
        if (f.timeline.isEmpty() || f.timeline.last().start != slot)
            f.timeline.append({slot, 0, 0});
        f.timeline.last().messages += messagesPerHour[h];
        f.timeline.last().replies += repliesPerHour[h];
    }
    return f;
}

// Tells the user in words how figures() counts, so a change to start, inTime or the unanswered
// rule there has to be carried over to this text. The adjacent literals join into two %1 marks,
// and one arg() call fills both.
QString ActivityStatistics::withinExplanation() const {
    return QStringLiteral(
               "统计口径（按买家的等待计算，与平台一致）：每条买家消息计一次。买家的等待从买家发出"
               "消息时"
               "算起：页面显示回复倒计时的，助手看到消息前买家已等待的时间按平台回复时限%"
               "1秒减去当时"
               "剩余的秒数计算，看到时已超时的按至少等待%"
               "1秒计；没有倒计时的，从助手看到消息时算起。"
               "“回复用时”是买家从等待开始到收到助手第一条送达回复的时间；“3分钟/5分钟内回复率”"
               "是这段时间不超过3（5）分钟的消息占全部买家消息的比例，留给人工、跳过、发送失败或"
               "始终未回复的消息都计为未及时回复。“已送达回复”和“未匹配”与状态栏、导出表格的计数"
               "方法相同。")
        .arg(m_windowSeconds);
}

// The figures are calculated before the file is opened, so a failed calculation does not touch
// path. QSaveFile writes to a temporary file and puts it in the place of path only on commit.
bool ActivityStatistics::exportCsv(const StatisticsPeriod& period, const QString& path,
                                   QString* errorText) const {
    // A local text, because errorText may be null and figures() reports a failure in no other way.
    QString error;
    const ActivityFigures f = figures(period, &error);
    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        return false;
    }
    QSaveFile file(path);
    if (const Status opened = WholeFile::open(file); !opened) {
        if (errorText)
            *errorText = opened.error();
        return false;
    }
    // Written as it goes: a month of lines would not fit comfortably in memory. The first
    // write that fails ends the export; the file is then discarded.
    QString text = QChar(0xFEFF);
    Status written;
    const auto flush = [&file, &text, &written] {
        // After a failure later calls only clear the text, so the first error is kept and the
        // buffer does not grow.
        if (written.ok())
            written = WholeFile::writeAll(file, text.toUtf8());
        text.clear();
    };
    // item and extra can carry recorded text, such as a buyer's message or a rule's keywords, and
    // so take textField() like the recorded text columns further down.
    const auto add = [&text](const QString& category, const QString& item, const QString& value,
                             const QString& extra = QString()) {
        text += csv::row(
            {csv::field(category), csv::textField(item), csv::field(value), csv::textField(extra)});
    };
    const QString summary = QStringLiteral("概况");
    text += csv::row({QStringLiteral("类别"), QStringLiteral("项目"), QStringLiteral("数值"),
                      QStringLiteral("补充")});
    if (!m_shops.caption.isEmpty())
        add(summary, QStringLiteral("店铺"), m_shops.caption);
    add(summary, QStringLiteral("开始"), period.from.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    add(summary, QStringLiteral("结束"), period.to.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    add(summary, QStringLiteral("买家消息"), QString::number(f.messages));
    add(summary, QStringLiteral("已送达回复"), QString::number(f.delivered));
    add(summary, QStringLiteral("未匹配"), QString::number(f.unmatched));
    add(summary, QStringLiteral("未回复的买家消息"), QString::number(f.unanswered));
    add(summary, QStringLiteral("规则回复"), QString::number(f.byRule));
    add(summary, QStringLiteral("默认回复"), QString::number(f.byDefault));
    add(summary, QStringLiteral("未知消息/图片回复"), QString::number(f.byUnknownOrPicture));
    add(summary, QStringLiteral("跳过"), QString::number(f.skipped));
    add(summary, QStringLiteral("发送失败"), QString::number(f.failed));
    add(summary, QStringLiteral("发送未确认"), QString::number(f.unconfirmed));
    add(summary, QStringLiteral("知识库回复"), QString::number(f.byKnowledge));
    add(summary, QStringLiteral("AI 回复"), QString::number(f.byAi));
    add(summary, QStringLiteral("AI 建议（未发送）"), QString::number(f.aiSuggested));
    add(summary, QStringLiteral("转人工"), QString::number(f.handedOver));
    // What the AI cost: the questions asked, the requests they took (retries included).
    add(summary, QStringLiteral("AI 调用次数"), QString::number(f.aiQuestions));
    add(summary, QStringLiteral("AI 请求次数（含重试）"), QString::number(f.aiRequests));
    add(summary, QStringLiteral("AI 失败"), QString::number(f.aiFailures));
    add(summary, QStringLiteral("AI 用量（token）"), QString::number(f.aiTokens));
    // Without AI questions both time cells stay empty, and the average is not divided by zero. The
    // average is cut to whole milliseconds first: 10000 ms over 3 questions give 3333, shown as
    // 3.3.
    add(summary, QStringLiteral("AI 总用时（秒）"), f.aiQuestions ? seconds(f.aiMs) : QString());
    add(summary, QStringLiteral("AI 平均用时（秒）"),
        f.aiQuestions ? seconds(f.aiMs / f.aiQuestions) : QString());
    add(summary, QStringLiteral("回复用时中位数（秒）"), seconds(f.medianWaitMs));
    add(summary, QStringLiteral("回复用时P90（秒）"), seconds(f.p90WaitMs));
    // Handling time is taken per delivered line from seen_at, while the reply times above are per
    // answered message from the start of the buyer's wait, so the two can cover different numbers
    // of entries.
    add(summary, QStringLiteral("助手处理用时中位数（秒）"), seconds(f.medianReplyMs));
    add(summary, QStringLiteral("助手处理用时P90（秒）"), seconds(f.p90ReplyMs));
    add(summary, QStringLiteral("3分钟内回复率"), percent(f.shareWithin3Min()),
        QString::number(f.answeredWithin3Min));
    add(summary, QStringLiteral("5分钟内回复率"), percent(f.shareWithin5Min()),
        QString::number(f.answeredWithin5Min));
    for (const CountedText& c : f.answeredBy)
        add(QStringLiteral("回复来源"), activity::label(c.text), QString::number(c.count));
    for (const CountedText& c : f.skippedReasons)
        add(QStringLiteral("跳过原因"), c.text, QString::number(c.count));
    for (int i = 0; i < f.waitBuckets.size(); ++i)
        add(QStringLiteral("回复用时分布"), replyTimeBucketLabel(i),
            QString::number(f.waitBuckets[i]));
    for (int i = 0; i < f.replyTimeBuckets.size(); ++i)
        add(QStringLiteral("助手处理用时分布"), replyTimeBucketLabel(i),
            QString::number(f.replyTimeBuckets[i]));
    const QString slotFormat =
        period.byHour ? QStringLiteral("yyyy-MM-dd HH:00") : QStringLiteral("yyyy-MM-dd");
    for (const TimelinePoint& p : f.timeline)
        add(period.byHour ? QStringLiteral("每小时（消息/回复）")
                          : QStringLiteral("每天（消息/回复）"),
            p.start.toString(slotFormat), QString::number(p.messages), QString::number(p.replies));
    for (const RuleHits& r : f.topRules)
        add(QStringLiteral("命中最多的规则"), r.keywords, QString::number(r.hits),
            QStringLiteral("规则ID ") + QString::number(r.ruleId));
    for (const CountedText& c : f.topUnanswered)
        add(QStringLiteral("未匹配最多的问题"), c.text, QString::number(c.count));

    // Every line of the period, oldest first.
    text += QLatin1String("\r\n");
    // Several shops' lines together: each names its shop, in a column after today's ones.
    const bool merged = m_shops.merged.size() > 1;
    // The headings, the SELECT below and the fields of each row share one order; a new column has
    // to go into all three at the same place.
    QStringList headers{
        QStringLiteral("时间"),     QStringLiteral("看到消息"), QStringLiteral("类型"),
        QStringLiteral("买家ID"),   QStringLiteral("昵称"),     QStringLiteral("买家消息"),
        QStringLiteral("处理"),     QStringLiteral("规则ID"),   QStringLiteral("规则关键词"),
        QStringLiteral("回复内容"), QStringLiteral("结果"),     QStringLiteral("说明"),
        QStringLiteral("剩余秒数")};
    if (merged)
        headers << QStringLiteral("店铺");
    text += csv::row(headers);
    // The SELECT has a fourteenth column in either case, the shop or NULL, so the other positions
    // do not shift. Each record numbers its own ids, so with several shops the shop comes before
    // id to settle lines with the same time.
    QSqlQuery q(m_db);
    if (!run(q,
             QStringLiteral("SELECT at, seen_at, kind, uid, nickname, message, decision, rule_id,"
                            " rule_keywords, sent, outcome, detail, seconds_left, %1 FROM activity"
                            " WHERE at >= ? AND at < ? ORDER BY at, %2id")
                 .arg(merged ? QStringLiteral("shop") : QStringLiteral("NULL"),
                      merged ? QStringLiteral("shop, ") : QString()),
             {period.from.toMSecsSinceEpoch(), period.to.toMSecsSinceEpoch()}, errorText)) {
        // Once cancelled, the temporary file is discarded and path is not replaced by a half
        // export.
        file.cancelWriting();
        return false;
    }
    // Two instances, because each remembers a single minute; at and seen_at often differ, and
    // sharing one would make them displace each other's prefix.
    LocalTimeText atText;
    LocalTimeText seenText;
    while (q.next()) {
        const bool event = q.value(2).toString() == QLatin1String("event");
        QStringList fields{atText(q.value(0).toLongLong()),
                           seenText(q.value(1).toLongLong()),
                           event ? QStringLiteral("事件") : QStringLiteral("消息"),
                           csv::textField(q.value(3).toString()),
                           csv::textField(q.value(4).toString()),
                           csv::textField(q.value(5).toString()),
                           csv::field(activity::label(q.value(6).toString())),
                           q.value(7).isNull() ? QString() : q.value(7).toString(),
                           csv::textField(q.value(8).toString()),
                           csv::textField(q.value(9).toString()),
                           csv::field(activity::label(q.value(10).toString())),
                           csv::textField(q.value(11).toString()),
                           q.value(12).isNull() ? QString() : q.value(12).toString()};
        // The shop number from the view is the index into the merged list, which is why the paths
        // given to openFiles() must be in the same order.
        if (merged)
            fields << csv::textField(m_shops.merged.value(q.value(13).toInt()));
        text += csv::row(fields);
        // size() counts UTF-16 units, not bytes, so a block can be larger on disk: 65537 Chinese
        // characters make about 196 KB of UTF-8.
        if (text.size() > 64 * 1024)
            flush();
        if (!written.ok())
            break;
    }
    // Writes the remainder, which for a short export is the whole content, so the result has to be
    // checked after this call too.
    flush();
    if (!written.ok()) {
        file.cancelWriting();
        // After cancelWriting() this does not save anything; it removes the temporary file and
        // leaves path as it was.
        file.commit();
        if (errorText)
            *errorText = QStringLiteral("无法写入文件 %1：%2").arg(path, written.error());
        return false;
    }
    // Putting the finished file in place can itself fail, so the export counts as done only after
    // this succeeds.
    if (const Status committed = WholeFile::commit(file); !committed) {
        if (errorText)
            *errorText = committed.error();
        return false;
    }
    return true;
}

} // namespace kelvarin
