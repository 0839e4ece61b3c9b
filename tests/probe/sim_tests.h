/*
 * Drives the simulated back office in a real web view and checks what the chat probe reports and
 * what the reply scripts and key events do there. Most tests follow one path: a scenario in JSON
 * text starts the workbench, the probe, a page script or key presses act on it, and the result is
 * read from the probe's report, the page's own log or its state. The tests share one view, so the
 * login, the page's state and the simulator's settings can carry over from one test to the next.
 * That is why each workbench test first loads a page or starts a scenario. Many effects arrive
 * after the call that caused them, so they are polled for.
 */
#pragma once

// The simulated back office served through its URL scheme, against the probe script, the
// reply scripts and real key events.

#include "page_scripts.h"
#include "probe_runner.h"
#include "sim_site.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kelvarin::test {

// Qt Test runs the private slots in the order they are declared, using a slot named with _data as
// the table for its namesake and cleanupTestCase at the end. The helpers stay outside that section
// so that they are not run as tests.
class SimSiteTest : public QObject {
    Q_OBJECT
public:
    explicit SimSiteTest(WebFixture* web) : web(web) {}

private:
    // Borrowed from the caller and not deleted here, so it has to outlive this object.
    WebFixture* web;
    // Built once with the object and used unchanged by each test that runs the probe.
    QString probe = probeScript();

    BrowserView* view() const { return web->view; }

    static QUrl site(const QString& path) { return QUrl(sim::siteOrigin() + path); }

    QVariant js(const QString& expression) { return evaluate(view(), expression); }

    // The chat workbench, started afresh with scenario (JSON text).
    bool startScenario(const QString& scenario) {
        // A prefix match, so a workbench opened with a query counts as already loaded and is
        // reused. Only another page, such as the home page, costs a load, and a failed load
        // returns false before any script is run.
        if (!view()->url().toString().startsWith(sim::siteOrigin() + "/chat-merchant/") &&
            !loadAndWait(view(), site("/chat-merchant/")))
            return false;
        // The scenario is pasted in as source, which works because JSON text is also a JavaScript
        // expression. A result that does not convert to true fails the caller's QVERIFY.
        return js("simLoadScenario(" + scenario + ")").toBool();
    }

    // Takes the page's log afresh on each call and keeps the entries with this action, in log
    // order. Tests compare exact counts from the start of their scenario, so they depend on a new
    // scenario beginning with an empty log.
    QVariantList logOf(const QString& action) {
        QVariantList found;
        for (const QVariant& entry : js("simLog()").toList()) {
            if (entry.toMap().value("action").toString() == action)
                found << entry;
        }
        return found;
    }

    QVariantMap lastOf(const QString& action) {
        const QVariantList found = logOf(action);
        // With no such entry the map is empty and its values read as an empty string, 0 or null. A
        // test expecting one of those must first check the count, or it would pass with nothing
        // logged.
        return found.isEmpty() ? QVariantMap() : found.last().toMap();
    }

    // Runs a reply script and lets its page-side timers pass.
    void runPageScript(const QString& script) {
        bool done = false;
        // The bool handed to the callback is ignored: this waits only for the script to come back.
        // Whether it had its effect is for the caller to check in the log or the page.
        view()->runScript(script, [&](bool) { done = true; });
        // On a timeout this macro leaves only this helper. The failure is recorded, but the
        // calling test carries on with its next line.
        QTRY_VERIFY(done);
    }

    // Two presses in a row show that one reply goes out once: the first Enter sends and empties
    // the box, so the second has nothing to send. Focus goes to the page first so that the keys
    // reach it.
    void pressEnterTwice() {
        view()->focusPage();
        view()->sendKey(13);
        view()->sendKey(13);
    }

