/*
 * Keeps the activity lines in an SQLite file, writing and reading on separate threads through
 * separate connections. The owner's append() stamps a line and queues it in the writer, whose
 * drain() takes the whole queue on the record's thread and inserts it in one transaction; page(),
 * newerThan(), entry() and the counting methods read through the owner's connection. The queue and
 * its counters are shared under one mutex, and a batch that fails goes back to the queue for a
 * later try. open() must succeed first: until then appended lines are dropped and queries come
 * back empty.
 */
#include "activity_record.h"

#include <limits>

#include "sql_query.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUuid>
#include <QWaitCondition>

namespace kelvarin {

namespace {

// entryFrom() reads these columns by position, 0 for id up to 18 for ai_failure, so the order here
// and the indexes there must change together.
const QString kColumns = QStringLiteral(
    "id,at,seen_at,kind,uid,nickname,message,decision,rule_id,rule_keywords,sent,outcome,"
    "detail,seconds_left,stage,ai_requests,ai_tokens,ai_ms,ai_failure");

// Run in full at every open(), hence IF NOT EXISTS throughout. An existing table is left as it is,
// so a new column also needs an entry in kAddedColumns to reach older files.
const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS activity("
    " id INTEGER PRIMARY KEY, at INTEGER NOT NULL, seen_at INTEGER, kind TEXT NOT NULL,"
    " uid TEXT, nickname TEXT, message TEXT, decision TEXT, rule_id INTEGER,"
    " rule_keywords TEXT, sent TEXT, outcome TEXT, detail TEXT, seconds_left INTEGER,"
    " stage TEXT, ai_requests INTEGER, ai_tokens INTEGER, ai_ms INTEGER, ai_failure TEXT)",
    "CREATE INDEX IF NOT EXISTS activity_at ON activity(at)",
    "CREATE INDEX IF NOT EXISTS activity_decision ON activity(decision)",
    "CREATE INDEX IF NOT EXISTS activity_outcome ON activity(outcome)",
    "CREATE INDEX IF NOT EXISTS activity_rule ON activity(rule_id)",
    // The statistics of a period: lines of one decision or one outcome between two times.
    "CREATE INDEX IF NOT EXISTS activity_decision_at ON activity(decision, at)",
    "CREATE INDEX IF NOT EXISTS activity_outcome_at ON activity(outcome, at)",
};

// Columns added since the first journal.db: an older file gets them, its lines kept (NULL).
const char* const kAddedColumns[][2] = {
    {"stage", "TEXT"},    {"ai_requests", "INTEGER"}, {"ai_tokens", "INTEGER"},
    {"ai_ms", "INTEGER"}, {"ai_failure", "TEXT"},
};

// Compares the table's present columns with kAddedColumns and adds those not found, so a second
// run changes nothing. Column 1 of each table_info row is the column's name.
bool addMissingColumns(QSqlQuery& q, QString* errorText) {
    QStringList present;
    if (q.exec(QStringLiteral("PRAGMA table_info(activity)")))
        while (q.next())
            present << q.value(1).toString();
    for (const auto& column : kAddedColumns) {
        const QString name = QString::fromLatin1(column[0]);
        if (present.contains(name))
            continue;
        if (!q.exec(QStringLiteral("ALTER TABLE activity ADD COLUMN %1 %2")
                        .arg(name, QLatin1String(column[1])))) {
            if (errorText)
                *errorText = q.lastError().text();
            return false;
        }
    }
    return true;
}

constexpr qint64 kDayMs = 24LL * 3600 * 1000;
// Looked at only when drain() runs: a writer with nothing to do does not wake up just to prune.
constexpr qint64 kPruneEveryMs = 3600LL * 1000;
// Lines kept in memory while journal.db cannot be written (a lock, a full disk), and how
// soon the writer tries again.
constexpr int kMaxWaitingLines = 50000;
constexpr int kRetryMs = 1000;

QString kindCode(ActivityEntry::Kind kind) {
    return kind == ActivityEntry::Kind::Event ? QStringLiteral("event") : QStringLiteral("message");
}

// Empty text is stored as NULL; entryFrom() turns NULL back into an empty string, so the round
// trip loses nothing.
QVariant textOrNull(const QString& text) {
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// Returns the connection even when opening failed, so callers check isOpen(). It belongs to the
// calling thread: Qt allows a connection to be used only on the thread that created it.
QSqlDatabase openConnection(const QString& path, const QString& name, QString* errorText) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path);
    // Two connections share the file, so a statement that meets the other's lock waits up to 5
    // seconds before it fails.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open() && errorText)
        *errorText = db.lastError().text();
    return db;
}

bool pruneOlderThan(QSqlDatabase db, qint64 limitMs) {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("DELETE FROM activity WHERE at < ?"));
    q.addBindValue(limitMs);
    return q.exec();
}

