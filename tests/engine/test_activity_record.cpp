// The activity record: what goes in comes out, newest first and page by page, with filters
// that cannot be turned into SQL; old lines go after 90 days; lines are written off the
// caller's thread; the decision log writes each decision once.

#include "activity_record.h"
#include "reply_notation.h"
#include "chat_report.h"
#include "decision_log.h"
#include "report_text.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace kelvarin;

namespace {

// Builds a buyer line with atMs, seenAtMs and secondsLeft left at their defaults; a test that
// needs a certain time sets it on the result. A ruleId of 0 stands for a line that no rule
// answered.
ActivityEntry message(const QString& uid, const QString& text, const QString& decision,
                      const QString& outcome, qint64 ruleId = 0) {
    ActivityEntry e;
    e.uid = uid;
    e.nickname = QStringLiteral("买家") + uid;
    e.message = text;
    e.decision = decision;
    e.outcome = outcome;
    e.ruleId = ruleId;
    // Only a delivered line carries reply text, so failed, unconfirmed and unsent ones have an
    // empty sent field.
    e.sent = outcome == activity::kDelivered ? QStringLiteral("回复") : QString();
    return e;
}

// Keeps the order of the entries and keeps empty texts too: an event without a message still adds
// an empty string to the list.
QStringList messagesOf(const QVector<ActivityEntry>& entries) {
    QStringList texts;
    for (const ActivityEntry& e : entries)
        texts << e.message;
    return texts;
}

} // namespace

// Each test that touches the disk has its own folder, so no lines leak between tests. The folder
// is declared before the record and is therefore destroyed after it: the file is closed before its
// folder is removed.
class ActivityRecordTest : public QObject {
    Q_OBJECT
private slots:
    void linesComeBackNewestFirstPageByPage() {
        QTemporaryDir dir;
        ActivityRecord record(dir.filePath("journal.db"));
        QVERIFY(record.open());
        // The rule ids cycle through 1, 2 and 3, so 450 lines give each rule exactly 150 hits, the
        // figure checked at the end.
        for (int i = 0; i < 450; ++i)
            record.append(message(QString::number(i % 7), QStringLiteral("问题%1").arg(i),
                                  activity::kRule, activity::kDelivered, 1 + i % 3));
        // append() only queues, so reading before this wait could miss lines still on their way to
        // the file.
        record.waitForWritten();

        const QVector<ActivityEntry> first = record.page({}, 0, 200);
        QCOMPARE(first.size(), 200);
        QCOMPARE(first.first().message, QStringLiteral("问题449"));
        // The cursor is the id of the last line already shown, and that line is not repeated. Page
        // one holds 449 down to 250, page two 249 down to 50, and page three the remaining 50; a
        // cursor of 0 starts at the newest.
        const QVector<ActivityEntry> second = record.page({}, first.last().id, 200);
        QCOMPARE(second.first().message, QStringLiteral("问题249"));
        const QVector<ActivityEntry> last = record.page({}, second.last().id, 200);
        QCOMPARE(last.size(), 50);
        QCOMPARE(last.last().message, QStringLiteral("问题0"));

        // Every field survives the trip.
        ActivityEntry full =
            message("u1", "多行\n消息", activity::kStopInput, activity::kNotSent, 9);
        full.ruleKeywords = QStringLiteral("价格#多少");
        full.detail = QStringLiteral("人工输入中");
        full.secondsLeft = 42;
        full.seenAtMs = 1000;
        // Two seconds into 1970 is far older than the 450 lines before it, yet this line is
        // expected first on the next page: newest means last appended, not latest atMs. It also
        // shows that an old line is not removed while the record stays open.
        full.atMs = 2000;
        record.append(full);
        record.waitForWritten();
        const std::optional<ActivityEntry> back = record.entry(record.page({}, 0, 1).first().id);
        // QVERIFY leaves the test when it fails, so the empty optional is never dereferenced
        // below.
        QVERIFY(back);
        QCOMPARE(back->message, full.message);
        QCOMPARE(back->ruleKeywords, full.ruleKeywords);
        QCOMPARE(back->detail, full.detail);
        QCOMPARE(back->secondsLeft, 42);
        QCOMPARE(back->seenAtMs, qint64(1000));
        QCOMPARE(back->atMs, qint64(2000));
        QCOMPARE(back->ruleId, qint64(9));

        // Hits count delivered replies per rule.
        const QHash<qint64, int> hits = record.ruleHits();
        QCOMPARE(hits.value(1) + hits.value(2) + hits.value(3), 450);
        QCOMPARE(hits.value(1), 150);
        // Rule 9's only line was not sent, so the rule is absent from the hash rather than present
        // with 0.
        QVERIFY(!hits.contains(9));
    }