    // Compares a report; a countdown of the simulated page may have ticked a little.
    static void compareReport(const QString& actual, const QString& expected) {
        static const QRegularExpression countdown(QStringLiteral("^(\\d+)秒后超时$"));
        QStringList got = actual.split("<br>");
        QStringList want = expected.split("<br>");
        // A full report has nine fields, the countdown being the last, at index 8. For short
        // reports such as [无人], value(8) gives an empty string, the pattern does not match and the
        // whole text is compared exactly.
        const auto wantCountdown = countdown.match(want.value(8));
        // An expected 0 is left out of the tolerance, since it cannot tick down any further and
        // must match exactly.
        if (want.size() == 9 && wantCountdown.hasMatch() && wantCountdown.captured(1) != "0") {
            const auto gotCountdown = countdown.match(got.value(8));
            QVERIFY2(gotCountdown.hasMatch(), qPrintable(actual));
            const int left = gotCountdown.captured(1).toInt();
            const int start = wantCountdown.captured(1).toInt();
            // Up to three seconds may have passed: for an expected 90秒后超时, 87 to 90 are accepted,
            // while 86 and 91 fail.
            QVERIFY2(left <= start && left >= start - 3, qPrintable(actual));
            // The countdown has been judged, so it is dropped from both lists and the other eight
            // fields must still be equal.
            got.removeLast();
            want.removeLast();
        }
        QCOMPARE(got.join("<br>"), want.join("<br>"));
    }

private slots:
    // The tests that change these simulator settings put them back themselves, but a failed check
    // returns before they get there. Resetting here keeps the settings from reaching whatever runs
    // next.
    void cleanupTestCase() {
        sim::setAutoLoginDelay(-1);
        sim::setStartScenario({});
    }

    // ---- serving ----------------------------------------------------------------------