// The SQL condition of a filter, with its bound values appended to binds.
QString conditionOf(const ActivityFilter& filter, QVariantList& binds) {
    QStringList parts;
    switch (filter.show) {
    case ActivityFilter::Show::All:
        break;
    case ActivityFilter::Show::Unmatched:
        parts << QStringLiteral("decision IN ('default','stopUnmatched')");
        break;
    case ActivityFilter::Show::Failures:
        parts << QStringLiteral("outcome IN ('failed','unconfirmed')");
        break;
    }
    // A search of blanks alone counts as no search and adds no condition.
    const QString words = filter.search.trimmed();
    if (!words.isEmpty()) {
        QString escaped = words;
        // The backslash is doubled first; done last, it would also double the ones put before %
        // and _. A search for 50% becomes the pattern %50\%%, which matches the percent sign
        // literally.
        escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
            .replace(QLatin1Char('%'), QLatin1String("\\%"))
            .replace(QLatin1Char('_'), QLatin1String("\\_"));
        const QString pattern = QLatin1Char('%') + escaped + QLatin1Char('%');
        parts << QStringLiteral("(uid LIKE ? ESCAPE '\\' OR nickname LIKE ? ESCAPE '\\' OR "
                                "message LIKE ? ESCAPE '\\' OR sent LIKE ? ESCAPE '\\')");
        binds << pattern << pattern << pattern << pattern;
    }
    // Empty when neither part applies; callers test for that before they add WHERE or AND.
    return parts.join(QStringLiteral(" AND "));
}

// NULL reads as 0 or empty text, which are the defaults for most fields. The two fields where 0 is
// a real value, secondsLeft and aiMs, are tested for NULL and become -1.
ActivityEntry entryFrom(const QSqlQuery& q) {
    ActivityEntry e;
    e.id = q.value(0).toLongLong();
    e.atMs = q.value(1).toLongLong();
    e.seenAtMs = q.value(2).toLongLong();
    e.kind = q.value(3).toString() == QLatin1String("event") ? ActivityEntry::Kind::Event
                                                             : ActivityEntry::Kind::Message;
    e.uid = q.value(4).toString();
    e.nickname = q.value(5).toString();
    e.message = q.value(6).toString();
    e.decision = q.value(7).toString();
    e.ruleId = q.value(8).toLongLong();
    e.ruleKeywords = q.value(9).toString();
    e.sent = q.value(10).toString();
    e.outcome = q.value(11).toString();
    e.detail = q.value(12).toString();
    e.secondsLeft = q.value(13).isNull() ? -1 : q.value(13).toInt();
    e.stage = q.value(14).toString();
    e.aiRequests = q.value(15).toInt();
    e.aiTokens = q.value(16).toInt();
    e.aiMs = q.value(17).isNull() ? -1 : q.value(17).toLongLong();
    e.aiFailure = q.value(18).toString();
    return e;
}

} // namespace

// Lives on the record's thread with its own connection; stores what the owner queued.
class ActivityWriter : public QObject {
    Q_OBJECT
public:
    ActivityWriter(QString path, QString connection)
        : m_path(std::move(path)), m_connection(std::move(connection)) {}
    ~ActivityWriter() override { closeConnection(); }

