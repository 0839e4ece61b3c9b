// The statistics view on a small record: what it shows, when it reads again, what its
// "添加为规则" buttons carry; and "Kelvarin --export-stats", run as the real program with no
// display at all. A picture of the view with data is saved for a person to look at.

#include "activity_record.h"
#include "statistics_view.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPieSeries>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace kelvarin;

namespace {

// Local time on the current date, so the lines always fall in the period the view calls today. The
// seconds default to 0.
QDateTime todayAt(int hour, int minute, int second = 0) {
    return QDateTime(QDate::currentDate(), QTime(hour, minute, second));
}

// Writes one line of the record from the moment the message was seen. The reply time is seen +
// replySeconds, so 5 puts atMs 5000 ms after seenAtMs. A ruleId of 0 stands for no rule and leaves
// the keywords empty, and secondsLeft of -1 stands for no countdown known. The append is not
// waited for: the caller must call waitForWritten() before anything counts the lines.
void add(ActivityRecord& record, const QDateTime& seen, int replySeconds, const QString& uid,
         const QString& message, const QString& decision, const QString& outcome, qint64 ruleId = 0,
         int secondsLeft = -1) {
    ActivityEntry e;
    e.seenAtMs = seen.toMSecsSinceEpoch();
    e.atMs = e.seenAtMs + replySeconds * 1000LL;
    e.uid = uid;
    e.nickname = QStringLiteral("买家") + uid;
    e.message = message;
    e.decision = decision;
    e.outcome = outcome;
    e.ruleId = ruleId;
    e.ruleKeywords = ruleId ? QStringLiteral("发货#快递") : QString();
    e.secondsLeft = secondsLeft;
    // Reply words go only with a delivered outcome, and a reason only with a skip, so a line never
    // contradicts itself.
    e.sent = outcome == activity::kDelivered ? QStringLiteral("亲，今天发货") : QString();
    e.detail = decision == activity::kSkipped ? QStringLiteral("商家刚回复过") : QString();
    record.append(e);
}

// Today: three rule replies (3, 5 and 200 s), a default reply, an unanswered question asked
// twice, a skip. Yesterday: one default reply.
void fillDay(ActivityRecord& record) {
    // The last number is what was left of the 180 seconds when the message was seen. 170 left
    // means 10 s had already gone, so this buyer waited 10 + 3 = 13 s. The next line has 100 left,
    // which makes 80 + 5 = 85 s. With -1 nothing is added, so the 200 s of the third stay 200.
    add(record, todayAt(0, 10), 3, "u1", "什么时候发货", "rule", "delivered", 7, 170);
    add(record, todayAt(0, 20), 5, "u2", "发什么快递", "rule", "delivered", 7, 100);
    add(record, todayAt(0, 30), 200, "u3", "几天到", "rule", "delivered", 7, -1);
    add(record, todayAt(0, 40), 8, "u4", "能便宜吗", "default", "delivered");
    // The same words as u4 from another buyer, this time left without any reply. The two together
    // give the question its count of 2 in the unanswered table.
    add(record, todayAt(0, 41), 0, "u5", "能便宜吗", "stopUnmatched", "notSent");
    add(record, todayAt(0, 42), 0, "u6", "在吗", "skipped", "notSent");
    // An hour before midnight, so it belongs to yesterday and must be missing from today's figures
    // but present in those of a week.
    add(record, todayAt(0, 0).addSecs(-3600), 9, "u7", "有赠品吗", "default", "delivered");
    record.waitForWritten();
}

// The figures arrive from a worker thread; waiting for the window can already have let them in.
bool shownOnce(QSignalSpy& refreshed) {
    // A spy's wait() sees only signals that come after it starts, so waiting when one is already
    // stored would run to the timeout. Exactly one is accepted: none means no reading finished,
    // two means the view read more often than asked.
    if (refreshed.isEmpty())
        refreshed.wait(10000);
    const bool shown = refreshed.size() == 1;
    // Emptied so that the next call counts from zero; otherwise the second use in a test would
    // find two signals and fail.
    refreshed.clear();
    return shown;
}

// Whether every category label of a chart has the room it needs, so none is cut to "…".
bool labelsFit(QChart* chart) {
    // Value axes are passed over, since the cast gives null for them, and so are category axes
    // without labels, which also keeps the divisions below from dividing by zero.
    for (QAbstractAxis* axis : chart->axes()) {
        auto* names = qobject_cast<QBarCategoryAxis*>(axis);
        if (!names || names->count() == 0)
            continue;
        const QFontMetricsF metrics(names->labelsFont());
        qreal widest = 0;
        for (const QString& label : names->categories())
            widest = qMax(widest, metrics.horizontalAdvance(label));
        const QRectF plot = chart->plotArea();
        if (names->orientation() == Qt::Vertical) {
            // The plot's left edge is measured from the chart's own edge, so it is the width left
            // over for labels beside the plot.
            if (plot.left() < widest) // the labels stand left of the plot
                return false;
        } else if (qAbs(names->labelsAngle()) != 90 && plot.width() / names->count() < widest) {
            // Level labels share the plot's width evenly: 24 hours on a plot 1200 wide leave 50
            // each, and the widest label must not exceed that. Angles other than 90 degrees are
            // held to this same measure.
            return false;
        } else if (qAbs(names->labelsAngle()) == 90 &&
                   plot.width() / names->count() < metrics.height()) {
            // Labels turned by 90 degrees take up only the height of a line across the axis, so
            // many more of them fit, such as the days of a month.
            return false;
        }
    }
    return true;
}

// A plain list lets a test compare all bars at once, including that there are no more of them than
// expected.
QList<qreal> valuesOf(QBarSet* set) {
    QList<qreal> values;
    for (int i = 0; i < set->count(); ++i)
        values << set->at(i);
    return values;
}

} // namespace