    // The expected lists run newest first, the reverse of the append order in the test. The enum
    // travels as an int and is cast back there.
    void filtersAndSearch_data() {
        QTest::addColumn<int>("show");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        using Show = ActivityFilter::Show;
        QTest::newRow("all") << int(Show::All) << ""
                             << QStringList{"100%真的吗", "a_b", "在吗", "价格", "发货"};
        // A default reply counts as unmatched even though it was delivered, since no rule fitted
        // the message; that is why 在吗 is listed beside the unanswered a_b.
        QTest::newRow("unmatched") << int(Show::Unmatched) << "" << QStringList{"a_b", "在吗"};
        // Failed and unconfirmed sends both count as failures. A message left unanswered on
        // purpose, such as a_b, does not.
        QTest::newRow("failures") << int(Show::Failures) << "" << QStringList{"100%真的吗", "价格"};
        // This text occurs in no message, only in the nickname that message() builds from the uid,
        // so the search has to cover nicknames.
        QTest::newRow("by buyer") << int(Show::All) << "买家u2" << QStringList{"在吗"};
        QTest::newRow("percent is a character, not a wildcard")
            << int(Show::All) << "100%" << QStringList{"100%真的吗"};
        QTest::newRow("underscore too") << int(Show::All) << "a_b" << QStringList{"a_b"};
        // Pasted into the statement, this text would end the string and make the condition true
        // for every line. Taken as plain characters it occurs nowhere, so the result is empty.
        QTest::newRow("a quote cannot break out")
            << int(Show::All) << "' OR 1=1 --" << QStringList{};
        QTest::newRow("search within a filter")
            << int(Show::Failures) << "价" << QStringList{"价格"};
    }
    void filtersAndSearch() {
        QFETCH(int, show);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        ActivityRecord record(dir.filePath("journal.db"));
        QVERIFY(record.open());
        record.append(message("u1", "发货", activity::kRule, activity::kDelivered, 1));
        record.append(message("u3", "价格", activity::kRule, activity::kFailed, 1));
        record.append(message("u2", "在吗", activity::kDefault, activity::kDelivered));
        record.append(message("u4", "a_b", activity::kStopUnmatched, activity::kNotSent));
        record.append(message("u5", "100%真的吗", activity::kRule, activity::kUnconfirmed, 2));
        ActivityEntry event;
        event.kind = ActivityEntry::Kind::Event;
        event.decision = activity::kLoggedOut;
        record.append(event);
        record.waitForWritten();
        ActivityFilter filter{ActivityFilter::Show(show), search};
        QStringList got = messagesOf(record.page(filter, 0, 100));
        if (show == int(ActivityFilter::Show::All) && search.isEmpty()) {
            QCOMPARE(got.size(), 6); // with the event, which has no message
            got.removeAll(QString());
        }
        QCOMPARE(got, expected);
        // Lines newer than a given one follow the same filter.
        QCOMPARE(messagesOf(record.newerThan(filter, 0, 100)).size(),
                 record.page(filter, 0, 100).size());
    }

    // Answered counts today's two delivered lines. Unmatched counts the default reply and the
    // stopped message, so a default reply is in both figures, while the failed rule reply is in
    // neither.
    void countsOfTheDay() {
        QTemporaryDir dir;
        ActivityRecord record(dir.filePath("journal.db"));
        QVERIFY(record.open());
        // Taken once, before the lines are appended: should the clock pass midnight during the
        // test, the later lines still fall after this boundary.
        const qint64 midnight = QDate::currentDate().startOfDay().toMSecsSinceEpoch();
        ActivityEntry yesterday = message("u1", "昨天", activity::kRule, activity::kDelivered, 1);
        yesterday.atMs = midnight - 1000;
        record.append(yesterday);
        record.append(message("u1", "今天", activity::kRule, activity::kDelivered, 1));
        record.append(message("u2", "今天", activity::kDefault, activity::kDelivered));
        record.append(message("u3", "今天", activity::kStopUnmatched, activity::kNotSent));
        record.append(message("u4", "今天", activity::kRule, activity::kFailed, 1));
        record.waitForWritten();
        const ActivityCounts counts = record.countsSince(midnight);
        QCOMPARE(counts.answered, 2);
        QCOMPARE(counts.unmatched, 2);
    }