    // Called from the owner's thread.
    void enqueue(ActivityEntry entry) {
        QMutexLocker lock(&m_mutex);
        m_queue.append(std::move(entry));
        // Counted under the same lock as the append, so a waitUntilStored() that starts later
        // includes this line.
        ++m_queued;
        postDrain();
    }
    // Called from the owner's thread: old lines go at the writer's next turn, not on the
    // caller's thread (after a long break that can be many lines).
    void requestPrune() {
        QMutexLocker lock(&m_mutex);
        m_pruneWanted = true;
        ++m_queued;
        postDrain();
    }
    // With m_mutex held: one drain at a time is waiting in the writer's event queue.
    void postDrain() {
        if (m_drainPosted)
            return;
        m_drainPosted = true;
        QMetaObject::invokeMethod(this, &ActivityWriter::drain, Qt::QueuedConnection);
    }
    void waitUntilStored() {
        QMutexLocker lock(&m_mutex);
        // Only work queued up to this moment is waited for; lines added during the wait do not
        // prolong it. Must not be called on the writer's thread, which would then wait for its own
        // drain().
        const quint64 target = m_queued;
        // While the file cannot be written the lines wait in memory; nobody waits for them.
        while (m_stored < target && !m_failing)
            m_storedCondition.wait(&m_mutex);
    }
    // On the writer's thread, as its last act.
    void closeConnection() {
        if (!m_db.isValid())
            return;
        m_db.close();
        // The handle has to be let go before removeDatabase(), since Qt regards the connection as
        // in use while a copy of it exists.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }

    // Takes everything queued in one swap and does the SQL without the mutex, so the owner's
    // enqueue() is not held up by a slow disk. The lock is taken again only to settle the
    // counters.
    void drain() {
        QVector<ActivityEntry> batch;
        bool prune = false;
        {
            QMutexLocker lock(&m_mutex);
            batch.swap(m_queue);
            prune = m_pruneWanted;
            m_pruneWanted = false;
            // Cleared in the same locked block as the swap: a line queued from here on missed this
            // batch, and its enqueue() must be able to post another drain.
            m_drainPosted = false;
        }
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // m_lastPruneMs starts at 0, so the first drain prunes even without a request; later ones
        // do so once more than an hour has passed.
        if ((prune || now - m_lastPruneMs > kPruneEveryMs) && ensureOpen()) {
            m_lastPruneMs = now;
            pruneOlderThan(m_db, now - ActivityRecord::kKeepDays * kDayMs);
        }
        const bool stored = batch.isEmpty() || store(batch);
        QMutexLocker lock(&m_mutex);
        // A prune request was counted in m_queued as one piece of work and is settled here, or a
        // waiting owner would never reach its target.
        m_stored += prune ? 1 : 0;
        if (stored) {
            m_stored += batch.size();
            m_failing = false;
        } else {
            keepForLater(std::move(batch));
        }
        m_storedCondition.wakeAll();
    }

signals:
    void recovered();
    void stored();
    void failed(const QString& error);

private:
    // Opens on first use rather than in the constructor, which runs on the owner's thread; the
    // connection must be created on the writer's.
    bool ensureOpen() {
        if (m_db.isOpen())
            return true;
        QString error;
        m_db = openConnection(m_path, m_connection, &error);
        if (!m_db.isOpen()) {
            fail(error);
            return false;
        }
        // This setting belongs to the connection and is not kept in the file, so it is made at
        // each opening, unlike the WAL mode that open() sets.
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
        return true;
    }

    // All or nothing: a failed insert or commit rolls the whole batch back, so drain() can requeue
    // it without storing any line twice.
    bool store(const QVector<ActivityEntry>& batch) {
        if (!ensureOpen())
            return false;
        m_db.transaction();
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("INSERT INTO activity(at,seen_at,kind,uid,nickname,message,"
                                 "decision,rule_id,rule_keywords,sent,outcome,detail,"
                                 "seconds_left,stage,ai_requests,ai_tokens,ai_ms,ai_failure)"
                                 " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
        // The values are bound by position and must follow the column list above. id is left out
        // because SQLite assigns it.
        for (const ActivityEntry& e : batch) {
            q.addBindValue(e.atMs);
            q.addBindValue(e.seenAtMs ? QVariant(e.seenAtMs) : QVariant());
            q.addBindValue(kindCode(e.kind));
            q.addBindValue(textOrNull(e.uid));
            q.addBindValue(textOrNull(e.nickname));
            q.addBindValue(textOrNull(e.message));
            q.addBindValue(textOrNull(e.decision));
            q.addBindValue(e.ruleId ? QVariant(e.ruleId) : QVariant());
            q.addBindValue(textOrNull(e.ruleKeywords));
            q.addBindValue(textOrNull(e.sent));
            q.addBindValue(textOrNull(e.outcome));
            q.addBindValue(textOrNull(e.detail));
            q.addBindValue(e.secondsLeft >= 0 ? QVariant(e.secondsLeft) : QVariant());
            q.addBindValue(textOrNull(e.stage));
            // aiMs decides whether the AI was asked. A call refused without a request keeps its 0
            // in ai_requests, whereas a line that never involved the AI gets NULL in all three
            // columns.
            const bool asked = e.aiMs >= 0;
            q.addBindValue(asked ? QVariant(e.aiRequests) : QVariant());
            q.addBindValue(asked ? QVariant(e.aiTokens) : QVariant());
            q.addBindValue(asked ? QVariant(e.aiMs) : QVariant());
            q.addBindValue(textOrNull(e.aiFailure));
            if (!q.exec()) {
                const QString error = q.lastError().text();
                q.finish();
                m_db.rollback();
                fail(error);
                return false;
            }
        }
        if (!m_db.commit()) {
            const QString error = m_db.lastError().text();
            m_db.rollback();
            fail(error);
            return false;
        }
        if (m_failureSaid) {
            m_failureSaid = false;
            emit recovered();
        }
        emit stored();
        return true;
    }

    // With m_mutex held: a batch that could not be stored goes back before the lines queued
    // since, the oldest given up beyond kMaxWaitingLines; another try follows.
    void keepForLater(QVector<ActivityEntry> batch) {
        m_failing = true;
        // The failed batch is older, so it goes in front and ids still follow the order of
        // queueing. With 49,990 failed lines and 30 new ones the queue holds 50,020, and the 20
        // oldest are dropped.
        batch += m_queue;
        m_queue.swap(batch);
        if (m_queue.size() > kMaxWaitingLines) {
            const qsizetype dropped = m_queue.size() - kMaxWaitingLines;
            m_queue.remove(0, dropped);
            m_stored += quint64(dropped); // settled: nobody waits for them any more
            m_dropped += quint64(dropped);
        }
        // At most one retry timer runs at a time. New lines post their own drain, so a try can
        // also come sooner.
        if (!m_retryPending) {
            m_retryPending = true;
            QTimer::singleShot(kRetryMs, this, [this] {
                QMutexLocker lock(&m_mutex);
                m_retryPending = false;
                postDrain();
            });
        }
    }

    // Reports the first failure of a series only; store() clears the flag on its next success and
    // emits recovered(). The flag is used on the writer's thread alone and needs no lock.
    void fail(const QString& error) {
        if (m_failureSaid)
            return;
        m_failureSaid = true;
        emit failed(error);
    }

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    qint64 m_lastPruneMs = 0;
    bool m_failureSaid = false;
    bool m_failing = false;
    bool m_retryPending = false;
    quint64 m_dropped = 0;

    QMutex m_mutex;
    QWaitCondition m_storedCondition;
    QVector<ActivityEntry> m_queue;
    // Work handed in and work settled, both guarded by m_mutex. They only grow, which lets
    // waitUntilStored() compare m_stored with an earlier value of m_queued.
    quint64 m_queued = 0;
    quint64 m_stored = 0;
    bool m_drainPosted = false;
    bool m_pruneWanted = false;
};

ActivityRecord::ActivityRecord(const QString& databasePath, QObject* parent)
    : QObject(parent), m_path(databasePath),
      m_connection(QStringLiteral("activity-") + QUuid::createUuid().toString(QUuid::Id128)) {}

ActivityRecord::~ActivityRecord() {
    if (m_writer) {
        // quit() ends the event loop, and the finished handler set up in open() does the last
        // drain. The writer may be deleted only after wait(), when its thread can no longer touch
        // it.
        m_thread.quit(); // what is still queued is stored as the thread finishes
        m_thread.wait();
        delete m_writer;
    }
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connection);
}

// Prepares the file on the owner's connection before the writer exists, so the writer finds the
// table and its columns in place. A second call after success does nothing.
bool ActivityRecord::open(QString* errorText) {
    if (m_open)
        return true;
    m_db = openConnection(m_path, m_connection, errorText);
    if (!m_db.isOpen())
        return false;
    QSqlQuery q(m_db);
    // WAL: the view reads while the writer writes, and a crash loses at most the last batch.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
        if (errorText)
            *errorText = q.lastError().text();
        return false;
    }
    for (const char* statement : kSchema) {
        if (!q.exec(QString::fromLatin1(statement))) {
            if (errorText)
                *errorText = q.lastError().text();
            return false;
        }
    }
    if (!addMissingColumns(q, errorText))
        return false;
    m_writer = new ActivityWriter(m_path, m_connection + QStringLiteral("-writer"));
    m_writer->moveToThread(&m_thread);
    connect(m_writer, &ActivityWriter::stored, this, &ActivityRecord::written);
    connect(m_writer, &ActivityWriter::failed, this, &ActivityRecord::writeFailed);
    connect(m_writer, &ActivityWriter::recovered, this, &ActivityRecord::writeRecovered);
    // The writer's connection must be closed on the thread that used it.
    connect(&m_thread, &QThread::finished, m_writer, [writer = m_writer] {
        writer->drain();
        writer->closeConnection();
    });
    m_thread.setObjectName(QStringLiteral("activity-writer"));
    m_thread.start(QThread::LowPriority);
    m_writer->requestPrune();
    m_open = true;
    return true;
}

