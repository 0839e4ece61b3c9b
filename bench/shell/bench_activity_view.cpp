// Figures of the activity record view on a long record:
//  - filling journal.db with a million decisions through the record's writer;
//  - opening the view on it (record opened, first page read, window shown and painted);
//  - scrolling to the bottom ten times: the lines the view then holds (it reads a page at a
//    time, never the whole record) and the time each step takes;
//  - the unmatched filter and a search on the same record.
// With several shops the lines are shared out between their records, which the view reads as
// one (merged by time, with a shop column), and one shop is also chosen alone.
// Usage: QT_QPA_PLATFORM=offscreen bench_activity_view [lines=1000000] [shops=1]

#include "activity_view.h"
#include "bench_support.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kelvarin;

namespace {

long peakRssKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// Every shops-th line of the day's traffic goes to this shop's record, from the offset-th.
void fill(const QString& path, int lines, int shops = 1, int offset = 0) {
    ActivityRecord record(path);
    record.open();
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    static const char16_t* const kWords[] = {u"价格多少", u"在吗",   u"什么时候发货",
                                             u"有优惠吗", u"包邮吗", u"尺码怎么选"};
    for (int i = offset; i < lines; i += shops) {
        ActivityEntry e;
        // Spread over the 89 days the record keeps (a million is a busy shop's quarter).
        e.atMs = now - qint64(lines - i) * (89LL * 24 * 3600 * 1000 / lines);
        e.seenAtMs = e.atMs - 2000;
        e.uid = QString::number(100000000 + i % 5000);
        e.nickname = QStringLiteral("买家%1").arg(i % 5000);
        e.message = QString::fromUtf16(kWords[i % 6]);
        const bool unmatched = i % 5 == 0;
        e.decision = unmatched ? activity::kDefault : activity::kRule;
        e.ruleId = unmatched ? 0 : 1 + i % 40;
        e.sent = QStringLiteral("亲，您好");
        e.outcome = i % 50 == 0 ? activity::kFailed : activity::kDelivered;
        record.append(e);
    }
    record.waitForWritten();
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::max(1000, atoi(argv[1])) : 1000000;
    const int shops = argc > 2 ? std::clamp(atoi(argv[2]), 1, 10) : 1;
    QTemporaryDir dir;
    QStringList paths;
    for (int shop = 0; shop < shops; ++shop)
        paths << dir.filePath(QStringLiteral("journal%1.db").arg(shop));

    QElapsedTimer clock;
    clock.start();
    qint64 bytes = 0;
    for (int shop = 0; shop < shops; ++shop) {
        fill(paths[shop], lines, shops, shop);
        bytes += QFileInfo(paths[shop]).size();
    }
    std::printf("filled %d lines in %d shop record(s) in %.1f s (%.1f MB on disk)\n", lines, shops,
                clock.elapsed() / 1000.0, bytes / 1e6);

    clock.restart();
    std::vector<std::unique_ptr<ActivityRecord>> records;
    ShopJournals journals;
    for (int shop = 0; shop < shops; ++shop) {
        records.push_back(std::make_unique<ActivityRecord>(paths[shop]));
        records.back()->open();
        journals.append({QStringLiteral("s%1").arg(shop), QStringLiteral("店铺%1").arg(shop + 1),
                         QStringLiteral("#1e88e5"), records.back().get()});
    }
    ActivityView view(*records.front());
    if (shops > 1)
        view.setShops(journals);
    view.resize(1200, 400);
    view.show();
    QApplication::processEvents();
    std::printf("view open on %d lines: %lld ms, %d lines read\n", lines, clock.elapsed(),
                view.model()->rowCount());

    std::vector<double> steps;
    for (int i = 0; i < 10; ++i) {
        clock.restart();
        view.table()->scrollToBottom();
        QApplication::processEvents();
        steps.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("scroll to bottom x10: median %.1f ms, max %.1f ms; lines held %d of %d\n",
                bench::percentile(steps, 0.5), bench::percentile(steps, 1.0),
                view.model()->rowCount(), lines);

    clock.restart();
    view.showOnly(ActivityFilter::Show::Unmatched);
    QApplication::processEvents();
    std::printf("filter unmatched: %lld ms\n", clock.elapsed());
    clock.restart();
    view.showOnly(ActivityFilter::Show::All);
    view.search(QStringLiteral("买家4999"));
    QApplication::processEvents();
    std::printf("search a buyer: %lld ms, %d lines\n", clock.elapsed(), view.model()->rowCount());
    clock.restart();
    view.search(QStringLiteral("没有这句话"));
    QApplication::processEvents();
    std::printf("search with no hit (whole record scanned): %lld ms\n", clock.elapsed());
    if (shops > 1) {
        view.search(QString());
        clock.restart();
        view.showShop(QStringLiteral("s1"));
        QApplication::processEvents();
        std::printf("one shop alone: %lld ms, %d lines\n", clock.elapsed(),
                    view.model()->rowCount());
    }
    std::printf("peak memory %.1f MB\n", peakRssKb() / 1024.0);
    return 0;
}