// The view tests share one order: the record is opened and filled, the view is built on it, a spy
// is set on refreshed before show() so the first reading is not missed, and figures are compared
// only after shownOnce(). The record is declared before the view and so outlives it. The command
// line tests write the same lines to a temporary folder and start the real program there. A slot
// ending in _data supplies the rows for the slot of the same name.
class StatisticsViewTest : public QObject {
    Q_OBJECT
private slots:
    void showsTheFiguresOfThePeriodChosen() {
        QTemporaryDir dir;
        ActivityRecord record(dir.filePath("journal.db"));
        QVERIFY(record.open());
        fillDay(record);
        // The lines are already written here, so the reading that show() starts finds all of them.
        StatisticsView view(record);
        QSignalSpy shown(&view, &StatisticsView::refreshed);
        view.resize(1500, 1000);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(shownOnce(shown));

        // Seven lines are in the record, but the one from yesterday does not count. The six are
        // three rule replies, one default reply, one stop and one skip.
        QCOMPARE(view.valueOf("买家消息"), QStringLiteral("6"));
        QCOMPARE(view.valueOf("规则回复"), QStringLiteral("3"));
        QCOMPARE(view.valueOf("默认回复"), QStringLiteral("1"));
        QCOMPARE(view.valueOf("跳过"), QStringLiteral("1"));
        // As the buyers waited: 8, 13 (3 + 10 before it was seen), 85 (5 + 80) and 200 s:
        // rank 2 and rank 4 of 4.
        QCOMPARE(view.valueOf("回复用时中位数"), QStringLiteral("13.0秒"));
        QCOMPARE(view.valueOf("回复用时P90"), QStringLiteral("3分20秒"));
        // 13 s and 85 s of waiting in all, and 8 s: 3 of 6 messages.
        QCOMPARE(view.valueOf("3分钟内回复率"), QStringLiteral("50.0%"));
        // These two are the messages not sent: the stop of u5 and the skip of u6. The next figure
        // is also 2 but counts other lines: u4 with the default reply and u5 with the stop, as no
        // rule matched either.
        QCOMPARE(view.valueOf("未回复的买家消息"), QStringLiteral("2"));
        QCOMPARE(view.valueOf("未匹配"), QStringLiteral("2"));
        // The help under the figures says how they are counted.
        QVERIFY(view.helpText()->text().contains(QStringLiteral("买家发出消息时")));
        QVERIFY(view.helpText()->text().contains(QStringLiteral("180秒")));

        // The hour bars, the answered-by slices, the reply-time bars.
        auto* hours = qobject_cast<QBarSeries*>(view.timelineChart()->series().value(0));
        // value(0) on an empty list gives null instead of stopping the program, so a chart without
        // series fails here as an ordinary test failure.
        QVERIFY(hours);
        QCOMPARE(hours->barSets().size(), 2);
        QCOMPARE(hours->barSets()[0]->count(), 24);
        // All of today's lines lie between 00:10 and 00:42, so the first hour holds all six
        // messages, and the second set holds the four that were answered.
        QCOMPARE(hours->barSets()[0]->at(0), 6.0);
        QCOMPARE(hours->barSets()[1]->at(0), 4.0);
        auto* pie = qobject_cast<QPieSeries*>(view.answeredByChart()->series().value(0));
        QVERIFY(pie);
        // Only what was answered gets a slice: three by a rule and one by default. The stop and
        // the skip have none.
        QCOMPARE(pie->count(), 2);
        QCOMPARE(pie->slices()[0]->label(), QStringLiteral("规则回复 3"));
        QCOMPARE(pie->slices()[0]->value(), 3.0);
        auto* times = qobject_cast<QAbstractBarSeries*>(view.replyTimeChart()->series().value(0));
        QVERIFY(times);
        QCOMPARE(times->attachedAxes().size(), 2);
        // The four bars of height 1 add up to the four delivered replies, with waits of 8, 13, 85
        // and 200 s.
        QCOMPARE(valuesOf(times->barSets()[0]), (QList<qreal>{0, 1, 1, 0, 1, 1}));

        // All three rule replies carry rule id 7, so they are gathered into one row with a count
        // of 3.
        QCOMPARE(view.topRulesTable()->rowCount(), 1);
        QCOMPARE(view.topRulesTable()->item(0, 1)->text(), QStringLiteral("发货#快递"));
        QCOMPARE(view.topRulesTable()->item(0, 2)->text(), QStringLiteral("3"));
        // The skipped message is not listed as unanswered, and the question of u4 and u5 is one
        // row, not two.
        QCOMPARE(view.unansweredTable()->rowCount(), 1);
        QCOMPARE(view.unansweredTable()->item(0, 0)->text(), QStringLiteral("能便宜吗"));
        QCOMPARE(view.unansweredTable()->item(0, 1)->text(), QStringLiteral("2"));

        // A picture with data, for a person to look at.
        const QString shots = qEnvironmentVariable(
            "KELVARIN_SHOTS_DIR", QCoreApplication::applicationDirPath() + "/shots");
        // The environment variable names the folder when it is set; otherwise the pictures go
        // beside the test program. mkpath also succeeds when the folder is already there.
        QVERIFY(QDir().mkpath(shots));
        QTest::qWait(100); // the charts lay themselves out on the next turns of the loop
        QVERIFY(view.grab().save(QDir(shots).filePath("statistics_view.png")));

        // Yesterday has its own figures; days are bars of a week.
        view.setPeriod(StatisticsView::Period::Yesterday);
        QVERIFY(shownOnce(shown));
        QCOMPARE(view.valueOf("买家消息"), QStringLiteral("1"));
        QCOMPARE(view.valueOf("规则回复"), QStringLiteral("0"));
        QCOMPARE(view.unansweredTable()->item(0, 0)->text(), QStringLiteral("有赠品吗"));
        view.setPeriod(StatisticsView::Period::Last7Days);
        QVERIFY(shownOnce(shown));
        QCOMPARE(view.valueOf("买家消息"), QStringLiteral("7"));
        hours = qobject_cast<QBarSeries*>(view.timelineChart()->series().value(0));
        // Oldest day first: today is the last bar with 6, yesterday the one before it with 1, and
        // days without lines still keep a bar of 0.
        QCOMPARE(valuesOf(hours->barSets()[0]), (QList<qreal>{0, 0, 0, 0, 0, 1, 6}));

        // At the width the main window gives it by default, every chart label reads whole,
        // for a day of hours and for a month of days.
        for (const auto period :
             {StatisticsView::Period::Today, StatisticsView::Period::Last30Days}) {
            view.setPeriod(period);
            QVERIFY(shownOnce(shown));
            // Resized only after the figures have come, so the labels measured are those of this
            // period. The plot area follows the new size on later turns of the loop, hence the
            // wait before measuring.
            view.resize(1254, 320);
            QTest::qWait(100);
            QVERIFY(labelsFit(view.timelineChart()));
            QVERIFY(labelsFit(view.replyTimeChart()));
        }
        QVERIFY(view.grab().save(QDir(shots).filePath("statistics_view_default_width.png")));
        view.resize(1500, 1000);

        // Chosen again while the last choice is worked out: the last choice is what shows.
        view.setPeriod(StatisticsView::Period::Yesterday);
        // No event is handled between the two calls, so the first choice cannot be shown before
        // the second is made. One refreshed signal is expected for both, and it must bring today's
        // 6, where yesterday would show 1.
        view.setPeriod(StatisticsView::Period::Today);
        QVERIFY(shownOnce(shown));
        QTRY_VERIFY(!view.isBusy());
        QCOMPARE(view.valueOf("买家消息"), QStringLiteral("6"));
        hours = qobject_cast<QBarSeries*>(view.timelineChart()->series().value(0));
        QCOMPARE(hours->barSets()[0]->count(), 24);
    }