void ActivityRecord::append(ActivityEntry entry) {
    if (!m_open)
        return;
    // Stamped here and not when stored, so a line that waits out a locked file keeps its true
    // time.
    if (entry.atMs == 0)
        entry.atMs = QDateTime::currentMSecsSinceEpoch();
    m_writer->enqueue(std::move(entry));
}

void ActivityRecord::waitForWritten() {
    if (m_writer)
        m_writer->waitUntilStored();
}

// where and order go into the SQL as plain text and must come from this code; anything typed by
// the user belongs in binds.
QVector<ActivityEntry> ActivityRecord::select(const QString& where, const QVariantList& binds,
                                              const QString& order, int limit) const {
    QVector<ActivityEntry> entries;
    if (!m_open)
        return entries;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    QString sql = QStringLiteral("SELECT ") + kColumns + QStringLiteral(" FROM activity");
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + order + QStringLiteral(" LIMIT ?");
    // SQLite takes a negative LIMIT as no limit, so a negative value is raised to 0 and gives no
    // lines.
    if (!runSql(q, sql, binds + QVariantList{qMax(0, limit)}, nullptr))
        return entries;
    while (q.next())
        entries.append(entryFrom(q));
    return entries;
}

QVector<ActivityEntry> ActivityRecord::page(const ActivityFilter& filter, qint64 beforeId,
                                            int limit) const {
    QVariantList binds;
    QString where = conditionOf(filter, binds);
    // With beforeId 0 the page starts at the newest line; to go further back, pass the smallest id
    // already shown.
    if (beforeId > 0) {
        where = where.isEmpty() ? QStringLiteral("id < ?") : where + QStringLiteral(" AND id < ?");
        binds << beforeId;
    }
    return select(where, binds, QStringLiteral("id DESC"), limit);
}

