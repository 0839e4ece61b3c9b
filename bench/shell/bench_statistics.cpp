// Statistics of a full activity record: a journal.db with 1,000,000 lines spread over the 90
// days the record keeps (about 11,000 a day: buyers, rules, default replies, skips, failures,
// events), then the time of each period's figures, of a CSV export and of the statistics
// view's opening (constructed, shown, figures worked out off the GUI thread, charts drawn).
// Prints figures; no test.
//
//   cmake --build build --parallel 2 --target bench_statistics
//   QT_QPA_PLATFORM=offscreen build/bench/shell/bench_statistics [LINES] [KEEP_DIR]
//
// LINES defaults to 1000000; with KEEP_DIR the journal is kept there and reused next time.

#include "activity_record.h"
#include "activity_statistics.h"
#include "statistics_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

using namespace kelvarin;

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// The weight is a share of the total, not a percentage; pick() walks the table in order and
// subtracts weights until the drawn number falls inside one.
struct Weighted {
    const char* decision;
    int weight;
};
// The weights add up to 96, and pick() draws below that same number. Changing a weight means
// changing the bound there too, or the last entries lose share or the fallback gains it.
const Weighted kDecisions[] = {
    {"rule", 55},   {"default", 14},      {"picture", 5},   {"unknown", 2}, {"recommended", 3},
    {"address", 1}, {"stopUnmatched", 5}, {"stopInput", 3}, {"skipped", 7}, {"paused", 1}};
// fill() draws an index below 3 for this list, so an added reason is not used until that bound
// grows with it.
const char* const kSkipReasons[] = {"商家刚回复过，留给商家", "同一句话刚发过，不再重复",
                                    "会话已切换，未发送"};

// Draws one decision by weight. For n = 60, "rule" (55) does not cover it, n becomes 5, and 5 is
// below 14, so "default" is returned. The final return is not reached while the weights sum to the
// bound.
const char* pick(QRandomGenerator& random) {
    int n = int(random.bounded(96));
    for (const Weighted& w : kDecisions) {
        if (n < w.weight)
            return w.decision;
        n -= w.weight;
    }
    return "rule";
}