    // A new line alone must not start a reading; showing the view or its timer does. The total
    // tells which reading is on screen: 6 at first, 7 after the view is shown again, 8 after the
    // timer.
    void readsAgainWhenShownNotOnEveryLine() {
        QTemporaryDir dir;
        ActivityRecord record(dir.filePath("journal.db"));
        QVERIFY(record.open());
        fillDay(record);
        StatisticsView view(record);
        QSignalSpy shown(&view, &StatisticsView::refreshed);
        view.show();
        QVERIFY(shownOnce(shown));
        QCOMPARE(view.valueOf("买家消息"), QStringLiteral("6"));

        add(record, todayAt(0, 50), 4, "u8", "发货了吗", "rule", "delivered", 7);
        record.waitForWritten();
        // Runs the event loop for a while, so that a reading wrongly started by the new line would
        // have time to show itself in the checks below.
        QTest::qWait(200);
        QVERIFY(!view.isBusy());
        QVERIFY(shown.isEmpty());
        QCOMPARE(view.valueOf("买家消息"), QStringLiteral("6"));
        view.hide();
        QVERIFY(!view.refreshTimer().isActive()); // hidden, it reads nothing
        view.show();
        QVERIFY(shownOnce(shown));
        QCOMPARE(view.valueOf("买家消息"), QStringLiteral("7"));

        // While shown, it reads again by itself, once a minute.
        QVERIFY(view.refreshTimer().isActive());
        QCOMPARE(view.refreshTimer().interval(), 60 * 1000);
        add(record, todayAt(0, 55), 4, "u9", "发货了吗", "rule", "delivered", 7);
        record.waitForWritten();
        // Fires the timer by hand instead of waiting a minute. QTimer::timeout is a private signal
        // that outside code cannot emit, so it is called by name; the const_cast is needed because
        // the view hands out its timer as const. The direct connection starts the reading before
        // this call returns.
        QMetaObject::invokeMethod(const_cast<QTimer*>(&view.refreshTimer()), "timeout",
                                  Qt::DirectConnection);
        QVERIFY(shownOnce(shown));
        QCOMPARE(view.valueOf("买家消息"), QStringLiteral("8"));
    }

