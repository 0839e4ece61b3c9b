// The step executor on a page that runs its scripts in a JavaScript engine of its own: checks
// in a row, and the click they lead to, go to the page in one call and keep the meaning each
// step has on its own.

#include "chat_page.h"
#include "status_texts.h"
#include "step_executor.h"

#include <QJSEngine>
#include <QPoint>
#include <QSignalSpy>
#include <QTest>

using namespace kelvarin;

namespace {

// A page whose scripts run in QJSEngine, with page actions that answer as told and record
// that they ran.
class ScriptedPage : public ChatPage {
public:
    explicit ScriptedPage(const QString& actions) {
        engine.evaluate(QStringLiteral("var ran = []; var kelvarinActions = ") + actions + ";");
    }
    void runScript(const QString&, std::function<void()> done) override { done(); }
    void pressEnter() override { keys << "enter"; }
    void pressShiftTab() override {}
    void pressCtrlEnter() override {}
    void pressArrowDown() override {}
    void offerFile(const QString&) override {}
    void evaluate(const QString& script, std::function<void(const QVariant&)> done) override {
        ++calls;
        // As the browser view wraps a body: an exception is a null answer.
        const QJSValue v = engine.evaluate(QStringLiteral("(function(){try { ") + script +
                                           QStringLiteral("\n; } catch(err){ return null; }})()"));
        done(v.toVariant());
    }
    void click(const QPoint& pos) override { clicks << pos; }
    void pastePicture(const QImage&) override {}
    QStringList ran() {
        return engine.evaluate("ran.join(',')").toString().split(',', Qt::SkipEmptyParts);
    }

    QJSEngine engine;
    int calls = 0;
    QList<QPoint> clicks;
    QStringList keys;
};

PageStep check(const char* action) {
    return {PageStep::Kind::Require, QStringLiteral("return kelvarinActions.%1();").arg(action), 0,
            status::kCannotAct + QString::fromLatin1(action)};
}

PageStep clickAt(const char* action) {
    return {PageStep::Kind::Click, QStringLiteral("return kelvarinActions.%1();").arg(action), 0,
            status::kCannotAct + QString::fromLatin1(action)};
}

} // namespace

class StepExecutorTest : public QObject {
    Q_OBJECT
private slots:
    void checksInARowAreOneCall_data() {
        QTest::addColumn<QString>("actions");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("stoppedAt");
        QTest::addColumn<QString>("ran");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QString>("stoppedWith");
        const QString yes = "function(){ ran.push('%1'); return true; }";
        QTest::newRow("all pass, then the click")
            << "{a: " + yes.arg("a") + ", b: " + yes.arg("b") +
                   ", at: function(){ ran.push('at'); return {x: 5, y: 7}; }}"
            << 1 << -1 << "a,b,at" << 1 << "";
        // A failed check stops the list there: nothing after it runs.
        QTest::newRow("second check fails")
            << "{a: " + yes.arg("a") +
                   ", b: function(){ ran.push('b'); return false; }, at: " + yes.arg("at") + "}"
            << 1 << 1 << "a,b" << 0 << "b";
        // An exception counts as a failed check, as it does alone.
        QTest::newRow("a check throws")
            << "{a: function(){ ran.push('a'); throw 1; }, b: " + yes.arg("b") +
                   ", at: " + yes.arg("at") + "}"
            << 1 << 0 << "a" << 0 << "a";
        // An answer that is true to the program but not strictly true to the page: the page
        // stops there, the program goes on with the next step in a call of its own.
        QTest::newRow("a check answers 1")
            << "{a: function(){ ran.push('a'); return 1; }, b: " + yes.arg("b") +
                   ", at: function(){ ran.push('at'); return {skip: true}; }}"
            << 2 << -1 << "a,b,at" << 0 << "";
        // The click's target cannot be found: the page says why, the list stops there.
        QTest::newRow("nothing to click")
            << "{a: " + yes.arg("a") + ", b: " + yes.arg("b") +
                   ", at: function(){ ran.push('at'); return {blocked: ''}; }}"
            << 1 << 2 << "a,b,at" << 0 << "at";
    }
    void checksInARowAreOneCall() {
        QFETCH(QString, actions);
        QFETCH(int, calls);
        QFETCH(int, stoppedAt);
        QFETCH(QString, ran);
        QFETCH(int, clicks);
        QFETCH(QString, stoppedWith);
        ScriptedPage page(actions);
        StepExecutor executor;
        int finishedAt = -2;
        const PageSteps steps{
            check("a"), check("b"), clickAt("at"), {PageStep::Kind::Enter, {}, 0, {}}};
        executor.run(&page, steps, [&](int at) { finishedAt = at; });
        QTRY_VERIFY(finishedAt != -2);
        QCOMPARE(finishedAt, stoppedAt);
        QCOMPARE(page.calls, calls);
        QCOMPARE(page.ran(), ran.split(',', Qt::SkipEmptyParts));
        QCOMPARE(page.clicks.size(), clicks);
        // The send key only when every step before it went through.
        QCOMPARE(page.keys, stoppedAt < 0 ? QStringList{"enter"} : QStringList{});
        QCOMPARE(executor.stoppedWith().detail, stoppedWith);
    }

