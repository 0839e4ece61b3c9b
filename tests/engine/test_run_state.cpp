// The state light: each condition shows while it holds and goes when it ends; the more
// serious condition wins when several hold.

#include "run_state.h"

#include <QTest>

using namespace kelvarin;
using Health = PageHealth::State;

// Lets QTest carry a RunState in a data column, which goes through QVariant. The macro has to
// stand outside any namespace, after the type is complete.
Q_DECLARE_METATYPE(kelvarin::RunState)

class RunStateTest : public QObject {
    Q_OBJECT
private slots:
    // Rows with several conditions at once fix the order in which they win; a condition added to
    // runStateOf() needs such a row against its neighbours. Health travels as an int, because
    // RunState is the one type registered above.
    void stateOfConditions_data() {
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<int>("health");
        QTest::addColumn<bool>("networkDown");
        QTest::addColumn<bool>("paused");
        QTest::addColumn<bool>("away");
        QTest::addColumn<RunState>("state");
        QTest::addColumn<QString>("label");
        const int ok = int(Health::Healthy);
        // The page counts as healthy here, yet without an open chat the state is NotLoggedIn, the
        // same as for a page that reports a logout.
        QTest::newRow("waiting for the login")
            << false << ok << false << false << false << RunState::NotLoggedIn << "未登录";
        QTest::newRow("running") << true << ok << false << false << false << RunState::Running
                                 << "运行中";
        QTest::newRow("paused") << true << ok << false << true << false << RunState::Paused
                                << "已暂停";
        QTest::newRow("away") << true << ok << false << false << true << RunState::Away
                              << "离开模式";
        QTest::newRow("paused beats away")
            << true << ok << false << true << true << RunState::Paused << "已暂停";
        QTest::newRow("logged out") << true << int(Health::LoggedOut) << false << false << false
                                    << RunState::NotLoggedIn << "未登录";
        // Being taken over is more serious than a pause, so the light must not hide it behind 已暂停.
        QTest::newRow("taken over, even while paused")
            << true << int(Health::TakenOverElsewhere) << false << true << false
            << RunState::TakenOver << "账号在别处登录";
        // Away is on as well and has to give way to the page fault.
        QTest::newRow("page changed") << true << int(Health::PageChanged) << false << false << true
                                      << RunState::PageFault << "页面异常";
        QTest::newRow("dialog over the page") << true << int(Health::Covered) << false << false
                                              << false << RunState::PageCovered << "页面被弹窗遮挡";
        // Logged out and paused both hold here, and the network still decides.
        QTest::newRow("network down beats the rest")
            << true << int(Health::LoggedOut) << true << true << false << RunState::NetworkDown
            << "网络异常";
    }
    void stateOfConditions() {
        QFETCH(bool, chatOpen);
        QFETCH(int, health);
        QFETCH(bool, networkDown);
        QFETCH(bool, paused);
        QFETCH(bool, away);
        QFETCH(RunState, state);
        QFETCH(QString, label);
        // The values are given by position, so their order must match the members of
        // RunConditions.
        RunConditions c{chatOpen, Health(health), networkDown, paused, away};
        QCOMPARE(runStateOf(c), state);
        QCOMPARE(QString::fromUtf16(lookOf(state).label), label);
        // The condition ends: the light goes back to what the rest says.
        RunConditions over = c;
        // With every condition cleared the result must be Running whatever the row held before,
        // which shows that nothing of the earlier state lingers.
        over.chatOpen = true;
        over.health = Health::Healthy;
        over.networkDown = false;
        over.paused = false;
        over.away = false;
        QCOMPARE(runStateOf(over), RunState::Running);
        // Running and Away are the two states in which replies go out; in the others, Paused among
        // them, answering must be false.
        QCOMPARE(lookOf(runStateOf(c)).answering,
                 state == RunState::Running || state == RunState::Away);
    }
};

QTEST_GUILESS_MAIN(RunStateTest)
#include "test_run_state.moc"