    void addRuleCarriesTheBuyersWords() {
        QTemporaryDir dir;
        ActivityRecord record(dir.filePath("journal.db"));
        QVERIFY(record.open());
        fillDay(record);
        // Asked three times, this question ranks above the one asked twice, which moves to row 1.
        add(record, todayAt(1, 0), 6, "u9", "可以开发票吗", "default", "delivered");
        add(record, todayAt(1, 1), 6, "u10", "可以开发票吗", "default", "delivered");
        add(record, todayAt(1, 2), 6, "u11", "可以开发票吗", "default", "delivered");
        record.waitForWritten();
        StatisticsView view(record);
        QSignalSpy shown(&view, &StatisticsView::refreshed);
        view.show();
        QVERIFY(shownOnce(shown));
        QSignalSpy asked(&view, &StatisticsView::addRuleRequested);
        QCOMPARE(view.unansweredTable()->rowCount(), 2);
        // Clicked from the bottom up, so the signals come in the reverse of the row order. This
        // shows that each button carries the question of its own row.
        for (int row : {1, 0}) {
            auto* button = qobject_cast<QPushButton*>(view.unansweredTable()->cellWidget(row, 2));
            QVERIFY(button);
            QCOMPARE(button->text(), QStringLiteral("添加为规则"));
            button->click();
        }
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[0][0].toString(), QStringLiteral("能便宜吗"));
        QCOMPARE(asked[1][0].toString(), QStringLiteral("可以开发票吗"));
        // Beside each: the same question as a knowledge entry.
        QSignalSpy askedKnowledge(&view, &StatisticsView::addKnowledgeRequested);
        auto* knowledge = qobject_cast<QPushButton*>(view.unansweredTable()->cellWidget(0, 3));
        QVERIFY(knowledge);
        QCOMPARE(knowledge->text(), QStringLiteral("添加为知识"));
        knowledge->click();
        QCOMPARE(askedKnowledge.size(), 1);
        QCOMPARE(askedKnowledge[0][0].toString(), QStringLiteral("可以开发票吗"));
    }

    void exportWritesTheChosenPeriod() {
        QTemporaryDir dir;
        ActivityRecord record(dir.filePath("journal.db"));
        QVERIFY(record.open());
        fillDay(record);
        StatisticsView view(record);
        // The view is never shown in this test, so the export has to read the record for the
        // chosen period itself and cannot lean on figures on screen.
        view.setPeriod(StatisticsView::Period::Yesterday);
        QSignalSpy exported(&view, &StatisticsView::exported);
        view.exportTo(dir.filePath("out.csv"));
        // Checked before the event loop runs again, so the button must be disabled within
        // exportTo() itself. It comes back once exported is emitted.
        QVERIFY(!view.exportButton()->isEnabled()); // one export at a time
        QVERIFY(exported.wait());
        QCOMPARE(exported[0][0].toString(), dir.filePath("out.csv"));
        // The second argument is the error text; empty means the file was written.
        QCOMPARE(exported[0][1].toString(), QString());
        QVERIFY(view.exportButton()->isEnabled());
        QFile file(dir.filePath("out.csv"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY(text.contains(QStringLiteral("有赠品吗")));
        QVERIFY(!text.contains(QStringLiteral("什么时候发货")));

        view.exportTo(dir.filePath("no-such-folder/out.csv"));
        QVERIFY(exported.wait());
        // The spy was not cleared, so the second export is at index 1. A folder that does not
        // exist must end in an error text, not in silence.
        QVERIFY(!exported[1][1].toString().isEmpty());
    }

    // The real program, without any display: no QT_QPA_PLATFORM, no DISPLAY.
    void commandLineExportsWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("journal"); // "good", "none" or "junk"
        // 0 for a written file, 2 for arguments that cannot be used, 1 when the arguments are fine
        // but the record cannot be read or the file cannot be written.
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("export") << QStringList{"--export-stats", "out.csv", "--days", "7"} << "good"
                                << 0 << "已导出7天";
        QTest::newRow("days first") << QStringList{"--days", "1", "--export-stats", "out.csv"}
                                    << "good" << 0 << "已导出1天";
        QTest::newRow("no days") << QStringList{"--export-stats", "out.csv"} << "good" << 2
                                 << "用法";
        QTest::newRow("no file") << QStringList{"--days", "3", "--export-stats"} << "good" << 2
                                 << "用法";
        // The days are refused at both ends, 0 here and 91 below, and so is a word in place of a
        // number.
        QTest::newRow("days 0") << QStringList{"--export-stats", "out.csv", "--days", "0"} << "good"
                                << 2 << "天数无效";
        QTest::newRow("days word") << QStringList{"--export-stats", "out.csv", "--days", "七"}
                                   << "good" << 2 << "天数无效";
        QTest::newRow("days 91") << QStringList{"--export-stats", "out.csv", "--days", "91"}
                                 << "good" << 2 << "天数无效";
        QTest::newRow("stray") << QStringList{"--export-stats", "out.csv", "--days", "7", "-x"}
                               << "good" << 2 << "无法识别的参数";
        QTest::newRow("no journal") << QStringList{"--export-stats", "out.csv", "--days", "7"}
                                    << "none" << 1 << "journal.db";
        QTest::newRow("junk journal") << QStringList{"--export-stats", "out.csv", "--days", "7"}
                                      << "junk" << 1 << "journal.db";
        QTest::newRow("unwritable file")
            << QStringList{"--export-stats", "missing/out.csv", "--days", "7"} << "good" << 1
            << "导出失败";
    }
    void commandLineExportsWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(QString, journal);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        QTemporaryDir dir;
        if (journal == "good") {
            // The record lives only in this block, so it is closed before the program opens the
            // same file from another process.
            ActivityRecord record(dir.filePath("journal.db"));
            QVERIFY(record.open());
            fillDay(record);
        } else if (journal == "junk") {
            QFile junk(dir.filePath("journal.db"));
            QVERIFY(junk.open(QIODevice::WriteOnly));
            // The file exists but holds no database, which must be reported like a record that is
            // not there.
            junk.write(QByteArray(8192, 'j'));
        }

        QProcess program;
        // The program is told no folder: it finds journal.db in its working directory, and the
        // relative out.csv lands there too.
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        // A UTF-8 locale, so that Chinese arguments such as 七 reach the program whole and its
        // output can be read back as UTF-8 below.
        env.insert("LANG", "C.UTF-8");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KELVARIN_PROGRAM), args);
        QVERIFY(program.waitForFinished(30000));
        const QString output =
            QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        // Checked before the exit code, which means nothing after a crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY2(program.exitCode() == exitCode, qPrintable(output));
        QVERIFY2(output.contains(said), qPrintable(output));
        // A failed run must leave no out.csv behind, not even an empty one.
        QCOMPARE(QFile::exists(dir.filePath("out.csv")), exitCode == 0);
        // Opening a database can create the file; looking for a record that is not there must not.
        if (journal == "none")
            QVERIFY(!QFile::exists(dir.filePath("journal.db")));
        if (exitCode == 0) {
            QFile csv(dir.filePath("out.csv"));
            QVERIFY(csv.open(QIODevice::ReadOnly));
            const QByteArray bytes = csv.readAll();
            // The UTF-8 byte order mark, by which spreadsheet programs recognise the encoding and
            // show the Chinese text correctly.
            QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
            const QString text = QString::fromUtf8(bytes);
            // Matches a whole argument, not a part of one. The rows that succeed ask for 7 days or
            // for 1, so the total is 6 + 1 = 7 or just today's 6.
            const QString messages = args.contains("7") ? "7" : "6"; // yesterday's is in 7 days
            QVERIFY2(text.contains(QStringLiteral("概况,买家消息,") + messages + ","),
                     qPrintable(text.left(400)));
        }
    }

    // Several shops: every shop's figures together unless one is asked for; a shop that never
    // ran adds nothing to all, and alone is said to have no record.
    void commandLineExportsOneShopOrAll_data() {
        QTest::addColumn<QStringList>("shop");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("said");
        // One day is asked for, so the first shop gives 6 messages without yesterday's and the
        // second gives 2, 8 in all. Shop c adds nothing and does not make the export fail.
        QTest::newRow("all by default")
            << QStringList{} << 0 << QStringList{"概况,店铺,全部店铺,", "概况,买家消息,8,"};
        QTest::newRow("all") << QStringList{"--shop", "all"} << 0
                             << QStringList{"概况,店铺,全部店铺,", "概况,买家消息,8,",
                                            "能包邮吗,默认回复"};
        QTest::newRow("first") << QStringList{"--shop", "main"} << 0
                               << QStringList{"概况,店铺,甲店,", "概况,买家消息,6,"};
        QTest::newRow("second") << QStringList{"--shop", "b"} << 0
                                << QStringList{"概况,店铺,乙店,", "概况,买家消息,2,"};
        QTest::newRow("never ran")
            << QStringList{"--shop", "c"} << 1 << QStringList{"找不到可读取的运行记录"};
        // A wrong shop id counts as a wrong argument, hence 2 and not 1, and the message lists the
        // ids that can be given.
        QTest::newRow("unknown") << QStringList{"--shop", "zz"} << 2
                                 << QStringList{"没有这个店铺：zz", "main、b、c、all"};
    }
    void commandLineExportsOneShopOrAll() {
        QFETCH(QStringList, shop);
        QFETCH(int, exitCode);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        const QDir top(dir.path());
        // Shop c gets a folder and a name but no journal.db, which makes it the shop that never
        // ran.
        QVERIFY(top.mkpath("shops/b") && top.mkpath("shops/c"));
        for (const auto& [file, text] : {std::pair{"config.ini", "[SHOP]\nname=甲店\n"},
                                         std::pair{"shops/b/config.ini", "[SHOP]\nname=乙店\n"},
                                         std::pair{"shops/c/config.ini", "[SHOP]\nname=丙店\n"}}) {
            QFile ini(top.filePath(file));
            QVERIFY(ini.open(QIODevice::WriteOnly));
            ini.write(text);
        }
        {
            ActivityRecord first(top.filePath("journal.db"));
            ActivityRecord second(top.filePath("shops/b/journal.db"));
            QVERIFY(first.open() && second.open());
            fillDay(first);
            // The buyer id u1 also occurs in the first shop, and the total of 8 still counts both
            // messages.
            add(second, todayAt(0, 15), 4, "u1", "能包邮吗", "default", "delivered");
            add(second, todayAt(0, 16), 6, "u9", "几天到", "rule", "delivered", 7);
            // fillDay() waits for the first record only, so the second needs its own wait. Both
            // are closed at the end of this block, before the program starts.
            second.waitForWritten();
        }

        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(QString::fromLatin1(name));
        env.insert("LANG", "C.UTF-8");
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(KELVARIN_PROGRAM),
                      QStringList{"--export-stats", "out.csv", "--days", "1"} + shop);
        QVERIFY(program.waitForFinished(30000));
        const QString output =
            QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
        QVERIFY2(program.exitCode() == exitCode, qPrintable(output));
        QCOMPARE(QFile::exists(dir.filePath("out.csv")), exitCode == 0);
        QVERIFY(!QFile::exists(top.filePath("shops/c/journal.db"))); // not made by the look
        QString text = output;
        QFile csv(dir.filePath("out.csv"));
        // Without an exported file this open fails and the text stays what the program printed. So
        // the same loop checks the CSV of a good run and the message of a failed one.
        if (csv.open(QIODevice::ReadOnly))
            text = QString::fromUtf8(csv.readAll());
        for (const QString& words : said)
            QVERIFY2(text.contains(words), qPrintable(words + "\n" + text.left(600)));
    }
};

// Supplies a main() with a QApplication, which the widgets and charts of the view tests need.
QTEST_MAIN(StatisticsViewTest)
#include "test_statistics_view.moc"
