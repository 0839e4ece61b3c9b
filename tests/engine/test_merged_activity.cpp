// Several shops' records read as one: lines merged by time across records, a page at a time,
// without a line lost or shown twice; one record alone, or one of several, reads as it is;
// lines written later go on top.

#include "merged_activity.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace kelvarin;

namespace {

constexpr qint64 kBase = 1700000000000;

// Lines of one record, oldest first: the second each was decided at, "u" for unmatched.
using Seconds = QStringList;

void fill(ActivityRecord& record, const Seconds& lines, const QString& shop) {
    for (int i = 0; i < lines.size(); ++i) {
        ActivityEntry e;
        const bool unmatched = lines[i].endsWith('u');
        e.atMs = kBase + QString(lines[i]).remove('u').toLongLong() * 1000;
        e.uid = shop + QString::number(i);
        e.message = shop + QString::number(i);
        e.decision = unmatched ? activity::kDefault : activity::kRule;
        e.outcome = activity::kDelivered;
        record.append(e);
    }
    record.waitForWritten();
}

// The merged lines as "message" words, newest first.
QStringList read(MergedActivity& merged, int pageSize) {
    QStringList seen;
    while (!merged.atEnd()) {
        const QVector<MergedLine> page = merged.older(pageSize);
        if (page.isEmpty())
            break;
        for (const MergedLine& l : page) {
            if (!l.entry.message.startsWith(QChar('a' + l.source)))
                return {QStringLiteral("line of %1 given as source %2")
                            .arg(l.entry.message)
                            .arg(l.source)};
            seen << l.entry.message;
        }
    }
    return seen;
}

} // namespace

class MergedActivityTest : public QObject {
    Q_OBJECT
private slots:
    void linesAreMergedByTime_data() {
        QTest::addColumn<Seconds>("a");
        QTest::addColumn<Seconds>("b");
        QTest::addColumn<int>("pageSize");
        QTest::addColumn<int>("only");
        QTest::addColumn<bool>("unmatchedOnly");
        QTest::addColumn<QStringList>("expected");
        const int all = MergedActivity::kAllSources;
        QTest::newRow("one record as it is") << Seconds{"1", "2", "3"} << Seconds{} << 2 << all
                                             << false << QStringList{"a2", "a1", "a0"};
        QTest::newRow("interleaved")
            << Seconds{"1", "4", "6"} << Seconds{"2", "3", "5", "7"} << 200 << all << false
            << QStringList{"b3", "a2", "b2", "a1", "b1", "b0", "a0"};
        // Pages smaller than one record's run of lines: each page continues where the last
        // stopped, in every record.
        QTest::newRow("small pages, uneven records")
            << Seconds{"1", "2", "3", "4", "5", "20"} << Seconds{"10", "11"} << 2 << all << false
            << QStringList{"a5", "b1", "b0", "a4", "a3", "a2", "a1", "a0"};
        QTest::newRow("same time: the first shop first")
            << Seconds{"5", "9"} << Seconds{"5", "9"} << 3 << all << false
            << QStringList{"a1", "b1", "a0", "b0"};
        QTest::newRow("one shop of two") << Seconds{"1", "4", "6"} << Seconds{"2", "3", "5", "7"}
                                         << 2 << 1 << false << QStringList{"b3", "b2", "b1", "b0"};
        QTest::newRow("an empty record")
            << Seconds{} << Seconds{"2", "3"} << 1 << all << false << QStringList{"b1", "b0"};
        QTest::newRow("unmatched in both")
            << Seconds{"1u", "4", "6u"} << Seconds{"2", "3u", "5u", "7"} << 1 << all << true
            << QStringList{"a2", "b2", "b1", "a0"};
    }
    void linesAreMergedByTime() {
        QFETCH(Seconds, a);
        QFETCH(Seconds, b);
        QFETCH(int, pageSize);
        QFETCH(int, only);
        QFETCH(bool, unmatchedOnly);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        ActivityRecord first(dir.filePath("a.db"));
        ActivityRecord second(dir.filePath("b.db"));
        QVERIFY(first.open() && second.open());
        fill(first, a, "a");
        fill(second, b, "b");
        MergedActivity merged;
        merged.addSource(&first);
        if (!b.isEmpty() || only != MergedActivity::kAllSources || !a.isEmpty())
            merged.addSource(&second);
        ActivityFilter filter;
        if (unmatchedOnly)
            filter.show = ActivityFilter::Show::Unmatched;
        merged.restart(filter, only);
        QCOMPARE(read(merged, pageSize), expected);
        QVERIFY(merged.atEnd());
        QVERIFY(merged.older(pageSize).isEmpty());
    }

    // Lines written after the first page go on top, merged by time, once; lines of the shop
    // not shown stay out; more than a page at once asks for a fresh start.
    void laterLinesGoOnTop() {
        QTemporaryDir dir;
        ActivityRecord first(dir.filePath("a.db"));
        ActivityRecord second(dir.filePath("b.db"));
        QVERIFY(first.open() && second.open());
        fill(first, {"1", "2"}, "a");
        MergedActivity merged;
        merged.addSource(&first);
        merged.addSource(&second);
        merged.restart({});
        QCOMPARE(merged.older(1).size(), 1); // a1 shown, a0 still to come
        fill(second, {"3", "5"}, "b");
        fill(first, {"4"}, "a"); // its message is "a0" again: told apart by its id
        bool tooMany = true;
        QVector<MergedLine> fresh = merged.newer(10, &tooMany);
        QVERIFY(!tooMany);
        QStringList order;
        for (const MergedLine& l : fresh)
            order << QStringLiteral("%1@%2").arg(l.source).arg((l.entry.atMs - kBase) / 1000);
        QCOMPARE(order, (QStringList{"1@5", "0@4", "1@3"}));
        QVERIFY(merged.newer(10, &tooMany).isEmpty()); // given once
        // The older page goes on where it stopped: a0, and nothing of b twice.
        const QVector<MergedLine> rest = merged.older(10);
        QCOMPARE(rest.size(), 1);
        QCOMPARE(rest.first().entry.message, QStringLiteral("a0"));
        QCOMPARE((rest.first().entry.atMs - kBase) / 1000, qint64(1));

        merged.restart({}, 0);
        QCOMPARE(merged.older(10).size(), 3);
        fill(second, {"6"}, "b");
        QVERIFY(merged.newer(10, &tooMany).isEmpty()); // not the shop shown
        fill(first, {"7", "8", "9"}, "a");
        QVERIFY(merged.newer(2, &tooMany).isEmpty());
        QVERIFY(tooMany);
    }
};

QTEST_GUILESS_MAIN(MergedActivityTest)
#include "test_merged_activity.moc"