    void servesTheSite_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("landsOn");
        QTest::newRow("home") << "/home/" << true << "/home/";
        QTest::newRow("folder without slash") << "/home" << true << "/home/";
        QTest::newRow("query ignored") << "/chat-merchant/?x=1" << true << "/chat-merchant/";
        QTest::newRow("scenario file")
            << "/scenarios/basic.json" << true << "/scenarios/basic.json";
        // For the rows that must not be found, landsOn is left empty and is never compared.
        QTest::newRow("missing") << "/nothing.html" << false << "";
        // A path that climbs out of the site's folder must fail to load, just as a missing file
        // does.
        QTest::newRow("outside the site") << "/../sim_site.cpp" << false << "";
    }

    void servesTheSite() {
        QFETCH(QString, path);
        QFETCH(bool, found);
        QFETCH(QString, landsOn);
        QCOMPARE(loadAndWait(view(), site(path)), found);
        if (found)
            QCOMPARE(view()->url().path(), landsOn);
    }

    void pagesGetTheirTypesAndText() {
        QVERIFY(loadAndWait(view(), site("/chat-merchant/")));
        QCOMPARE(js("document.contentType").toString(), QStringLiteral("text/html"));
        // The Chinese title also shows that the page's text came through with the right encoding.
        QCOMPARE(js("document.title").toString(), QStringLiteral("客服工作台 - 模拟商家后台"));
        // Scripts and style sheet arrived and ran.
        QCOMPARE(
            js("window.simReady === true && getComputedStyle(document.body).margin").toString(),
            QStringLiteral("0px"));
        QCOMPARE(js("location.origin").toString(), sim::siteOrigin());
    }

    // ---- home page ---------------------------------------------------------------------

    void homePageLogin() {
        // The login check answers by raising an alert, whose message is the signal's second
        // argument. NO means the logo was found, so somebody is logged in; OK means it was not.
        QSignalSpy alerts(view(), &BrowserView::alertRaised);
        auto loginCheck = [&]() -> QString {
            alerts.clear();
            view()->runScript(scripts::loginCheck());
            // A timeout gives an empty string, which equals neither OK nor NO, so a check that
            // never answers fails the comparison.
            return alerts.wait(5000) ? alerts.last().at(1).toString() : QString();
        };
        QVERIFY(loadAndWait(view(), site("/home/?logout=1")));
        QCOMPARE(loginCheck(), QStringLiteral("OK"));
        QVERIFY(loadAndWait(view(), site("/home/?loggedin=1")));
        QCOMPARE(loginCheck(), QStringLiteral("NO"));
        // Remembered: the plain home page is logged in too.
        QVERIFY(loadAndWait(view(), site("/home/")));
        QCOMPARE(loginCheck(), QStringLiteral("NO"));
        // The check the page profile describes: its first selector that finds something
        // counts; one the browser refuses finds nothing.
        auto profileCheck = [&](const QStringList& selectors) -> QString {
            alerts.clear();
            view()->runScript(scripts::loginCheck(selectors));
            return alerts.wait(5000) ? alerts.last().at(1).toString() : QString();
        };
        // These checks run on the logged-in page loaded above. In the second one, a:::b is
        // refused, .no-such-logo finds nothing and the third selector finds the logo, giving NO.
        // If no selector finds anything, or the only one is refused, the answer is OK.
        QCOMPARE(profileCheck({".login-header-logo"}), QStringLiteral("NO"));
        QCOMPARE(
            profileCheck({"a:::b", ".no-such-logo", "img.login-header-logo, .login-header-logo"}),
            QStringLiteral("NO"));
        QCOMPARE(profileCheck({".no-such-logo"}), QStringLiteral("OK"));
        QCOMPARE(profileCheck({"[\"x"}), QStringLiteral("OK"));

        // The login button ends in a page load that shows the logo.
        QVERIFY(loadAndWait(view(), site("/home/?logout=1")));
        // The spy has to exist before the click, or the load it sets off could finish unseen.
        QSignalSpy loads(view(), &BrowserView::loadFinished);
        js("document.querySelector('.login-button').click()");
        QVERIFY(loads.wait(5000));
        QCOMPARE(loginCheck(), QStringLiteral("NO"));

        // Auto-login: first load without the logo, a second one with it.
        sim::setAutoLoginDelay(200);
        QVERIFY(loadAndWait(view(), site("/home/?logout=1")));
        // This check has to come back within the auto-login delay. If the second load finished
        // before the wait below began, that wait would see no further load and time out.
        QCOMPARE(loginCheck(), QStringLiteral("OK"));
        loads.clear();
        QVERIFY(loads.wait(5000));
        QCOMPARE(loginCheck(), QStringLiteral("NO"));
        // The delay is switched off before the last load, so that the logged-out page stays as it
        // is.
        sim::setAutoLoginDelay(-1);
        QVERIFY(loadAndWait(view(), site("/home/?logout=1")));
    }

    // ---- the probe on the workbench ----------------------------------------------------

    void probeReadsTheWorkbench_data() {
        // The rows fix the order of the report's fields: status, class of the last message,
        // content, nickname, draft, three figures and the countdown. The draft row fills the fifth
        // field, the argue row turns the sixth from 1 into 1.5 and the recommended reply row turns
        // the eighth from 0 into 1.
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QString>("report");

        // The closing question mark of 在吗？ is gone from the report. The notify card row loses it
        // too, while the robot notice row keeps it and the goods card row keeps its comma and
        // exclamation mark.
        QTest::newRow("buyer's text")
            << R"({"open": "买家甲", "buyers": [{"nick": "买家甲",
            "countdown": 100, "messages": [{"kind": "text", "text": "在吗？"}]}]})"
            << "[有信]<br>buyer-item<br>在吗<br>买家甲<br><br>1<br>1<br>0<br>100秒后超时";
        QTest::newRow("nobody waiting") << R"({"buyers": [{"nick": "甲", "history": [
            {"kind": "text", "text": "谢谢"}, {"kind": "merchant", "text": "不客气"}]}]})"
                                        << "[无人]";
        QTest::newRow("waiting, nothing open")
            << R"({"buyers": [{"nick": "甲", "messages": [{"kind": "text", "text": "在吗"}]}]})"
            << "[无信]";
        QTest::newRow("emoji")
            << R"({"open": "甲", "buyers": [{"nick": "甲", "countdown": 90,
            "messages": [{"kind": "emoji", "text": "笑"}]}]})"
            << "[有信]<br>buyer-item<br>[表情]<br>甲<br><br>1<br>1<br>0<br>90秒后超时";
        QTest::newRow("picture with preview")
            << R"({"open": "甲", "buyers": [{"nick": "甲",
            "countdown": 90, "messages": [{"kind": "image"}]}]})"
            << "[有信]<br>buyer-item<br>[图片]<br>甲<br><br>1<br>1<br>0<br>90秒后超时";
        QTest::newRow("goods card")
            << R"({"open": "甲", "buyers": [{"nick": "甲", "countdown": 90,
            "messages": [{"kind": "card", "text": "四件套, 1.8米!"}]}]})"
            << "[有信]<br>buyer-item<br>四件套, 1.8米!<br>甲<br><br>1<br>1<br>0<br>90秒后超时";
        QTest::newRow("card without title")
            << R"({"open": "甲", "buyers": [{"nick": "甲",
            "countdown": 90, "messages": [{"kind": "card"}]}]})"
            << "[有信]<br>buyer-item<br>[左卡]<br>甲<br><br>1<br>1<br>0<br>90秒后超时";
        // The open conversation ends with the merchant's answer, so the content is [客服] and not
        // the buyer's words. It is given no countdown, and the report shows 0, which compareReport
        // wants exactly.
        QTest::newRow("answered, another waiting")
            << R"({"open": "甲", "buyers": [
            {"nick": "甲", "history": [{"kind": "text", "text": "好"}, {"kind": "merchant", "text": "亲"}]},
            {"nick": "乙", "messages": [{"kind": "text", "text": "在吗"}]}]})"
            << "[有信]<br>cs-item isread<br>[客服]<br>甲<br><br>1<br>1<br>0<br>0秒后超时";
        QTest::newRow("notify card")
            << R"({"open": "甲", "buyers": [{"nick": "甲", "countdown": 90,
            "messages": [{"kind": "text", "text": "发了吗？"}, {"kind": "notify", "text": "订单已发货"}]}]})"
            << "[有信]<br>notify-card<br>发了吗<br>甲<br><br>1<br>1<br>0<br>90秒后超时";
        QTest::newRow("robot notice")
            << R"({"open": "甲", "buyers": [{"nick": "甲", "countdown": 90,
            "messages": [{"kind": "text", "text": "发了吗？"}, {"kind": "system31", "text": "机器人已回复，请跟进"}]}]})"
            << "[有信]<br>system-msg-31<br>发了吗？<br>甲<br><br>1<br>1<br>0<br>90秒后超时";
        QTest::newRow("recommended reply")
            << R"({"open": "甲", "buyers": [{"nick": "甲", "countdown": 90,
            "messages": [{"kind": "text", "text": "发货", "recommend": "亲，48小时内发货"}]}]})"
            << "[有信]<br>buyer-item<br>发货<br>甲<br><br>1<br>1<br>1<br>90秒后超时";
        QTest::newRow("argue")
            << R"({"open": "甲", "buyers": [
            {"nick": "甲", "countdown": 90, "messages": [{"kind": "text", "text": "退款"}]},
            {"nick": "乙", "argue": true, "messages": [{"kind": "text", "text": "投诉"}]}]})"
            << "[有信]<br>buyer-item<br>退款<br>甲<br><br>1.5<br>1<br>0<br>90秒后超时";
        QTest::newRow("over time")
            << R"({"open": "甲", "buyers": [{"nick": "甲", "countdown": 0,
            "messages": [{"kind": "text", "text": "人呢"}]}]})"
            << "[有信]<br>buyer-item<br>人呢<br>甲<br><br>1<br>1<br>0<br>0秒后超时";
        QTest::newRow("draft in the reply box")
            << R"({"open": "甲", "buyers": [{"nick": "甲",
            "countdown": 90, "draft": "亲，稍等", "messages": [{"kind": "text", "text": "在吗"}]}]})"
            << "[有信]<br>buyer-item<br>在吗<br>甲<br>亲，稍等<br>1<br>1<br>0<br>90秒后超时";
        // Here and in the next row a dialog takes precedence: although a buyer is waiting in the
        // open conversation, the report is the status alone.
        QTest::newRow("login expired") << R"({"open": "甲", "buyers": [{"nick": "甲",
            "messages": [{"kind": "text", "text": "在吗"}]}],
            "incidents": [{"kind": "messageBox", "title": "登录过期", "text": "请重新登录"}]})"
                                       << "[过期]";
        QTest::newRow("logged in elsewhere") << R"({"open": "甲", "buyers": [{"nick": "甲",
            "messages": [{"kind": "text", "text": "在吗"}]}],
            "incidents": [{"kind": "alert", "text": "账户在别处登录,请刷新。"}]})"
                                             << "[别处登录]";
    }

    void probeReadsTheWorkbench() {
        QFETCH(QString, scenario);
        QFETCH(QString, report);
        QVERIFY(startScenario(scenario));
        const ProbeRun run = runScript(view(), probe);
        QVERIFY(!run.navigated);
        // Exactly one report is required, so a probe that reports nothing fails here and does not
        // reach first() on an empty list.
        QCOMPARE(run.reports.size(), 1);
        compareReport(run.reports.first(), report);
    }

    void orderConfirmationButtonIsLogged() {
        QVERIFY(startScenario(R"({"open": "甲", "buyers": [{"nick": "甲", "countdown": 90,
            "messages": [{"kind": "orderConfirm"}]}]})"));
        // The probe presses a button on the card in each run and the card stays, so two runs give
        // the same report and two log entries.
        for (int i = 0; i < 2; ++i) {
            const ProbeRun run = runScript(view(), probe);
            QCOMPARE(run.reports.size(), 1);
            compareReport(
                run.reports.first(),
                "[有信]<br>order-confirm-card<br>[修址]<br>甲<br><br>1<br>1<br>0<br>90秒后超时");
        }
        const QVariantList presses = logOf("orderConfirm");
        QCOMPARE(presses.size(), 2);
        QCOMPARE(presses.first().toMap().value("button").toInt(), 1);
        QCOMPARE(presses.first().toMap().value("buyer").toString(), QStringLiteral("甲"));
    }

    // The probe reads the page and never moves it: a lost connection is named, not reloaded;
    // a notice box is taken off; an advert closed; another agent's note is nothing to answer.
    void probeTidiesThePage() {
        QVERIFY(startScenario(R"({"open": "甲", "buyers": [{"nick": "甲", "countdown": 90,
            "messages": [{"kind": "text", "text": "在吗"}]}],
            "incidents": [{"kind": "connectFail"}]})"));
        // The lost connection hides the waiting buyer: the report is [掉线] alone until the page is
        // reloaded.
        ProbeRun run = runScript(view(), probe);
        QVERIFY(!run.navigated);
        QCOMPARE(run.reports, QStringList{QStringLiteral("[掉线]")});
        QSignalSpy loads(view(), &BrowserView::loadFinished);
        view()->reload(); // as the merchant would, once told
        QVERIFY(loads.wait(5000));
        QCOMPARE(lastOf("load").value("type").toString(), QStringLiteral("reload"));
        run = runScript(view(), probe); // the reload cleared it
        QCOMPARE(run.reports.size(), 1);
        compareReport(run.reports.first(),
                      "[有信]<br>buyer-item<br>在吗<br>甲<br><br>1<br>1<br>0<br>90秒后超时");

        // Unlike the 登录过期 box in the table above, a box with another title does not replace the
        // report: it is removed and the probe still reports. The removal is polled for, whereas
        // the advert below must be gone as soon as the probe run returns.
        js(R"(simAddIncident({"kind": "messageBox", "title": "提示", "text": "有新公告"}))");
        run = runScript(view(), probe);
        QVERIFY(!run.navigated);
        QCOMPARE(run.reports.size(), 1);
        QTRY_COMPARE(logOf("incidentRemoved").size(), 1);

        js(R"(simAddIncident({"kind": "advert"}))");
        run = runScript(view(), probe);
        QCOMPARE(run.reports.size(), 1);
        QCOMPARE(logOf("advertClosed").size(), 1);
        QCOMPARE(js("document.querySelectorAll('.advert-overlay').length").toInt(), 0);

        // Another agent took over: nothing to answer, and the page stays where it is.
        js(R"(simAddMessage("甲", {"kind": "system", "text": "客服小王正在处理此对话",
              "untilReload": true}))");
        run = runScript(view(), probe);
        QVERIFY(!run.navigated);
        QCOMPARE(run.reports.size(), 1);
        // Only the content marker matters here, so the other fields are left unchecked.
        QVERIFY2(run.reports.first().contains("[客服]"), qPrintable(run.reports.first()));
    }

    // ---- what the reply actions do -----------------------------------------------------

    void enterSendsTheReplyBoxOnce() {
        // The reply turns read after 300, which leaves room for the 100 ms wait below and the
        // check that it is still unread. A longer wait there could miss the unread state.
        QVERIFY(startScenario(R"({"open": "甲", "readAfter": 300, "buyers": [
            {"nick": "甲", "messages": [{"kind": "text", "text": "在吗"}]},
            {"nick": "乙", "messages": [{"kind": "text", "text": "发货吗"}]}]})"));
        // The doubled backslash passes a backslash and an n to the script, not a line break. The
        // message that is sent must contain a real line break in that place, and its quotation
        // marks unchanged.
        runPageScript(scripts::fillReplyBox("亲，在的\\n请问需要什么？\"引号\""));
        pressEnterTwice();
        QTRY_COMPARE(logOf("text").size(), 1);
        QTest::qWait(100); // the second Enter finds the box empty
        const QVariantList sent = logOf("text");
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().toMap().value("text").toString(),
                 QStringLiteral("亲，在的\n请问需要什么？\"引号\""));
        QCOMPARE(sent.first().toMap().value("buyer").toString(), QStringLiteral("甲"));
        QCOMPARE(js("document.getElementById('replyTextarea').value").toString(), QString());
        QCOMPARE(js("simState().waiting").toStringList(), QStringList{"乙"});
        // Unread at first, read a moment later.
        QCOMPARE(
            js("document.querySelector('.msg-list').lastChild.firstChild.className").toString(),
            QStringLiteral("cs-item unread"));
        QTRY_COMPARE(
            js("document.querySelector('.msg-list').lastChild.firstChild.className").toString(),
            QStringLiteral("cs-item isread"));
    }

    // The page knows the box's text from its input events only, as the real page does.
    void valueWithoutInputEventIsNotSent() {
        QVERIFY(startScenario(R"({"open": "甲", "buyers": [{"nick": "甲",
            "messages": [{"kind": "text", "text": "在吗"}]}]})"));
        runPageScript("var box = document.getElementById('replyTextarea'); box.focus();"
                      "box.value = '没有事件';");
        pressEnterTwice();
        // Nothing can be polled for when nothing should happen, so a message gets a fixed time to
        // appear before the count is taken.
        QTest::qWait(150);
        QCOMPARE(logOf("text").size(), 0);
    }

    void shiftTabOpensTheNextWaiting() {
        QVERIFY(startScenario(R"({"open": "甲", "buyers": [
            {"nick": "甲", "messages": [{"kind": "text", "text": "在吗"}]},
            {"nick": "乙", "arrive": 50, "messages": [{"kind": "text", "text": "发货吗"}]}]})"));
        // 乙 arrives only after a delay, and pressing the keys earlier would leave no other waiting
        // conversation to open.
        QTRY_COMPARE(js("simState().waiting.length").toInt(), 2);
        view()->focusPage();
        view()->sendKey(9, Qt::ShiftModifier);
        QTRY_COMPARE(logOf("switch").size(), 1);
        QVariantMap step = lastOf("switch");
        QCOMPARE(step.value("via").toString(), QStringLiteral("shiftTab"));
        QCOMPARE(step.value("from").toString(), QStringLiteral("甲"));
        QCOMPARE(step.value("to").toString(), QStringLiteral("乙"));
        QCOMPARE(js("simState().active").toString(), QStringLiteral("乙"));
        // Answer 乙 and 甲 is the only one left to open; then nothing is left.
        runPageScript(scripts::fillReplyBox("好的"));
        pressEnterTwice();
        QTRY_COMPARE(logOf("text").size(), 1);
        view()->sendKey(9, Qt::ShiftModifier);
        QTRY_COMPARE(logOf("switch").size(), 2);
        QCOMPARE(lastOf("switch").value("to").toString(), QStringLiteral("甲"));
        runPageScript(scripts::fillReplyBox("在的"));
        pressEnterTwice();
        QTRY_COMPARE(logOf("text").size(), 2);
        view()->sendKey(9, Qt::ShiftModifier);
        QTRY_COMPARE(logOf("switch").size(), 3);
        // A missing entry would read as null too, so the count of three just above is what makes
        // this check meaningful. With nobody waiting the key press is still logged, without a
        // target, and 甲 stays open.
        QVERIFY(lastOf("switch").value("to").isNull());
        QCOMPARE(js("simState().active").toString(), QStringLiteral("甲"));
    }

    void pastedPictureIsSentOnConfirmation() {
        QVERIFY(startScenario(R"({"open": "甲", "buyers": [{"nick": "甲",
            "messages": [{"kind": "text", "text": "看看实物"}]}]})"));
        // Width and height differ so that swapped values would show. The picture replaces whatever
        // the clipboard held.
        QImage image(40, 30, QImage::Format_RGB32);
        image.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(image);
        js("document.getElementById('replyTextarea').focus()");
        view()->focusPage();
        view()->sendKey(86, Qt::ControlModifier);
        QTRY_COMPARE(js("document.querySelectorAll('.btn-ok').length").toInt(), 1);
        // Pasting only opens the confirmation; nothing may be sent before its button is pressed.
        QCOMPARE(logOf("picture").size(), 0);
        runPageScript(scripts::confirmPicture(50));
        QTRY_COMPARE(logOf("picture").size(), 1);
        const QVariantMap sent = lastOf("picture");
        QCOMPARE(sent.value("buyer").toString(), QStringLiteral("甲"));
        QCOMPARE(sent.value("openedFor").toString(), QStringLiteral("甲"));
        QCOMPARE(sent.value("width").toInt(), 40);
        QCOMPARE(sent.value("height").toInt(), 30);
        QCOMPARE(js("document.querySelectorAll('.btn-ok').length").toInt(), 0);
        QCOMPARE(js("simState().waiting.length").toInt(), 0);
    }

    void bigEmojiMarkTransferAndF8() {
        QVERIFY(startScenario(R"({"open": "甲", "agents": ["小麦", "大周", "老陈"], "buyers": [
            {"nick": "甲", "messages": [{"kind": "text", "text": "在吗", "recommend": "亲，在的"}]},
            {"nick": "乙", "messages": [{"kind": "text", "text": "退货"}]}]})"));
        runPageScript(scripts::pressRecommended());
        QTRY_COMPARE(logOf("f8").size(), 1);
        QCOMPARE(lastOf("f8").value("text").toString(), QStringLiteral("亲，在的"));

        runPageScript(scripts::bigEmoji(3));
        QTRY_COMPARE(logOf("emoji").size(), 1);
        QCOMPARE(lastOf("emoji").value("index").toInt(), 3);
        // The panel has to be closed again after the emoji is sent, so that it does not stay over
        // the page.
        QCOMPARE(js("document.querySelectorAll('.emoji-panel').length").toInt(), 0);

        runPageScript(scripts::markAndFillReplyBox("[微笑]"));
        pressEnterTwice();
        QTRY_COMPARE(logOf("text").size(), 1);
        QCOMPARE(lastOf("mark").value("marked").toBool(), true);
        // A marked conversation is not transferred.
        runPageScript(scripts::transfer(3, 50));
        // Waits longer than the 50 given to the script, so a transfer that wrongly went ahead
        // would have been logged by now.
        QTest::qWait(150);
        QCOMPARE(logOf("transfer").size(), 0);

        js("document.querySelector('.mark-chat').click()");
        QCOMPARE(lastOf("mark").value("marked").toBool(), false);
        runPageScript(scripts::transfer(3, 50));
        QTRY_COMPARE(logOf("transfer").size(), 1);
        const QVariantMap moved = lastOf("transfer");
        QCOMPARE(moved.value("buyer").toString(), QStringLiteral("甲"));
        // The 3 passed to transfer counts agents from one: it picks 老陈, the third name in the
        // scenario, and is logged here with selectIndex 4 and submitIndex 24.
        QCOMPARE(moved.value("selectIndex").toInt(), 4);
        QCOMPARE(moved.value("submitIndex").toInt(), 24);
        QCOMPARE(moved.value("agent").toString(), QStringLiteral("老陈"));
        // The conversation has gone; the probe finds none open.
        QCOMPARE(runScript(view(), probe).reports, QStringList{"[无信]"});
    }

    // ---- state, timing, scenarios ------------------------------------------------------

    void stateSurvivesReloadAndHistory() {
        QVERIFY(startScenario(R"({"open": "甲", "buyers": [{"nick": "甲",
            "messages": [{"kind": "text", "text": "在吗"}]}]})"));
        runPageScript(scripts::fillReplyBox("在的"));
        pressEnterTwice();
        QTRY_COMPARE(logOf("text").size(), 1);

        QSignalSpy loads(view(), &BrowserView::loadFinished);
        view()->reload();
        QVERIFY(loads.wait(5000));
        QCOMPARE(logOf("text").size(), 1);
        QCOMPARE(lastOf("load").value("type").toString(), QStringLiteral("reload"));
        QCOMPARE(js("simState().active").toString(), QStringLiteral("甲"));
        // The buyer's question and the reply: both must come back after the reload, neither lost
        // nor doubled.
        QCOMPARE(js("document.querySelector('.msg-list').childNodes.length").toInt(), 2);

        QVERIFY(loadAndWait(view(), site("/home/")));
        loads.clear();
        js("history.back()");
        QVERIFY(loads.wait(5000));
        QCOMPARE(view()->url().path(), QStringLiteral("/chat-merchant/"));
        QCOMPARE(logOf("text").size(), 1);
        QCOMPARE(lastOf("load").value("type").toString(), QStringLiteral("back_forward"));

        // The probe's own step back is logged too.
        js("history.back()");
        // The step back takes effect only after the script has returned, so the log can still be
        // read from the page being left. The wait that follows lets the navigation end before the
        // next test uses the view.
        QCOMPARE(logOf("historyBack").size(), 1);
        QVERIFY(loads.wait(5000));
    }

    void scenarioByQueryWithTiming() {
        // The scenario parameter names what to run; restart=timing asks for a fresh run, so the
        // counts below start from nothing.
        QVERIFY(loadAndWait(view(), site("/chat-merchant/?scenario=basic&restart=timing")));
        QCOMPARE(js("simState().scenario").toString(), QStringLiteral("basic"));
        QTRY_COMPARE(js("simState().waiting").toStringList(), (QStringList{"买家甲", "买家乙"}));
        js("simOpen('买家甲')");
        QCOMPARE(lastOf("switch").value("via").toString(), QStringLiteral("click"));
        // The follow-up waits for the answer, then for its delay.
        QTest::qWait(300);
        // Only the two opening messages so far: opening the conversation is not enough to bring
        // the follow-up, even after 300 ms.
        QCOMPARE(logOf("incoming").size(), 2);
        runPageScript(scripts::fillReplyBox("在的"));
        pressEnterTwice();
        QTRY_COMPARE(logOf("incoming").size(), 3);
        const QVariantMap reply = logOf("text").first().toMap();
        const QVariantMap followUp = logOf("incoming").last().toMap();
        QCOMPARE(followUp.value("id").toString(), QStringLiteral("a2"));
        // The gap is measured between the log's own times, so slow polling in this test cannot
        // distort it.
        QVERIFY(followUp.value("t").toInt() - reply.value("t").toInt() >= 500);

        // A reload goes on with the same run.
        QSignalSpy loads(view(), &BrowserView::loadFinished);
        view()->reload();
        QVERIFY(loads.wait(5000));
        // The address still carries restart=timing after the reload, yet the run must not start
        // again: one start entry and the same three messages.
        QCOMPARE(logOf("start").size(), 1);
        QCOMPARE(logOf("incoming").size(), 3);
    }

    void startScenarioAndDemo() {
        sim::setStartScenario(R"({"name": "chosen", "buyers": [{"nick": "丙",
            "messages": [{"kind": "text", "text": "你好"}]}]})");
        QVERIFY(loadAndWait(view(), site("/chat-merchant/?restart=chosen")));
        QCOMPARE(js("simState().scenario").toString(), QStringLiteral("chosen"));
        QCOMPARE(js("simState().waiting").toStringList(), QStringList{"丙"});
        // Cleared before the next load, which names no scenario in its query either and must
        // therefore run the demo.
        sim::setStartScenario({});

        const QJsonDocument demo = QJsonDocument::fromJson(sim::shippedScenario("demo"));
        QVERIFY(demo.isObject());
        QVERIFY(demo.object().value("generator").toObject().value("flows").toArray().size() >= 10);
        QVERIFY(loadAndWait(view(), site("/chat-merchant/?restart=demo")));
        QCOMPARE(js("simState().scenario").toString(), QStringLiteral("demo"));

        // The generator keeps new buyers coming.
        QVERIFY(startScenario(R"({"generator": {"firstAfter": 0, "every": [100, 150],
            "names": ["客"], "flows": [[{"kind": "text", "text": "在吗"}]]}})"));
        // The generator is given a single name, so three or more waiting buyers also show that it
        // makes distinct nicknames from it. The set in the next check would be smaller than the
        // list if two were alike.
        QTRY_VERIFY(js("simState().waiting.length").toInt() >= 3);
        QVERIFY(js("new Set(simState().waiting).size === simState().waiting.length").toBool());
    }
};

} // namespace kelvarin::test
