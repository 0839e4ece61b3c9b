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
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
    w.session()->watchdog()->setIntervals(3600 * 1000, 3600 * 1000);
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
        // Called twice: the page taken over, and 乙, whose second question would have had
        // the same reply again, handed over.
        QCOMPARE(called.count(), 2);

        const auto lines = linesByBuyer(*w.session()->record());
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
        // 乙 asked twice: the default reply once, then handed to the merchant rather than
        // repeated (there is no other answer to give).
        const QList<ActivityEntry> twice = lines.value("800000002");
        QCOMPARE(twice.size(), 2);
        QCOMPARE(twice.at(0).decision, activity::kDefault);
        QCOMPARE(twice.at(0).outcome, activity::kDelivered);
        QCOMPARE(twice.at(1).decision, activity::kHandedOver);
        QCOMPARE(twice.at(1).outcome, activity::kNotSent);
        QVERIFY(!twice.at(1).detail.isEmpty());

        const QStringList events = eventCodes(*w.session()->record());
        QCOMPARE(events.count(activity::kTakenOver), 1);
        QCOMPARE(events.count(activity::kAlert), 2);
        QCOMPARE(events.count(activity::kPageBack), 1);
        QVERIFY(events.indexOf(activity::kTakenOver) < events.indexOf(activity::kPageBack));
        // Today's counters come from the same lines.
        QTRY_VERIFY(w.statusPanel()->countsText().contains(QStringLiteral("今日已回复 4")));
        QVERIFY(w.statusPanel()->countsText().contains(QStringLiteral("未匹配 1")));
    }

    // Paused: the page is read and each message recorded, nothing is sent, and nobody is
    // called (the merchant chose to answer), not even about a buyer whose time runs out. The
    // switch is kept in config.ini for the next start.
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
        QVERIFY(w.session()->isPaused());
        QCOMPARE(w.toolButton("pauseButton")->text(), QStringLiteral("恢复自动回复"));
        QSignalSpy urgent(w.session()->dispatcher(), &ChatDispatcher::buyerNeedsMerchant);
        QSignalSpy called(&w, &MainWindow::merchantCalled);
        QSignalSpy probes(w.session()->dispatcher(), &ChatDispatcher::reportHandled);
        QVERIFY(run.start());
        QCOMPARE(w.statusPanel()->state(), RunState::Paused);
        QTRY_VERIFY_WITH_TIMEOUT(probes.count() >= 8, 20000);
        QCOMPARE(entries(run.log(), "text").size(), 0);
        QCOMPARE(urgent.count(), 0);
        QCOMPARE(called.count(), 0);
        QVERIFY(!w.alertBanner()->isVisible());
        const QList<ActivityEntry> seen = linesByBuyer(*w.session()->record()).value("810000001");
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().decision, activity::kRule);
        QCOMPARE(seen.first().outcome, activity::kNotSent);
        QCOMPARE(seen.first().detail, QStringLiteral("已暂停自动回复"));

        w.togglePause();
        QCOMPARE(w.statusPanel()->state(), RunState::Running);
        QVERIFY(!Settings::load(w.session()->configPath()).paused);
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() == 2, 30000);
        w.togglePause();
        QVERIFY(Settings::load(w.session()->configPath()).paused);
        w.toggleAwayMode();
        QVERIFY(Settings::load(w.session()->configPath()).awayMode);
        // The rest of config.ini is untouched by the switches.
        QCOMPARE(Settings::load(w.session()->configPath()).defaultReply,
                 QStringLiteral("默认回复"));
        const QStringList events = eventCodes(*w.session()->record());
        QCOMPARE(events.count(activity::kPauseOff), 1);
        QCOMPARE(events.count(activity::kPauseOn), 1);
        QCOMPARE(events.count(activity::kAwayOn), 1);
        w.toggleAwayMode();
        QCOMPARE(eventCodes(*w.session()->record()).count(activity::kAwayOff), 1);
    }

    // The network down long enough calls the merchant once, however often the check fails;
    // the light shows it until the network is back, and the record has both ends.
    // A buyer near the limit whom nothing answers (left to the merchant when nothing matches)
    // calls the merchant once for the wait, by the nickname the chat list shows. Pausing or
    // going away while buyers wait is a note in the record, never an alert.
    void oneAlertPerWaitAndNoneForPause() {
        const QJsonObject scenario{
            {"name", "unanswered"},
            {"shape", "today"},
            {"open", "甲"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "820000001", 40, {text("嗯")}),
                                  buyer("乙", "820000002", 170, {text("嗯嗯")})}}};
        TodayRun run(scenario, QByteArray("[SYSTEM]\ncbUnknown=1\nedTimeOut=0\n"));
        MainWindow& w = *run.fixture.window;
        quietNetworkCheck(w);
        QSignalSpy called(&w, &MainWindow::merchantCalled);
        QSignalSpy probes(w.session()->dispatcher(), &ChatDispatcher::reportHandled);
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(probes.count() >= 8, 20000);
        QCOMPARE(entries(run.log(), "text").size(), 0);
        QCOMPARE(called.count(), 1);
        QVERIFY2(called.first().at(0).toString().contains(QStringLiteral("甲")),
                 qPrintable(called.first().at(0).toString()));
        QCOMPARE(w.session()->waitingCount(), 2);
        if (const QString shots = qEnvironmentVariable("KELVARIN_SHOTS_DIR"); !shots.isEmpty()) {
            // For a person to look at: the alert as the window shows it without a tray.
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QVERIFY(QDir().mkpath(shots));
            QVERIFY(w.grab().save(QDir(shots).filePath("alert.png")));
        }

        w.togglePause();
        w.toggleAwayMode();
        const int seen = probes.count();
        QTRY_VERIFY_WITH_TIMEOUT(probes.count() >= seen + 3, 20000);
        QCOMPARE(called.count(), 1);
        ActivityRecord& record = *w.session()->record();
        record.waitForWritten();
        QStringList notes;
        for (const ActivityEntry& e : record.page({}, 0, 1000))
            if (e.kind == ActivityEntry::Kind::Event &&
                (e.decision == activity::kPauseOn || e.decision == activity::kAwayOn))
                notes << e.detail;
        notes.sort();
        QCOMPARE(notes, (QStringList{QStringLiteral("已开启离开模式，2 位买家等待中"),
                                     QStringLiteral("已暂停，2 位买家等待中")}));
        w.toggleAwayMode();
        w.togglePause();
    }

    void networkDownCallsOnceAndClears() {
        TodayRun run(QJsonObject{{"name", "network"}, {"shape", "today"}, {"buyers", QJsonArray{}}},
                     QByteArray());
        MainWindow& w = *run.fixture.window;
        quietNetworkCheck(w);
        QVERIFY(run.start());
        w.session()->networkAlertTimer().setInterval(300);
        QSignalSpy called(&w, &MainWindow::merchantCalled);
        emit w.session()->watchdog()->connectionLost();
        QCOMPARE(w.statusPanel()->state(), RunState::NetworkDown);
        QTRY_COMPARE(called.count(), 1);
        QTest::qWait(600);
        QCOMPARE(called.count(), 1);
        emit w.session()->watchdog()->connectionBack();
        QCOMPARE(w.statusPanel()->state(), RunState::Running);
        // Down again, but back before the delay: no call.
        emit w.session()->watchdog()->connectionLost();
        emit w.session()->watchdog()->connectionBack();
        QTest::qWait(600);
        QCOMPARE(called.count(), 1);
        QCOMPARE(eventCodes(*w.session()->record()),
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
        // Beside it the same words can start a knowledge entry.
        QSignalSpy addKnowledge(&view, &ActivityView::addKnowledgeRequested);
        auto* knowledgeButton = view.findChild<QPushButton*>("addKnowledgeButton");
        QVERIFY(knowledgeButton && knowledgeButton->isEnabled());
        QCOMPARE(knowledgeButton->text(), QStringLiteral("添加为知识"));
        knowledgeButton->click();
        QCOMPARE(addKnowledge.count(), 1);
        QCOMPARE(addKnowledge.first().at(0).toString(), QStringLiteral("消息996"));

        view.showOnly(ActivityFilter::Show::All);
        view.search(QStringLiteral("消息99"));
        QCOMPARE(model->rowCount(), 11); // 99 and 990..999
        view.table()->selectRow(0);
        QVERIFY(!addButton->isEnabled()); // answered by a rule
        QVERIFY(!knowledgeButton->isEnabled());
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

    // A scripted morning, counted by hand from the buyers' side: buyers who had waited before
    // Kelvarin saw them, one never answered. The view, the status bar and the CSV agree.
    void statisticsFromTheBuyersSideAgreeEverywhere() {
        const QDateTime midnight = QDate::currentDate().startOfDay();
        ShellFixture fixture([&midnight](const QDir& dir) {
            ActivityRecord record(dir.filePath("journal.db"));
            QVERIFY(record.open());
            // minute seen, seconds to the line, timer when seen (-1 none), decision, outcome
            struct Line {
                int minute, after, timer;
                const char *uid, *decision, *outcome;
            };
            const Line lines[] = {
                {10, 5, 150, "a", "rule", "delivered"},        // waited 30 + 5 = 35 s
                {20, 30, 20, "b", "default", "delivered"},     // 160 + 30 = 190 s
                {30, 3, 0, "c", "picture", "delivered"},       // over time when seen
                {40, 0, 100, "d", "stopUnmatched", "notSent"}, // never answered
                {50, 10, -1, "e", "rule", "delivered"},        // no timer: 10 s
                {60, 0, 170, "f", "default", "notSent"},       // 10 s before, then
                {60, 20, 150, "f", "default", "delivered"},    // answered 20 s later: 30 s
            };
            for (const Line& l : lines) {
                ActivityEntry e;
                e.seenAtMs = midnight.addSecs(l.minute * 60).toMSecsSinceEpoch();
                e.atMs = e.seenAtMs + l.after * 1000LL;
                e.uid = QString::fromLatin1(l.uid);
                e.nickname = QStringLiteral("买家") + e.uid;
                e.message = QStringLiteral("在吗");
                e.decision = QString::fromLatin1(l.decision);
                e.outcome = QString::fromLatin1(l.outcome);
                e.secondsLeft = l.timer;
                record.append(e);
            }
            record.waitForWritten();
        });
        MainWindow& w = *fixture.window;
        // 5 delivered lines; 4 lines of unmatched messages (b, d, f twice).
        QCOMPARE(w.statusPanel()->countsText(),
                 QStringLiteral("今日已回复 5 · 未匹配 4 · 当前等待 0"));

        StatisticsView* view = w.statisticsView();
        QSignalSpy refreshed(view, &StatisticsView::refreshed);
        w.show();
        qobject_cast<QDockWidget*>(view->parentWidget())->raise();
        QTRY_VERIFY_WITH_TIMEOUT(!refreshed.isEmpty() && !view->isBusy(), 10000);
        QCOMPARE(view->valueOf("买家消息"), QStringLiteral("6"));
        QCOMPARE(view->valueOf("已送达回复"), QStringLiteral("5"));
        QCOMPARE(view->valueOf("未匹配"), QStringLiteral("4"));
        QCOMPARE(view->valueOf("未回复的买家消息"), QStringLiteral("1"));
        // Waits of answered buyers: 10, 30, 35, 183 and 190 s.
        QCOMPARE(view->valueOf("回复用时中位数"), QStringLiteral("35.0秒"));
        QCOMPARE(view->valueOf("回复用时P90"), QStringLiteral("3分10秒"));
        // In 3 minutes a, e, f; in 5 also b; c was over time, d never answered.
        QCOMPARE(view->valueOf("3分钟内回复率"), QStringLiteral("50.0%"));
        QCOMPARE(view->valueOf("5分钟内回复率"), QStringLiteral("66.7%"));

        QSignalSpy exported(view, &StatisticsView::exported);
        const QString csv = fixture.dir.filePath("today.csv");
        view->exportTo(csv);
        QTRY_VERIFY_WITH_TIMEOUT(!exported.isEmpty(), 10000);
        QCOMPARE(exported.first().at(1).toString(), QString());
        QFile file(csv);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        for (const char* row : {"概况,已送达回复,5,", "概况,未匹配,4,", "概况,买家消息,6,",
                                "概况,3分钟内回复率,50.0%,3", "概况,回复用时中位数（秒）,35.0,"})
            QVERIFY2(text.contains(QString::fromUtf8(row)), row);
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

        // Started in one of the folder's shop folders, it is a copy of the folder's too.
        QVERIFY(QDir(folder.path()).mkpath("shops/b1"));
        QProcess inShop;
        inShop.setWorkingDirectory(folder.filePath("shops/b1"));
        inShop.start(QStringLiteral(KELVARIN_PROGRAM), {});
        QVERIFY(inShop.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(shown.count() == 2, 15000);
        QVERIFY(inShop.waitForFinished(20000));
        QCOMPARE(inShop.exitCode(), 0);
        QVERIFY(!QFile::exists(folder.filePath("shops/b1/data.db")));

        first.reset();
        SingleInstance next(folder.path());
        QVERIFY(next.claim());
    }

    // journal.db locked by another program: the light and the counters stay, the problem is
    // shown beside them and goes once the lines are written.
    void aRecordProblemIsShownBesideTheLight() {
        ShellFixture fixture;
        MainWindow& w = *fixture.window;
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto* problem = w.findChild<QLabel*>("recordProblem");
        QVERIFY(problem);
        QVERIFY(!problem->isVisible());
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "record-locker");
            db.setDatabaseName(fixture.dir.filePath("journal.db"));
            QVERIFY(db.open());
            QSqlQuery lock(db);
            QVERIFY(lock.exec("BEGIN EXCLUSIVE"));
            ActivityEntry line;
            line.message = QStringLiteral("锁住时的消息");
            w.session()->record()->append(line);
            QTRY_VERIFY_WITH_TIMEOUT(problem->isVisible(), 15000);
            QVERIFY(problem->text().contains(QStringLiteral("运行记录暂时无法写入")));
            QVERIFY(w.statusPanel()->isVisible());
            QVERIFY(lock.exec("COMMIT"));
            lock = QSqlQuery();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase("record-locker");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!problem->isVisible(), 15000);
        QVERIFY(w.statusPanel()->isVisible());
        bool stored = false;
        for (const ActivityEntry& e : w.session()->record()->page({}, 0, 50))
            stored = stored || e.message == QStringLiteral("锁住时的消息");
        QVERIFY(stored);
    }

    // A copy killed before it could tidy up leaves its socket and half-written temporary
    // files; the next start removes them, and only them: a live copy's socket stays (and is
    // not asked to show its window), other files stay.
    void aKilledCopyIsTidiedAtTheNextStart() {
        QTemporaryDir folder;
        QTemporaryDir other;
        SingleInstance live(other.path());
        QVERIFY(live.claim());
        QSignalSpy shown(&live, &SingleInstance::activationRequested);

        // The socket of a killed copy: bound, never removed, nobody listening.
        const QString staleName = QStringLiteral("kelvarin-0123456789abcdef0123");
        const QString stalePath = QDir(QDir::tempPath()).filePath(staleName);
        QFile::remove(stalePath);
        {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray path = QFile::encodeName(stalePath);
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            ::close(fd);
        }
        QVERIFY(QFileInfo::exists(stalePath));

        QDir dir(folder.path());
        QVERIFY(dir.mkpath("img") && dir.mkpath("shops/2"));
        const QStringList leftovers = {"config.ini.Ab12Cd", "page-profile.json.x9Y8z7",
                                       "img/20240101120000.jpg.QwErTy",
                                       "shops/2/config.ini.000aaa"};
        const QStringList kept = {"config.ini",       "config.ini.bak",
                                  "notes.txt.abcdef", "img/20240101120000.jpg",
                                  "img/a.png.abcdef", "data.db"};
        for (const QString& name : leftovers + kept) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("x");
        }

        SingleInstance next(folder.path());
        QVERIFY(next.claim());
        QVERIFY(!QFileInfo::exists(stalePath));
        QVERIFY(QFileInfo::exists(QDir(QDir::tempPath()).filePath(live.serverName())));
        for (const QString& name : leftovers)
            QVERIFY2(!QFile::exists(dir.filePath(name)), qPrintable(name));
        for (const QString& name : kept)
            QVERIFY2(QFile::exists(dir.filePath(name)), qPrintable(name));
        QTest::qWait(200);
        QCOMPARE(shown.count(), 0);
        // Asked properly, the live copy still answers (asked from here without blocking: it
        // answers on this thread).
        QLocalSocket asking;
        asking.connectToServer(live.serverName());
        QTRY_VERIFY(asking.state() == QLocalSocket::ConnectedState);
        asking.write("show\n");
        QTRY_COMPARE(shown.count(), 1);
        QTRY_VERIFY(asking.canReadLine());
        QCOMPARE(asking.readLine(), QByteArray("shown\n"));
    }
};

QTEST_MAIN(CockpitTest)
#include "test_cockpit.moc"
