// Statistics of the activity record on a hand-made day whose figures are known: counts by
// decision, reply-time median/p90 and buckets, the within-3/5-minutes shares, the timeline,
// the top lists, local midnight as the boundary, and the CSV export read back field by field.

#include "activity_record.h"
#include "activity_statistics.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

namespace {

struct Line {
    int dayOffset; // 0 the fixture's today, -1 yesterday
    const char* seen;
    const char* at;
    const char* uid;
    const char* message;
    const char* decision;
    const char* outcome;
    qint64 ruleId;
    const char* keywords;
    int secondsLeft;
    const char* detail;
};

// The fixture's today is two days ago, so that the 90 days kept hold every line.
QDate fixtureDay() {
    return QDate::currentDate().addDays(-2);
}

QDateTime timeOf(int dayOffset, const char* hms) {
    return QDateTime(fixtureDay().addDays(dayOffset),
                     QTime::fromString(QString::fromLatin1(hms), QStringLiteral("HH:mm:ss.zzz")));
}

const QString kQuoted = QStringLiteral("说\"你好\", 在吗\n第二行");
const QString kFormulaNick = QStringLiteral("=HYPERLINK(\"x\")");

// Times are HH:mm:ss.zzz; seen "" is a line seen when it was decided.
const Line kLines[] = {
    // 1: a rule in 4 s, the timer had 170 of 180 s left: waited 14 s in all.
    {0, "09:00:00.000", "09:00:04.000", "u1", "发货时间", "rule", "delivered", 7, "发货#快递", 170,
     ""},
    // 2: the default reply in 20 s, no timer.
    {0, "09:10:00.000", "09:10:20.000", "u2", "有优惠吗", "default", "delivered", 0, "", -1, ""},
    // 3: a picture reply in 8 s, but the page already showed the buyer over time.
    {0, "09:20:00.000", "09:20:08.000", "u3", "[图片]", "picture", "delivered", 0, "", 0, ""},
    // 4: left to the merchant, then a forced reply 150 s after it was seen, 80 s of waiting
    // before: 230 s in all, late for 3 minutes, in time for 5. One message, two lines.
    {0, "10:00:00.000", "10:00:00.000", "u4", "有优惠吗", "stopUnmatched", "notSent", 0, "", 100,
     ""},
    {0, "10:00:00.000", "10:02:30.000", "u4", "有优惠吗", "stopUnmatched", "delivered", 0, "", 95,
     ""},
    // 5: a default reply that failed.
    {0, "11:00:00.000", "11:00:05.000", "u5", "能便宜点吗", "default", "failed", 0, "", 150, ""},
    // 6-8: skipped, for two reasons.
    {0, "", "11:30:00.000", "u6", nullptr, "skipped", "notSent", 0, "", 160, "商家刚回复过"},
    {0, "", "11:40:00.000", "u7", "在吗", "skipped", "notSent", 0, "", 150, "商家刚回复过"},
    {0, "", "11:45:00.000", "u8", "包邮吗", "skipped", "notSent", 0, "", 150, "重复的回复"},
    // 9: the same rule again for the same buyer, 40 s, 5 s of waiting before.
    {0, "11:50:00.000", "11:50:40.000", "u1", "退货", "rule", "delivered", 7, "发货#快递", 175, ""},
    // 10: another rule in 90 s, no timer.
    {0, "11:55:00.000", "11:56:30.000", "u9", "尺码", "rule", "delivered", 9, "尺码#大小", -1, ""},
    // 11: the unknown-message reply in 2 s.
    {0, "11:58:00.000", "11:58:02.000", "u10", "[未知消息]", "unknown", "delivered", 0, "", 179,
     ""},
    // 12: seen before midnight, decided at midnight exactly: today's, in 10 s.
    {-1, "23:59:50.000", "00:00:00.000", "u11", "尺码", "rule", "delivered", 9, "尺码", 170, ""},
    // 13: decided a millisecond before midnight: yesterday's.
    {-1, "23:59:30.000", "23:59:59.999", "u12", "有优惠吗", "default", "delivered", 0, "", -1, ""},
};

void fill(ActivityRecord& record) {
    for (const Line& l : kLines) {
        ActivityEntry e;
        // Line 12 is decided on the next day of the one its seen time names.
        const int atDay = QByteArray(l.at) == "00:00:00.000" ? l.dayOffset + 1 : l.dayOffset;
        e.atMs = timeOf(atDay, l.at).toMSecsSinceEpoch();
        e.seenAtMs = *l.seen ? timeOf(l.dayOffset, l.seen).toMSecsSinceEpoch() : e.atMs;
        e.uid = QString::fromUtf8(l.uid);
        e.nickname = QStringLiteral("买家") + e.uid;
        e.message = l.message ? QString::fromUtf8(l.message) : kQuoted;
        e.decision = QString::fromUtf8(l.decision);
        e.outcome = QString::fromUtf8(l.outcome);
        e.ruleId = l.ruleId;
        e.ruleKeywords = QString::fromUtf8(l.keywords);
        e.secondsLeft = l.secondsLeft;
        e.detail = QString::fromUtf8(l.detail);
        if (e.uid == QLatin1String("u7"))
            e.nickname = kFormulaNick;
        record.append(e);
    }
    ActivityEntry pause;
    pause.kind = ActivityEntry::Kind::Event;
    pause.decision = activity::kPauseOn;
    pause.atMs = timeOf(0, "08:00:00.000").toMSecsSinceEpoch();
    record.append(pause);
    record.waitForWritten();
}

// RFC 4180, read independently of the writer.
QVector<QStringList> parseCsv(const QString& text) {
    QVector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        rows << (row << field);
    return rows;
}

// One buyer message of a shop: its uid, seconds after 09:00 it was seen, seconds to the line,
// the reply timer when seen (-1 none), decision and outcome, as "u1 0 10 -1 rule delivered".
using ShopLines = QStringList;

void fillShop(ActivityRecord& record, const ShopLines& lines) {
    for (const QString& line : lines) {
        const QStringList f = line.split(' ');
        ActivityEntry e;
        e.seenAtMs = timeOf(0, "09:00:00.000").addSecs(f[1].toInt()).toMSecsSinceEpoch();
        e.atMs = e.seenAtMs + f[2].toLongLong() * 1000;
        e.uid = f[0];
        e.message = QStringLiteral("在吗");
        e.secondsLeft = f[3].toInt();
        e.decision = f[4];
        e.outcome = f[5];
        record.append(e);
    }
    record.waitForWritten();
}

} // namespace

class ActivityStatisticsTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir.reset(new QTemporaryDir);
        m_record.reset(new ActivityRecord(m_dir->filePath("journal.db")));
        QVERIFY(m_record->open());
        fill(*m_record);
    }

    void figuresOfADay() {
        const ActivityStatistics stats(m_record->readConnection());
        QString error;
        const ActivityFigures f =
            stats.figures(StatisticsPeriod::today(timeOf(0, "12:00:00.000")), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));

        QCOMPARE(f.messages, 12); // line 4's two lines are one message; the event is none
        QCOMPARE(f.delivered, 8);
        QCOMPARE(f.byRule, 4);
        QCOMPARE(f.byDefault, 1);
        QCOMPARE(f.byUnknownOrPicture, 2);
        QCOMPARE(f.skipped, 3);
        QCOMPARE(f.failed, 1);
        QCOMPARE(f.skippedReasons, (QVector<CountedText>{{QStringLiteral("商家刚回复过"), 2},
                                                         {QStringLiteral("重复的回复"), 1}}));
        QCOMPARE(f.answeredBy, (QVector<CountedText>{{"rule", 4},
                                                     {"default", 1},
                                                     {"picture", 1},
                                                     {"stopUnmatched", 1},
                                                     {"unknown", 1}}));

        // Delivered in 2, 4, 8, 10, 20, 40, 90 and 150 s: rank 4 and rank 8 of 8.
        QCOMPARE(f.medianReplyMs, 10000);
        QCOMPARE(f.p90ReplyMs, 150000);
        QCOMPARE(f.replyTimeBuckets, (QVector<int>{2, 1, 2, 1, 2, 0}));

        // As the buyer waited, one per answered message: 3 (line 11), 14 (1), 20 (2), 20
        // (12), 45 (9), 90 (10), 188 (3: 180 s at least before it was seen) and 230 s (4).
        QCOMPARE(f.medianWaitMs, 20000);
        QCOMPARE(f.p90WaitMs, 230000);
        QCOMPARE(f.waitBuckets, (QVector<int>{1, 0, 3, 1, 1, 2}));
        QCOMPARE(f.unanswered, 4); // lines 5 to 8
        // The status bar's counts: delivered lines, and lines of unmatched messages (2, 4
        // twice, 5).
        QCOMPARE(f.unmatched, 4);
        const ActivityCounts counts =
            countActivity(m_record->readConnection(), timeOf(0, "00:00:00.000").toMSecsSinceEpoch(),
                          timeOf(1, "00:00:00.000").toMSecsSinceEpoch());
        QCOMPARE(counts.answered, f.delivered);
        QCOMPARE(counts.unmatched, f.unmatched);

        // In time for 3 minutes: 1, 2, 9, 10, 11, 12; line 4 only for 5; line 3 was over time.
        QCOMPARE(f.answeredWithin3Min, 6);
        QCOMPARE(f.answeredWithin5Min, 7);
        QCOMPARE(f.shareWithin3Min(), 0.5);

        QCOMPARE(f.timeline.size(), 24);
        QCOMPARE(f.timeline.first().start, timeOf(0, "00:00:00.000"));
        const QVector<int> messageHours{0, 9, 10, 11};
        const QVector<int> messageCounts{1, 3, 1, 7};
        const QVector<int> replyCounts{1, 3, 1, 3};
        int messages = 0;
        int replies = 0;
        for (int h = 0; h < 24; ++h) {
            const int i = messageHours.indexOf(h);
            QCOMPARE(f.timeline[h].messages, i < 0 ? 0 : messageCounts[i]);
            QCOMPARE(f.timeline[h].replies, i < 0 ? 0 : replyCounts[i]);
            messages += f.timeline[h].messages;
            replies += f.timeline[h].replies;
        }
        QCOMPARE(messages, f.messages);
        QCOMPARE(replies, f.delivered);

        // Rule 9's keywords as they read at its last answer; ties in rule order.
        QCOMPARE(f.topRules.size(), 2);
        QCOMPARE(f.topRules[0].ruleId, 7);
        QCOMPARE(f.topRules[0].hits, 2);
        QCOMPARE(f.topRules[1].ruleId, 9);
        QCOMPARE(f.topRules[1].keywords, QStringLiteral("尺码#大小"));
        QCOMPARE(f.topUnanswered, (QVector<CountedText>{{QStringLiteral("有优惠吗"), 2},
                                                        {QStringLiteral("能便宜点吗"), 1}}));
    }

    void midnightIsTheBoundaryOfDays() {
        const ActivityStatistics stats(m_record->readConnection());
        const QDateTime now = timeOf(0, "12:00:00.000");

        const ActivityFigures yesterday = stats.figures(StatisticsPeriod::yesterday(now));
        QCOMPARE(yesterday.messages, 1);
        QCOMPARE(yesterday.byDefault, 1);
        QCOMPARE(yesterday.medianReplyMs, 29999);
        QCOMPARE(yesterday.topUnanswered, (QVector<CountedText>{{QStringLiteral("有优惠吗"), 1}}));

        const ActivityFigures week = stats.figures(StatisticsPeriod::lastDays(7, now));
        QCOMPARE(week.messages, 13);
        QCOMPARE(week.timeline.size(), 7);
        QCOMPARE(week.timeline.last().start, timeOf(0, "00:00:00.000"));
        // Messages count on the day they were seen, replies on the day they went out.
        QCOMPARE(week.timeline.last().messages, 11);
        QCOMPARE(week.timeline.last().replies, 8);
        QCOMPARE(week.timeline[5].messages, 2);
        QCOMPARE(week.timeline[5].replies, 1);
        QCOMPARE(week.topUnanswered.first(), (CountedText{QStringLiteral("有优惠吗"), 3}));

        // Nothing the day before: no reply times, no shares, and no division by zero.
        const ActivityFigures empty = stats.figures(StatisticsPeriod::yesterday(now.addDays(-1)));
        QCOMPARE(empty.messages, 0);
        QCOMPARE(empty.medianReplyMs, -1);
        QCOMPARE(empty.shareWithin3Min(), 0.0);
        QCOMPARE(empty.timeline.size(), 24);
    }

    void periodsAreLocalDays() {
        const QDateTime now(QDate(2026, 3, 10), QTime(0, 0, 1));
        QCOMPARE(StatisticsPeriod::today(now).from, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
        QCOMPARE(StatisticsPeriod::today(now).to, QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
        QCOMPARE(StatisticsPeriod::yesterday(now).from, QDateTime(QDate(2026, 3, 9), QTime(0, 0)));
        QCOMPARE(StatisticsPeriod::yesterday(now).to, QDateTime(QDate(2026, 3, 10), QTime(0, 0)));
        QCOMPARE(StatisticsPeriod::lastDays(30, now).from,
                 QDateTime(QDate(2026, 2, 9), QTime(0, 0)));
        QVERIFY(!StatisticsPeriod::lastDays(7, now).byHour);
        QVERIFY(StatisticsPeriod::yesterday(now).byHour);
    }

    void csvHoldsFiguresAndLinesReadBackExactly() {
        const ActivityStatistics stats(m_record->readConnection());
        const QString path = m_dir->filePath("统计.csv");
        QString error;
        QVERIFY2(stats.exportCsv(StatisticsPeriod::today(timeOf(0, "12:00:00.000")), path, &error),
                 qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QVector<QStringList> rows = parseCsv(QString::fromUtf8(bytes.mid(3)));

        const auto figure = [&rows](const QString& category, const QString& item) {
            for (const QStringList& r : rows)
                if (r.size() == 4 && r[0] == category && r[1] == item)
                    return r[2];
            return QString();
        };
        QCOMPARE(figure("概况", "买家消息"), QStringLiteral("12"));
        QCOMPARE(figure("概况", "3分钟内回复率"), QStringLiteral("50.0%"));
        // Reply times as the buyer waited; Kelvarin's own handling time beside them.
        QCOMPARE(figure("概况", "回复用时中位数（秒）"), QStringLiteral("20.0"));
        QCOMPARE(figure("概况", "助手处理用时中位数（秒）"), QStringLiteral("10.0"));
        QCOMPARE(figure("概况", "已送达回复"), QStringLiteral("8"));
        QCOMPARE(figure("概况", "未匹配"), QStringLiteral("4"));
        QCOMPARE(figure("概况", "未回复的买家消息"), QStringLiteral("4"));
        QCOMPARE(figure("未匹配最多的问题", "有优惠吗"), QStringLiteral("2"));
        QCOMPARE(figure("回复用时分布", "5秒内"), QStringLiteral("1"));
        QCOMPARE(figure("助手处理用时分布", "5秒内"), QStringLiteral("2"));

        // The lines: a header, then today's 14 lines (the event included), oldest first.
        int header = -1;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].value(0) == QStringLiteral("时间"))
                header = i;
        QVERIFY(header > 0);
        QVERIFY(rows[header - 1] == QStringList{QString()}); // the empty row between
        const QVector<QStringList> lines = rows.mid(header + 1);
        QCOMPARE(lines.size(), 14);
        for (const QStringList& l : lines)
            QCOMPARE(l.size(), 13);
        QCOMPARE(lines.first()[0],
                 QStringLiteral("%1 00:00:00").arg(fixtureDay().toString(Qt::ISODate)));
        QCOMPARE(lines[1][2], QStringLiteral("事件"));
        QCOMPARE(lines[1][6], QStringLiteral("暂停自动回复"));

        // Quotes, a comma and a line break come back as written; a formula is defused.
        const auto lineOf = [&lines](const QString& uid) {
            for (const QStringList& l : lines)
                if (l[3] == uid)
                    return l;
            return QStringList();
        };
        QCOMPARE(lineOf("u6")[5], kQuoted);
        QCOMPARE(lineOf("u6")[11], QStringLiteral("商家刚回复过"));
        QCOMPARE(lineOf("u7")[4], QLatin1Char('\'') + kFormulaNick);
        QCOMPARE(lineOf("u1")[6], QStringLiteral("规则回复"));
        QCOMPARE(lineOf("u1")[8], QStringLiteral("发货#快递"));
        QCOMPARE(lineOf("u9")[12], QString()); // no timer
    }

    // Two shops' journals read as one count from the buyer's side as one journal would: every
    // message of every shop once (the same uid in two shops is two buyers), the reply times
    // ranked over all of them, and the counts the sum of each shop's.
    void severalShopsAddUp_data() {
        QTest::addColumn<ShopLines>("first");
        QTest::addColumn<ShopLines>("second");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("unanswered");
        QTest::addColumn<qint64>("medianWaitMs");
        QTest::addColumn<qint64>("p90WaitMs");
        QTest::addColumn<int>("within3Min");
        QTest::newRow("different buyers")
            << ShopLines{"u1 0 10 -1 rule delivered", "u2 100 30 -1 default delivered"}
            << ShopLines{"u3 200 50 -1 rule delivered"} << 3 << 0 << qint64(30000) << qint64(50000)
            << 3;
        QTest::newRow("one uid seen at once in both shops")
            << ShopLines{"u1 0 5 -1 rule delivered"} << ShopLines{"u1 0 0 -1 stopUnmatched notSent"}
            << 2 << 1 << qint64(5000) << qint64(5000) << 1;
        QTest::newRow("a shop without lines")
            << ShopLines{} << ShopLines{"u1 0 20 -1 default delivered"} << 1 << 0 << qint64(20000)
            << qint64(20000) << 1;
        // 30 s waited before Kelvarin saw the first; the second was over time when seen.
        QTest::newRow("waits before Kelvarin saw them")
            << ShopLines{"u1 0 10 150 rule delivered"} << ShopLines{"u2 0 10 0 rule delivered"} << 2
            << 0 << qint64(40000) << qint64(190000) << 1;
    }
    void severalShopsAddUp() {
        QFETCH(ShopLines, first);
        QFETCH(ShopLines, second);
        const QString paths[] = {m_dir->filePath("a.db"), m_dir->filePath("b.db")};
        {
            ActivityRecord a(paths[0]);
            ActivityRecord b(paths[1]);
            QVERIFY(a.open() && b.open());
            fillShop(a, first);
            fillShop(b, second);
        }
        const StatisticsPeriod day = StatisticsPeriod::today(timeOf(0, "12:00:00.000"));
        QString error;
        QVERIFY2(ActivityStatistics::openFiles({paths[0], paths[1]}, "all", &error),
                 qPrintable(error));
        ActivityFigures each[2];
        for (int i = 0; i < 2; ++i) {
            const QString name = QStringLiteral("one%1").arg(i);
            QVERIFY2(ActivityStatistics::openFiles({paths[i]}, name, &error), qPrintable(error));
            each[i] = ActivityStatistics(QSqlDatabase::database(name)).figures(day, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
        }
        const ActivityStatistics all(QSqlDatabase::database("all"), 180,
                                     {QStringLiteral("全部店铺"), {"甲店", "乙店"}});
        const ActivityFigures f = all.figures(day, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QTEST(f.messages, "messages");
        QTEST(f.unanswered, "unanswered");
        QTEST(f.medianWaitMs, "medianWaitMs");
        QTEST(f.p90WaitMs, "p90WaitMs");
        QTEST(f.answeredWithin3Min, "within3Min");
        QCOMPARE(f.messages, each[0].messages + each[1].messages);
        QCOMPARE(f.delivered, each[0].delivered + each[1].delivered);
        QCOMPARE(f.unmatched, each[0].unmatched + each[1].unmatched);
        QCOMPARE(f.unanswered, each[0].unanswered + each[1].unanswered);
        QCOMPARE(f.byRule, each[0].byRule + each[1].byRule);
        int timed = 0;
        for (int n : f.waitBuckets)
            timed += n;
        QCOMPARE(timed, f.messages - f.unanswered);
    }

    // The export of all shops names each line's shop and its own figures' shop, and carries
    // what the AI cost; a shop's journal from before the AI columns reads as having no AI.
    void exportOfAllShopsNamesShopsAndTheAiCost() {
        const QString first = m_dir->filePath("journal.db");
        ActivityEntry asked;
        asked.atMs = timeOf(0, "09:30:00.000").toMSecsSinceEpoch();
        asked.seenAtMs = asked.atMs - 3000;
        asked.uid = "ai1";
        asked.message = QStringLiteral("能开发票吗");
        asked.decision = activity::kAi;
        asked.outcome = activity::kDelivered;
        asked.aiMs = 2400;
        asked.aiRequests = 2;
        asked.aiTokens = 310;
        m_record->append(asked);
        asked.uid = "ai2";
        asked.decision = activity::kDefault;
        asked.aiMs = 15000;
        asked.aiRequests = 1;
        asked.aiTokens = 0;
        asked.aiFailure = QStringLiteral("超时");
        m_record->append(asked);
        m_record->waitForWritten();

        // The second shop's journal as an older release wrote it.
        const QString second = m_dir->filePath("old.db");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old");
            db.setDatabaseName(second);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec("CREATE TABLE activity(id INTEGER PRIMARY KEY, at INTEGER NOT NULL,"
                           " seen_at INTEGER, kind TEXT NOT NULL, uid TEXT, nickname TEXT,"
                           " message TEXT, decision TEXT, rule_id INTEGER, rule_keywords TEXT,"
                           " sent TEXT, outcome TEXT, detail TEXT, seconds_left INTEGER)"));
            QVERIFY(q.prepare("INSERT INTO activity(at, seen_at, kind, uid, message, decision,"
                              " outcome) VALUES(?, ?, 'message', 'old1', '在吗', 'rule',"
                              " 'delivered')"));
            q.addBindValue(timeOf(0, "09:30:00.000").toMSecsSinceEpoch());
            q.addBindValue(timeOf(0, "09:29:58.000").toMSecsSinceEpoch());
            QVERIFY(q.exec());
        }
        QSqlDatabase::removeDatabase("old");

        QString error;
        QVERIFY2(ActivityStatistics::openFiles({first, second}, "both", &error), qPrintable(error));
        const ActivityStatistics stats(QSqlDatabase::database("both"), 180,
                                       {QStringLiteral("全部店铺"), {"甲店", "乙店"}});
        const QString path = m_dir->filePath("all.csv");
        QVERIFY2(stats.exportCsv(StatisticsPeriod::today(timeOf(0, "12:00:00.000")), path, &error),
                 qPrintable(error));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QVector<QStringList> rows = parseCsv(QString::fromUtf8(file.readAll().mid(3)));
        QHash<QString, QString> summary;
        int header = -1;
        for (int i = 0; i < rows.size(); ++i) {
            if (rows[i].size() == 4 && rows[i][0] == QStringLiteral("概况"))
                summary.insert(rows[i][1], rows[i][2]);
            if (rows[i].value(0) == QStringLiteral("时间"))
                header = i;
        }
        QCOMPARE(summary.value("店铺"), QStringLiteral("全部店铺"));
        QCOMPARE(summary.value("买家消息"), QStringLiteral("15")); // 12 + 2 AI + 1 old
        QCOMPARE(summary.value("AI 回复"), QStringLiteral("1"));
        QCOMPARE(summary.value("AI 调用次数"), QStringLiteral("2"));
        QCOMPARE(summary.value("AI 请求次数（含重试）"), QStringLiteral("3"));
        QCOMPARE(summary.value("AI 失败"), QStringLiteral("1"));
        QCOMPARE(summary.value("AI 用量（token）"), QStringLiteral("310"));
        QCOMPARE(summary.value("AI 总用时（秒）"), QStringLiteral("17.4"));
        QCOMPARE(summary.value("AI 平均用时（秒）"), QStringLiteral("8.7"));

        QVERIFY(header > 0);
        QCOMPARE(rows[header].size(), 14);
        QCOMPARE(rows[header].last(), QStringLiteral("店铺"));
        QStringList shopsAt0930;
        for (const QStringList& l : rows.mid(header + 1)) {
            QCOMPARE(l.size(), 14);
            if (l[0].endsWith("09:30:00"))
                shopsAt0930 << l[3] + "@" + l[13];
        }
        QCOMPARE(shopsAt0930, (QStringList{"ai1@甲店", "ai2@甲店", "old1@乙店"}));

        // One shop alone: no shop column, its name over the figures, no AI asked.
        QVERIFY2(ActivityStatistics::openFiles({second}, "second", &error), qPrintable(error));
        const ActivityStatistics one(QSqlDatabase::database("second"), 180,
                                     {QStringLiteral("乙店"), {}});
        QVERIFY2(one.exportCsv(StatisticsPeriod::today(timeOf(0, "12:00:00.000")), path, &error),
                 qPrintable(error));
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("概况,店铺,乙店,")));
        QVERIFY(text.contains(QStringLiteral("概况,AI 调用次数,0,")));
        QVERIFY(text.contains(QStringLiteral("概况,AI 平均用时（秒）,,")));
        QVERIFY(text.contains(QStringLiteral("剩余秒数\r\n")));
    }

    // More records than SQLite attaches, or one missing, are refused with the reason.
    void severalJournalsThatCannotBeReadAreReported() {
        QString error;
        QVERIFY(!ActivityStatistics::openFiles(
            {m_dir->filePath("journal.db"), m_dir->filePath("missing.db")}, "m1", &error));
        QVERIFY(error.contains("missing.db"));
        QVERIFY(!QFile::exists(m_dir->filePath("missing.db")));
        error.clear();
        QVERIFY(!ActivityStatistics::openFiles({}, "m2", &error));
        QVERIFY(!error.isEmpty());
    }

    void unreadableJournalIsReported() {
        QString error;
        QVERIFY(!ActivityStatistics::openFile(m_dir->filePath("missing.db"), "t1", &error));
        QVERIFY(error.contains("missing.db"));
        QVERIFY(!QFile::exists(m_dir->filePath("missing.db"))); // not created by the look

        QFile junk(m_dir->filePath("junk.db"));
        QVERIFY(junk.open(QIODevice::WriteOnly));
        junk.write(QByteArray(4096, 'x'));
        junk.close();
        error.clear();
        QVERIFY(!ActivityStatistics::openFile(junk.fileName(), "t2", &error));
        QVERIFY(!error.isEmpty());

        QVERIFY(ActivityStatistics::openFile(m_dir->filePath("journal.db"), "t3", &error));
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ActivityRecord> m_record;
};

QTEST_GUILESS_MAIN(ActivityStatisticsTest)
#include "test_activity_statistics.moc"