// Newest first: when more than limit lines have arrived, those closest to afterId are the ones
// left out. After id 100, with ids up to 350 and a limit of 200, the result is 350 down to 151.
QVector<ActivityEntry> ActivityRecord::newerThan(const ActivityFilter& filter, qint64 afterId,
                                                 int limit) const {
    QVariantList binds;
    QString where = conditionOf(filter, binds);
    where = where.isEmpty() ? QStringLiteral("id > ?") : where + QStringLiteral(" AND id > ?");
    binds << afterId;
    return select(where, binds, QStringLiteral("id DESC"), limit);
}

std::optional<ActivityEntry> ActivityRecord::entry(qint64 id) const {
    const QVector<ActivityEntry> found =
        select(QStringLiteral("id = ?"), {id}, QStringLiteral("id"), 1);
    if (found.isEmpty())
        return std::nullopt;
    return found.first();
}

ActivityCounts ActivityRecord::countsSince(qint64 sinceMs) const {
    if (!m_open)
        return {};
    // The largest qint64 as the end leaves the period open towards the future.
    return countActivity(m_db, sinceMs, std::numeric_limits<qint64>::max());
}

int ActivityRecord::aiRequestsSince(qint64 sinceMs) const {
    if (!m_open)
        return 0;
    QSqlQuery q(m_db);
    // SUM gives NULL when no line matches or none involved the AI; COALESCE makes that 0.
    q.prepare(QStringLiteral("SELECT COALESCE(SUM(ai_requests), 0) FROM activity WHERE at >= ?"));
    q.addBindValue(sinceMs);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// Counts delivered replies alone, so failed or unconfirmed ones do not add to a rule's hits. A
// rule without any is absent from the hash, not present with 0.
QHash<qint64, int> ActivityRecord::ruleHits() const {
    QHash<qint64, int> hits;
    if (!m_open)
        return hits;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    if (q.exec(QStringLiteral("SELECT rule_id, COUNT(*) FROM activity WHERE rule_id IS NOT NULL"
                              " AND outcome = 'delivered' GROUP BY rule_id"))) {
        while (q.next())
            hits.insert(q.value(0).toLongLong(), q.value(1).toInt());
    }
    return hits;
}

} // namespace kelvarin

#include "activity_record.moc"
