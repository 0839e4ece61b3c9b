#pragma once

#include "activity_entry.h"
#include "activity_statistics.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QThread>
#include <QVector>
#include <optional>

namespace kelvarin {

class ActivityWriter;

// Which lines of the record to show.
struct ActivityFilter {
    enum class Show { All, Unmatched, Failures };
    Show show = Show::All;
    QString search; // a buyer's uid or nickname, or words of the message or the reply
};

// Today's figures for the status bar.

// The activity record in journal.db: every decision about a buyer's message and every event
// of the page, kept for 90 days. Appending only queues the line; a writer thread stores
// queued lines in batches, so the reply path never waits for the disk. Reading happens on
// the owner's thread over its own connection (WAL lets it read while the writer writes).
class ActivityRecord : public QObject {
    Q_OBJECT
public:
    static constexpr int kKeepDays = 90;

    explicit ActivityRecord(const QString& databasePath, QObject* parent = nullptr);
    ~ActivityRecord() override; // writes what is queued, then stops the writer

    // Creates the file and its table when missing and starts the writer, which drops lines
    // older than kKeepDays at once and every hour. False (and the reason) when the file cannot be
    // used: nothing is recorded.
    bool open(QString* errorText = nullptr);
    bool isOpen() const { return m_open; }
    const QString& path() const { return m_path; }
    // The owner's reading connection (statistics run their queries on it).
    QSqlDatabase readConnection() const { return m_db; }

    // Queues a line; atMs 0 means now.
    void append(ActivityEntry entry);
    // Blocks until every line appended so far is stored (closing, tests, benchmarks), or
    // while the file cannot be written, until the lines wait in memory for the next try.
    void waitForWritten();

    // Newest first: up to limit lines older than beforeId (0: from the newest).
    QVector<ActivityEntry> page(const ActivityFilter& filter, qint64 beforeId, int limit) const;
    // Lines newer than afterId, newest first, at most limit.
    QVector<ActivityEntry> newerThan(const ActivityFilter& filter, qint64 afterId, int limit) const;
    std::optional<ActivityEntry> entry(qint64 id) const;
    ActivityCounts countsSince(qint64 sinceMs) const;
    // The AI requests recorded since sinceMs (today's, for the daily cap after a restart).
    int aiRequestsSince(qint64 sinceMs) const;
    // Delivered replies per rule id.
    QHash<qint64, int> ruleHits() const;

signals:
    // Lines appended earlier can now be read.
    void written();
    // The writer could not store lines (disk full, another program's lock); said once until
    // writeRecovered(). The lines stay in memory (up to a bound) and are tried again.
    void writeFailed(const QString& error);
    // Lines are stored again after writeFailed(); those kept meanwhile are in the file.
    void writeRecovered();

private:
    QVector<ActivityEntry> select(const QString& where, const QVariantList& binds,
                                  const QString& order, int limit) const;

    QString m_path;
    QString m_connection;
    QSqlDatabase m_db;
    bool m_open = false;
    QThread m_thread;
    ActivityWriter* m_writer = nullptr;
};

} // namespace kelvarin