// A plausible record, oldest line first, as one transaction of prepared inserts.
void fill(const QString& path, int lines) {
    // A named connection of its own, so the default connection stays untouched and the record's
    // own connections are not shared with the bulk insert.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
    db.setDatabaseName(path);
    db.open();
    // Without waiting for the disk the fill is much faster; a crash could damage the file, which
    // here can simply be built again. SQLite refuses to change this setting inside a transaction,
    // so it comes before one is begun.
    QSqlQuery(db).exec("PRAGMA synchronous=OFF");
    // One transaction for all lines; otherwise SQLite would commit after each insert, and a
    // million commits would dominate the fill.
    db.transaction();
    QSqlQuery q(db);
    q.prepare("INSERT INTO activity(at,seen_at,kind,uid,nickname,message,decision,rule_id,"
              "rule_keywords,sent,outcome,detail,seconds_left) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // The fixed seed repeats the same draws on each run; only the times move, because they are
    // counted back from now.
    QRandomGenerator random(42);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // One day less than the record keeps, so the oldest line is still inside the kept span when
    // the record is opened afterwards.
    const qint64 first = now - (ActivityRecord::kKeepDays - 1) * kDayMs;
    // With 1,000,000 lines over 89 days the step is 7,689 ms. Each line gets its own slot plus a
    // random offset of at most one step, so times never go backwards and the last line is not
    // later than now.
    const qint64 step = (now - first) / lines;
    for (int i = 0; i < lines; ++i) {
        const qint64 at = first + i * step + qint64(random.bounded(int(step) + 1));
        const bool event = random.bounded(100) < 3;
        const QString buyer = QStringLiteral("u%1").arg(random.bounded(20000));
        // Both branches must bind exactly 13 values in the column order of the INSERT, since the
        // placeholders are positional. An event fills only at, kind, decision and detail, and the
        // loops bind NULL for the columns between.
        if (event) {
            q.addBindValue(at);
            q.addBindValue(QVariant());
            q.addBindValue("event");
            for (int c = 0; c < 3; ++c)
                q.addBindValue(QVariant());
            q.addBindValue(random.bounded(2) ? "networkDown" : "pauseOn");
            for (int c = 0; c < 4; ++c)
                q.addBindValue(QVariant());
            q.addBindValue(QStringLiteral("事件说明"));
            q.addBindValue(QVariant());
        } else {
            const QString decision = QString::fromLatin1(pick(random));
            const bool replied = decision != "stopUnmatched" && decision != "stopInput" &&
                                 decision != "skipped" && decision != "paused";
            // Applies to replied decisions only: rolls 0 and 1 fail (2%), roll 2 is unconfirmed
            // (1%), and the other 97% are delivered.
            const int roll = int(random.bounded(100));
            const QString outcome = !replied   ? "notSent"
                                    : roll < 2 ? "failed"
                                    : roll < 3 ? "unconfirmed"
                                               : "delivered";
            // Usually 0.8 to 4.8 seconds; one line in ten gets up to 4 minutes more, so that the
            // 90th percentile and the share within 3 minutes have a slow tail to work on.
            const qint64 delay = 800 + qint64(random.bounded(4000)) +
                                 (random.bounded(10) == 0 ? random.bounded(240000) : 0);
            const bool unmatched = decision == "default" || decision == "stopUnmatched";
            // The product of two draws favours low numbers: ids run from 1 to 362, and id 1 comes
            // up whenever either draw is 0, about one time in ten. Some rules are thus used far
            // more than others. 0 stands for no rule and is bound as NULL below.
            const int rule =
                decision == "rule" ? 1 + int(random.bounded(20)) * int(random.bounded(20)) : 0;
            const int timer = int(random.bounded(10));
            q.addBindValue(at);
            // The message was seen before the line was written, so the reply delay is at minus
            // seen_at.
            q.addBindValue(at - delay);
            q.addBindValue("message");
            q.addBindValue(buyer);
            q.addBindValue(QStringLiteral("买家") + buyer);
            // Unmatched messages come from 300 different texts and the others from 500, so the
            // same question repeats many times, as grouping by text needs.
            q.addBindValue(unmatched
                               ? QStringLiteral("这个有没有别的颜色%1").arg(random.bounded(300))
                               : QStringLiteral("什么时候发货呀%1").arg(random.bounded(500)));
            q.addBindValue(decision);
            q.addBindValue(rule ? QVariant(rule) : QVariant());
            q.addBindValue(rule ? QVariant(QStringLiteral("发货#快递%1").arg(rule)) : QVariant());
            q.addBindValue(replied ? QVariant(QStringLiteral("亲，您好，下单后48小时内发货哦"))
                                   : QVariant());
            q.addBindValue(outcome);
            q.addBindValue(decision == "skipped"
                               ? QVariant(QString::fromUtf8(kSkipReasons[random.bounded(3)]))
                               : QVariant());
            // Six lines in ten have 0 to 180 seconds left, three have no value, and one has
            // exactly 0, so NULL and zero both occur and stay distinct.
            q.addBindValue(timer < 6   ? QVariant(int(random.bounded(181)))
                           : timer < 9 ? QVariant()
                                       : QVariant(0));
        }
        q.exec();
    }
    db.commit();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("fill");
}

// Milliseconds with their fraction, taken from the nanosecond clock; elapsed() would round short
// queries to whole milliseconds.
double msSince(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir temporary;
    const QString dir = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temporary.path();
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath("journal.db");

    QElapsedTimer t;
    // An existing journal is used as it is, whatever number of lines was asked for; delete it to
    // get another size.
    if (!QFileInfo::exists(path)) {
        {
            // Opening the record once creates the table that fill() inserts into. The inner scope
            // ends this record before the bulk insert opens its own connection to the file.
            ActivityRecord schema(path);
            schema.open();
        }
        t.start();
        fill(path, lines);
        std::printf("filled %d lines in %.1f s (%.0f MB)\n", lines, msSince(t) / 1000,
                    QFileInfo(path).size() / 1e6);
    }

    t.start();
    ActivityRecord record(path);
    if (!record.open()) {
        std::printf("cannot open %s\n", qPrintable(path));
        return 1;
    }
    std::printf("record opened (schema, indexes, prune) in %.1f ms\n", msSince(t));
    {
        // Counted from the table rather than taken from the argument, because a kept journal may
        // have been filled with another number.
        QSqlQuery q(record.readConnection());
        q.exec("SELECT COUNT(*) FROM activity");
        q.next();
        std::printf("lines in the record: %lld\n", q.value(0).toLongLong());
    }

    const ActivityStatistics statistics(record.readConnection());
    const struct {
        const char* name;
        StatisticsPeriod period;
    } periods[] = {{"today", StatisticsPeriod::today()},
                   {"yesterday", StatisticsPeriod::yesterday()},
                   {"7 days", StatisticsPeriod::lastDays(7)},
                   {"30 days", StatisticsPeriod::lastDays(30)}};
    for (const auto& p : periods) {
        // Each period is worked out twice in a row, so the second time shows what already warm
        // caches save.
        for (int run = 0; run < 2; ++run) {
            t.start();
            QString error;
            const ActivityFigures f = statistics.figures(p.period, &error);
            std::printf("figures %-9s %s: %7.1f ms  (%d messages, %d delivered, median %.1f s, "
                        "p90 %.1f s, within 3 min %.1f%%)%s\n",
                        p.name, run ? "again" : "first", msSince(t), f.messages, f.delivered,
                        f.medianReplyMs / 1000.0, f.p90ReplyMs / 1000.0, f.shareWithin3Min() * 100,
                        qPrintable(error));
        }
    }
    for (const auto& p : {periods[0], periods[3]}) {
        t.start();
        const QString csv = QDir(dir).filePath("export.csv");
        statistics.exportCsv(p.period, csv);
        std::printf("CSV export %-9s: %7.1f ms (%.1f MB)\n", p.name, msSince(t),
                    QFileInfo(csv).size() / 1e6);
    }

    // Several shops read as one: here the same record twice, so twice the lines of one.
    {
        QString error;
        // Opens a connection under the given name, which is then looked up by that name. On
        // failure only the error is printed and the benchmark goes on to the view.
        if (!ActivityStatistics::openFiles({path, path}, QStringLiteral("two shops"), &error)) {
            std::printf("two shops: %s\n", qPrintable(error));
        } else {
            const ActivityStatistics two(QSqlDatabase::database(QStringLiteral("two shops")), 180,
                                         {QStringLiteral("全部店铺"), {"甲", "乙"}});
            for (const auto& p : {periods[0], periods[2]}) {
                t.start();
                const ActivityFigures f = two.figures(p.period, &error);
                std::printf("figures of two shops %-9s: %7.1f ms  (%d messages, %d delivered)%s\n",
                            p.name, msSince(t), f.messages, f.delivered, qPrintable(error));
            }
            t.start();
            const QString csv = QDir(dir).filePath("export-two.csv");
            two.exportCsv(periods[0].period, csv);
            std::printf("CSV export of two shops today: %7.1f ms (%.1f MB)\n", msSince(t),
                        QFileInfo(csv).size() / 1e6);
        }
        // Removed after the else branch has ended and taken its statistics object with it; Qt
        // warns when a connection is removed while still in use.
        QSqlDatabase::removeDatabase(QStringLiteral("two shops"));
    }

    // The view as the main window opens it: built, shown (which reads the figures), painted.
    for (const auto period : {StatisticsView::Period::Today, StatisticsView::Period::Last30Days}) {
        t.start();
        StatisticsView view(record);
        QEventLoop shown;
        // Connected before the view is shown, so that the first refresh cannot be missed; the loop
        // below ends only on this signal.
        QObject::connect(&view, &StatisticsView::refreshed, &shown, &QEventLoop::quit);
        view.resize(1600, 900);
        view.setPeriod(period);
        view.show();
        shown.exec(); // figures are worked out off the GUI thread
        // Renders the widget into a pixmap at once, so that drawing the charts falls inside the
        // measured time even without a screen.
        view.grab();
        std::printf("view opened and drawn (%s): %7.1f ms\n",
                    period == StatisticsView::Period::Today ? "today" : "30 days", msSince(t));
    }
    return 0;
}