    // The page answers nothing at all (it is gone): the first check fails.
    void noAnswerFailsTheFirstCheck() {
        struct GonePage : ScriptedPage {
            GonePage() : ScriptedPage("{}") {}
            void evaluate(const QString&, std::function<void(const QVariant&)> done) override {
                ++calls;
                done(QVariant());
            }
        } page;
        StepExecutor executor;
        int finishedAt = -2;
        executor.run(&page, {check("a"), check("b")}, [&](int at) { finishedAt = at; });
        QTRY_COMPARE(finishedAt, 0);
        QCOMPARE(page.calls, 1);
        QCOMPARE(executor.stoppedWith().detail, QStringLiteral("a"));
    }

    // The page's renderer died mid-list: its scripts never answer, not even with nothing.
    // Every step that waits on the page ends in its own time, and the list with it, so that
    // the reloaded page is read and answered again.
    void silentPageEndsEveryWait_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("failKind");
        QTest::addColumn<int>("stoppedAt");
        QTest::addColumn<int>("stoppedKind");
        const int cannotAct = int(ShopStatus::CannotAct);
        QTest::newRow("a check") << int(PageStep::Kind::Require) << cannotAct << 0 << cannotAct;
        QTest::newRow("a click") << int(PageStep::Kind::Click) << cannotAct << 0 << cannotAct;
        QTest::newRow("a wait for the page")
            << int(PageStep::Kind::AwaitTrue) << cannotAct << 0 << cannotAct;
        QTest::newRow("a wait before sending")
            << int(PageStep::Kind::AwaitReady) << cannotAct << 0 << cannotAct;
        // Whether the box kept the reply only the page can say: sent or not is unknown.
        QTest::newRow("a wait for the box to take the reply")
            << int(PageStep::Kind::AwaitTrue) << int(ShopStatus::NotTaken) << 0
            << int(ShopStatus::Unconfirmed);
        // A script's own end is not awaited beyond its time: the list goes on.
        QTest::newRow("a script") << int(PageStep::Kind::Script) << cannotAct << -1
                                  << int(ShopStatus::None);
    }
    void silentPageEndsEveryWait() {
        QFETCH(int, kind);
        QFETCH(int, failKind);
        QFETCH(int, stoppedAt);
        QFETCH(int, stoppedKind);
        struct SilentPage : ScriptedPage {
            SilentPage() : ScriptedPage("{}") {}
            void runScript(const QString&, std::function<void()>) override { ++calls; }
            void evaluate(const QString&, std::function<void(const QVariant&)>) override {
                ++calls;
            }
        } page;
        StepExecutor executor;
        int finishedAt = -2;
        const PageStep waiting{PageStep::Kind(kind), QStringLiteral("return true;"), 200,
                               StatusLine{ShopStatus(failKind), QStringLiteral("waited")}};
        executor.run(&page, {waiting, {PageStep::Kind::Enter, {}, 0, {}}},
                     [&](int at) { finishedAt = at; });
        QTRY_VERIFY_WITH_TIMEOUT(finishedAt != -2, StepExecutor::kScriptTimeoutMs + 2000);
        QCOMPARE(finishedAt, stoppedAt);
        QVERIFY(!executor.isBusy());
        QCOMPARE(page.calls, 1);
        QCOMPARE(page.keys, stoppedAt < 0 ? QStringList{"enter"} : QStringList{});
        QCOMPARE(int(executor.stoppedWith().kind), stoppedKind);
        if (stoppedAt >= 0)
            QCOMPARE(executor.stoppedWith().detail, QStringLiteral("waited"));
    }
};

QTEST_MAIN(StepExecutorTest)
#include "test_step_executor.moc"
