// The merchant's cockpit on the simulated chat workbench: every decision lands in the activity
// record, the state light follows the page, the merchant is called once per incident, a
// pause sends nothing and outlives a restart, the record view pages through a long record,
// and a second copy in the same folder gives way to the first.

#include "activity_view.h"
#include "alert_banner.h"
#include "network_watchdog.h"
#include "single_instance.h"
#include "statistics_view.h"
#include "status_panel.h"
#include "today_run.h"

#include <QApplication>
#include <QDockWidget>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// The record's message lines per buyer uid, oldest first.
QHash<QString, QList<ActivityEntry>> linesByBuyer(ActivityRecord& record) {
    record.waitForWritten();
    QHash<QString, QList<ActivityEntry>> byUid;
    QVector<ActivityEntry> all = record.page({}, 0, 10000);
    std::reverse(all.begin(), all.end());
    for (const ActivityEntry& e : all)
        if (e.kind == ActivityEntry::Kind::Message)
            byUid[e.uid].append(e);
    return byUid;
}

QStringList eventCodes(ActivityRecord& record) {
    record.waitForWritten();
    QStringList codes;
    QVector<ActivityEntry> all = record.page({}, 0, 10000);
    std::reverse(all.begin(), all.end());
    for (const ActivityEntry& e : all)
        if (e.kind == ActivityEntry::Kind::Event)
            codes << e.decision;
    return codes;
}

void quietNetworkCheck(MainWindow& w) {
    // The fixture's probe address answers nothing: the check must not run during a case.
    w.watchdog()->setIntervals(3600 * 1000, 3600 * 1000);
}

} // namespace

class CockpitTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::setAutoAnswer(true); }

    // One line for every decision, with the rule, what went out and how it ended; the page
    // taken over elsewhere is an event, an alert (once) and a state of the light, all gone
    // again when the page is back.
    void recordHoldsEveryDecisionAndIncident() {
        QJsonObject again = text("在吗");
        again.insert("afterReply", true);
        again.insert("delay", 300);
        const QJsonObject scenario{
            {"name", "record"},
            {"shape", "today"},
            {"strict", true},
            {"readAfter", 300},
            {"buyers", QJsonArray{buyer("甲", "800000001", 170, {text("价格多少？")}),
                                  buyer("乙", "800000002", 160, {text("在吗"), again}),
                                  buyer("丙", "800000003", 150,
                                        {QJsonObject{{"kind", "goodsCard"}, {"text", "裙"}}}),
                                  buyer("丁", "800000004", 140, {text("发个表情")})}},
            {"incidents",
             QJsonArray{QJsonObject{{"kind", "elsewhere"}, {"at", 9000}, {"until", 3000}}}}};
        TodayRun run(scenario, QByteArray());
        MainWindow& w = *run.fixture.window;
        quietNetworkCheck(w);
        QCOMPARE(w.statusPanel()->state(), RunState::NotLoggedIn);
        QSignalSpy called(&w, &MainWindow::merchantCalled);
        QVERIFY(run.start());
        QCOMPARE(w.statusPanel()->state(), RunState::Running);
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() >= 3 &&
                                     entries(run.log(), "emoji").size() == 1,
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(w.statusPanel()->state() == RunState::TakenOver, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(w.statusPanel()->state() == RunState::Running, 20000);
        QCOMPARE(called.count(), 1);

        const auto lines = linesByBuyer(*w.record());
        const auto only = [&](const QString& uid) {
            const QList<ActivityEntry> l = lines.value(uid);
            return l.size() == 1 ? l.first() : ActivityEntry{};
        };
        const ActivityEntry price = only("800000001");
        QCOMPARE(price.decision, activity::kRule);
        QCOMPARE(price.outcome, activity::kDelivered);
        QCOMPARE(price.ruleKeywords, QStringLiteral("价格"));
        QVERIFY(price.ruleId > 0);
        QCOMPARE(price.sent, QStringLiteral("十元\n包邮"));
        QCOMPARE(price.message, QStringLiteral("价格多少")); // as matched: punctuation stripped
        QVERIFY(price.seenAtMs > 0 && price.seenAtMs <= price.atMs);
        QCOMPARE(only("800000003").decision, activity::kPicture);
        QCOMPARE(only("800000003").sent, QStringLiteral("看不清图片"));
        QCOMPARE(only("800000004").sent, QStringLiteral("[大表情] 收到"));
        // 乙 asked twice: the default reply once, then skipped rather than repeated.
        const QList<ActivityEntry> twice = lines.value("800000002");
        QCOMPARE(twice.size(), 2);
        QCOMPARE(twice.at(0).decision, activity::kDefault);
        QCOMPARE(twice.at(0).outcome, activity::kDelivered);
        QCOMPARE(twice.at(1).decision, activity::kSkipped);
        QCOMPARE(twice.at(1).outcome, activity::kNotSent);
        QVERIFY(!twice.at(1).detail.isEmpty());

        const QStringList events = eventCodes(*w.record());
        QCOMPARE(events.count(activity::kTakenOver), 1);
        QCOMPARE(events.count(activity::kAlert), 1);
        QCOMPARE(events.count(activity::kPageBack), 1);
        QVERIFY(events.indexOf(activity::kTakenOver) < events.indexOf(activity::kPageBack));
        // Today's counters come from the same lines.
        QTRY_VERIFY(w.statusPanel()->countsText().contains(QStringLiteral("今日已回复 4")));
        QVERIFY(w.statusPanel()->countsText().contains(QStringLiteral("未匹配 1")));
    }

    // Paused: the page is read and each message recorded, nothing is sent, and a buyer whose
    // time runs out calls the merchant once, in the window when there is no tray. The switch
    // is kept in config.ini for the next start.
    void pauseSendsNothingAndOutlivesARestart() {
        const QJsonObject scenario{
            {"name", "paused"},
            {"shape", "today"},
            {"open", "甲"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "810000001", 40, {text("价格")}),
                                  buyer("乙", "810000002", 170, {text("在吗")})}}};
        TodayRun run(scenario, QByteArray("[STATE]\npaused=1\n"));
        MainWindow& w = *run.fixture.window;
        quietNetworkCheck(w);
        QVERIFY(w.isPaused());
        QCOMPARE(w.toolButton("pauseButton")->text(), QStringLiteral("恢复自动回复"));
        QSignalSpy urgent(w.dispatcher(), &ChatDispatcher::buyerNeedsMerchant);
        QSignalSpy probes(w.dispatcher(), &ChatDispatcher::reportHandled);
        QVERIFY(run.start());
        QCOMPARE(w.statusPanel()->state(), RunState::Paused);
        QTRY_VERIFY_WITH_TIMEOUT(probes.count() >= 8, 20000);
        QCOMPARE(entries(run.log(), "text").size(), 0);
        QCOMPARE(urgent.count(), 1);
        QCOMPARE(urgent.first().at(0).toString(), QStringLiteral("810000001"));
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            QVERIFY(w.alertBanner()->isVisible());
            QVERIFY(w.alertBanner()->text().contains(QStringLiteral("810000001")));
        }
        const QList<ActivityEntry> seen = linesByBuyer(*w.record()).value("810000001");
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().decision, activity::kRule);
        QCOMPARE(seen.first().outcome, activity::kNotSent);
        QCOMPARE(seen.first().detail, QStringLiteral("已暂停自动回复"));

        w.togglePause();
        QCOMPARE(w.statusPanel()->state(), RunState::Running);
        QVERIFY(!Settings::load(w.configPath()).paused);
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() == 2, 30000);
        w.togglePause();
        QVERIFY(Settings::load(w.configPath()).paused);
        w.toggleAwayMode();
        QVERIFY(Settings::load(w.configPath()).awayMode);
        // The rest of config.ini is untouched by the switches.
        QCOMPARE(Settings::load(w.configPath()).defaultReply, QStringLiteral("默认回复"));
        const QStringList events = eventCodes(*w.record());
        QCOMPARE(events.count(activity::kPauseOff), 1);
        QCOMPARE(events.count(activity::kPauseOn), 1);
        QCOMPARE(events.count(activity::kAwayOn), 1);
        w.toggleAwayMode();
        QCOMPARE(eventCodes(*w.record()).count(activity::kAwayOff), 1);
    }

    // The network down long enough calls the merchant once, however often the check fails;
    // the light shows it until the network is back, and the record has both ends.
    void networkDownCallsOnceAndClears() {
        TodayRun run(QJsonObject{{"name", "network"}, {"shape", "today"}, {"buyers", QJsonArray{}}},
                     QByteArray());
        MainWindow& w = *run.fixture.window;
        quietNetworkCheck(w);
        QVERIFY(run.start());
        w.networkAlertTimer().setInterval(300);
        QSignalSpy called(&w, &MainWindow::merchantCalled);
        emit w.watchdog()->connectionLost();
        QCOMPARE(w.statusPanel()->state(), RunState::NetworkDown);
        QTRY_COMPARE(called.count(), 1);
        QTest::qWait(600);
        QCOMPARE(called.count(), 1);
        emit w.watchdog()->connectionBack();
        QCOMPARE(w.statusPanel()->state(), RunState::Running);
        // Down again, but back before the delay: no call.
        emit w.watchdog()->connectionLost();
        emit w.watchdog()->connectionBack();
        QTest::qWait(600);
        QCOMPARE(called.count(), 1);
        QCOMPARE(eventCodes(*w.record()),
                 (QStringList{activity::kNetworkDown, activity::kAlert, activity::kNetworkBack,
                              activity::kNetworkDown, activity::kNetworkBack}));
    }

    // A long record opens on its newest page and reads further as the view scrolls; filters,
    // search and "添加为规则" work on what is shown; new lines come on top.
    void recordViewPagesFiltersAndAddsRules() {
        QTemporaryDir dir;
        ActivityRecord record(dir.filePath("journal.db"));
        QVERIFY(record.open());
        for (int i = 0; i < 1000; ++i) {
            ActivityEntry e;
            e.uid = QString::number(i % 10);
            e.message = QStringLiteral("消息%1").arg(i);
            e.decision = i % 4 == 0 ? activity::kDefault : activity::kRule;
            e.ruleId = i % 4 == 0 ? 0 : 5;
            e.outcome = activity::kDelivered;
            record.append(e);
        }
        record.waitForWritten();
        ActivityView view(record);
        view.resize(900, 400);
        view.show();
        ActivityModel* model = view.model();
        QCOMPARE(model->rowCount(), ActivityModel::kPageSize);
        QCOMPARE(model->data(model->index(0, ActivityModel::Message), Qt::DisplayRole).toString(),
                 QStringLiteral("消息999"));
        view.table()->scrollToBottom();
        QTRY_VERIFY(model->rowCount() > ActivityModel::kPageSize);
        while (model->canFetchMore({}))
            model->fetchMore({});
        QCOMPARE(model->rowCount(), 1000);

        view.showOnly(ActivityFilter::Show::Unmatched);
        QCOMPARE(model->rowCount(), 200);
        QSignalSpy add(&view, &ActivityView::addRuleRequested);
        QSignalSpy open(&view, &ActivityView::openRuleRequested);
        view.table()->selectRow(0);
        auto* addButton = view.findChild<QPushButton*>();
        QVERIFY(addButton->isEnabled());
        addButton->click();
        QCOMPARE(add.count(), 1);
        QCOMPARE(add.first().at(0).toString(), QStringLiteral("消息996"));

        view.showOnly(ActivityFilter::Show::All);
        view.search(QStringLiteral("消息99"));
        QCOMPARE(model->rowCount(), 11); // 99 and 990..999
        view.table()->selectRow(0);
        QVERIFY(!addButton->isEnabled()); // answered by a rule
        emit view.table()->doubleClicked(model->index(0, 0));
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().at(0).toLongLong(), qint64(5));

        ActivityEntry later;
        later.message = QStringLiteral("消息99新");
        later.decision = activity::kDefault;
        record.append(later);
        record.waitForWritten();
        model->takeNewLines();
        QCOMPARE(model->rowCount(), 12);
        QCOMPARE(model->entryAt(0).message, QStringLiteral("消息99新"));
    }

    // The statistics sit in a tab beside the record; their "添加为规则" opens the rule editor
    // with the buyer's words.
    void statisticsBesideTheRecordAddRules() {
        ShellFixture fixture;
        MainWindow& w = *fixture.window;
        StatisticsView* statistics = w.statisticsView();
        QVERIFY(statistics);
        auto* dock = qobject_cast<QDockWidget*>(statistics->parentWidget());
        QVERIFY(dock);
        QCOMPARE(dock->windowTitle(), QStringLiteral("数据统计"));
        const QList<QDockWidget*> beside = w.tabifiedDockWidgets(dock);
        QCOMPARE(beside.size(), 1);
        QCOMPARE(beside.first()->widget(), static_cast<QWidget*>(w.activityView()));

        QString prefilled;
        QTimer::singleShot(0, [&prefilled] {
            QWidget* editor = QApplication::activeModalWidget();
            QVERIFY(editor && editor->objectName() == QLatin1String("ruleEditor"));
            prefilled = editor->findChild<QLineEdit*>("keywords")->text();
            editor->close();
        });
        emit statistics->addRuleRequested(QStringLiteral("能开发票吗"));
        QCOMPARE(prefilled, QStringLiteral("能开发票吗"));
    }

    // A second copy in the same folder shows the first and leaves; another folder may have
    // its own copy; a copy that is gone leaves its folder free.
    void oneCopyPerFolder() {
        QTemporaryDir folder;
        QTemporaryDir other;
        auto first = std::make_unique<SingleInstance>(folder.path());
        QVERIFY(first->claim());
        QSignalSpy shown(first.get(), &SingleInstance::activationRequested);
        {
            SingleInstance second(folder.path());
            QVERIFY(!second.claim());
            SingleInstance elsewhere(other.path());
            QVERIFY(elsewhere.claim());
        }

        // The real program, started in that folder, exits without opening a window.
        QProcess program;
        program.setWorkingDirectory(folder.path());
        program.start(QStringLiteral(KELVARIN_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 1, 15000);
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(!QFile::exists(folder.filePath("data.db"))); // it never got as far

        first.reset();
        SingleInstance next(folder.path());
        QVERIFY(next.claim());
    }
};

QTEST_MAIN(CockpitTest)
#include "test_cockpit.moc"