    void keepsNinetyDaysInWalMode() {
        QTemporaryDir dir;
        const QString path = dir.filePath("journal.db");
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The 64-bit type matters: 120 days are 10,368,000,000 ms, more than a 32-bit int can hold
        // when age is multiplied by day.
        const qint64 day = 24LL * 3600 * 1000;
        {
            ActivityRecord record(path);
            QVERIFY(record.open());
            for (int age : {120, 91, 89, 0}) {
                ActivityEntry e =
                    message("u", QString::number(age), activity::kRule, activity::kDelivered, 1);
                e.atMs = now - age * day;
                record.append(e);
            }
        } // closing stores what is queued
        ActivityRecord reopened(path);
        QVERIFY(reopened.open());
        reopened.waitForWritten(); // the old lines go on the writer's thread
        // The lines of 120 and 91 days are gone and the one of 89 days stays. "0" comes first
        // because it was appended last.
        QCOMPARE(messagesOf(reopened.page({}, 0, 10)), (QStringList{"0", "89"}));

        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("PRAGMA journal_mode") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("wal"));
        // The query and then the handle must let go of the connection before removeDatabase(), or
        // Qt warns that it is still in use.
        q = QSqlQuery();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("peek");
    }

    // The caller only queues: while another connection holds the file locked, every append
    // returns (a write on the caller's thread would have failed on the lock and lost them),
    // and the lines land once the lock is gone.
    void appendingNeverWaitsForTheDisk() {
        QTemporaryDir dir;
        const QString path = dir.filePath("journal.db");
        ActivityRecord record(path);
        QVERIFY(record.open());
        QSignalSpy written(&record, &ActivityRecord::written);
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "locker");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery lock(db);
            // In WAL mode this keeps other connections from writing but not from reading. The
            // record is opened beforehand, so only its writes meet the lock.
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            for (int i = 0; i < 1000; ++i)
                record.append(
                    message("u", QString::number(i), activity::kRule, activity::kDelivered, 1));
            QThread::msleep(300); // the writer is stuck on the lock meanwhile
            QCOMPARE(written.count(), 0);
            QVERIFY(lock.exec("COMMIT"));
            lock = QSqlQuery();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("locker");
        }
        record.waitForWritten();
        // The limit is above 1000, so lines stored twice would show as well as lost ones.
        QCOMPARE(record.page({}, 0, 2000).size(), 1000);
        QTRY_VERIFY(written.count() >= 1);
    }

    // Another program holds journal.db locked for 20 s while replies go out: the failure is
    // said once, the lines wait in memory, and once the lock is gone every line is stored,
    // in order, and the recovery is said.
    void aLongLockLosesNoLine() {
        QTemporaryDir dir;
        const QString path = dir.filePath("journal.db");
        ActivityRecord record(path);
        QVERIFY(record.open());
        QSignalSpy failed(&record, &ActivityRecord::writeFailed);
        QSignalSpy recovered(&record, &ActivityRecord::writeRecovered);
        record.append(message("u", "0", activity::kRule, activity::kDelivered, 1));
        record.waitForWritten();
        // The text of the next line. After the loop it is also the number of lines appended, the
        // first one included.
        int appended = 1;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "long-locker");
            db.setDatabaseName(path);
            QVERIFY(db.open());
            QSqlQuery lock(db);
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            QElapsedTimer held;
            held.start();
            while (held.elapsed() < 20000) {
                record.append(message("u", QString::number(appended++), activity::kRule,
                                      activity::kDelivered, 1));
                // Unlike a plain sleep, qWait() runs the event loop, so signals queued to this
                // thread arrive during the lock. One line per 250 ms makes about 80 in 20 s, well
                // under the page limit used below.
                QTest::qWait(250);
            }
            QCOMPARE(failed.count(), 1);
            QCOMPARE(recovered.count(), 0);
            QVERIFY(lock.exec("COMMIT"));
            lock = QSqlQuery();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("long-locker");
        }
        // Nothing is appended after the lock is released, so the writer has to try again by
        // itself, within 15 s.
        QTRY_COMPARE_WITH_TIMEOUT(recovered.count(), 1, 15000);
        record.waitForWritten();
        QStringList expected;
        // Counts down because pages come newest first. Comparing the whole list catches a lost,
        // doubled or swapped line, not just a wrong total.
        for (int i = appended - 1; i >= 0; --i)
            expected << QString::number(i);
        QCOMPARE(messagesOf(record.page({}, 0, 1000)), expected);
    }

    void unusableFileIsSaidAndNothingIsRecorded() {
        QTemporaryDir dir;
        // SQLite cannot open a directory as a database, which makes open() fail whatever the
        // user's file rights are.
        QVERIFY(QDir(dir.path()).mkdir("journal.db")); // a folder where the file should be
        ActivityRecord record(dir.filePath("journal.db"));
        QString error;
        QVERIFY(!record.open(&error));
        QVERIFY(!error.isEmpty());
        // After a failed open() the record must still accept calls: append() drops the line and
        // page() returns an empty list.
        record.append(message("u", "x", activity::kRule, activity::kDelivered, 1));
        record.waitForWritten(); // returns: nothing to wait for
        QVERIFY(record.page({}, 0, 10).isEmpty());
    }

    // The page shows the same message at every poll: one line per decision and outcome, with
    // the time it was first seen.
    void decisionLogWritesEachOutcomeOnce() {
        const ChatReport report = test::reportFrom(
            QStringList{"[有信]", "item", "在吗", "甲", "", "1", "1", "0", "100秒后超时"}.join(
                "<br>"));
        DispatchDecision d;
        d.basis = DispatchDecision::Basis::StopUnmatched;
        DecisionLog log;
        log.noteSeen(report, 1000);
        // The second sighting must not move the first: the line below carries 1000, neither 5000
        // nor the 6000 at which it is asked for.
        log.noteSeen(report, 5000);
        const DecisionLog::Outcome stopped{activity::kStopUnmatched, activity::kNotSent, {}, "x"};
        const std::optional<ActivityEntry> first = log.lineFor(report, d, stopped, 6000);
        QVERIFY(first);
        QCOMPARE(first->seenAtMs, qint64(1000));
        QCOMPARE(first->secondsLeft, 100);
        QCOMPARE(first->nickname, QStringLiteral("甲"));
        QVERIFY(!log.lineFor(report, d, stopped, 7000)); // the next poll: nothing new
        // The same message with another decision and outcome makes a new line, which is then
        // written once in its turn.
        d.basis = DispatchDecision::Basis::DefaultReply;
        const DecisionLog::Outcome sent{activity::kDefault, activity::kDelivered, "默认", {}};
        QVERIFY(log.lineFor(report, d, sent, 8000)); // forced at last: that is news
        QVERIFY(!log.lineFor(report, d, sent, 9000));
        // Markers and the merchant's own rows are no buyer message.
        QVERIFY(!log.lineFor(report, d, {QString(), activity::kNotSent, {}, {}}, 9000));
    }

    // A token has three parts split by ###. The label comes from the first part for a transfer or
    // a mark and from the second for a picture or a sticker; with 无 in both, the text stands
    // alone, line breaks included.
    void describesWhatWentOut_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("described");
        QTest::newRow("text") << "无###无###十元\n包邮"
                              << "十元\n包邮";
        QTest::newRow("picture") << "无###图片###a.jpg"
                                 << "[图片] a.jpg";
        QTest::newRow("sticker") << "无###表情###12"
                                 << "[大表情] 嗯？";
        QTest::newRow("last sticker") << "无###表情###15"
                                      << "[大表情] 晚安";
        // Sticker numbers start at 0, so 14 without a name is described as the 15th. The named
        // ones are not one unbroken run: 12 and 15 have names while 14 has none.
        QTest::newRow("sticker not offered") << "无###表情###14"
                                             << "[大表情] 第15个";
        QTest::newRow("transfer") << "转移###无###稍等"
                                  << "[转移] 稍等";
        QTest::newRow("mark") << "收藏###无###已收藏"
                              << "[收藏] 已收藏";
    }
    void describesWhatWentOut() {
        QFETCH(QString, token);
        QFETCH(QString, described);
        QCOMPARE(describeReply(test::replyFrom(token)), described);
    }
};

// Runs the tests under a QCoreApplication, without a display; it provides the event loop that
// qWait() and the QTRY checks depend on.
QTEST_GUILESS_MAIN(ActivityRecordTest)
#include "test_activity_record.moc"
