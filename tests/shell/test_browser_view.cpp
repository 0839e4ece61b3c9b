// The browser interface against local pages in real Qt WebEngine.

#include "web_test_support.h"

#include <QApplication>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {
// Each keydown in the box is stored as a prefix plus the key name, so Shift with Tab becomes
// "shift+Tab". Tab's default action is cancelled because it would move the focus out of the box.
const QString kPage = QStringLiteral(R"(<html><body>
<input id="box"><div id="out"></div>
<script>
window.keys = [];
document.getElementById('box').addEventListener('keydown', function(e) {
  window.keys.push((e.shiftKey ? 'shift+' : '') + (e.ctrlKey ? 'ctrl+' : '') + e.key);
  if (e.key === 'Tab') e.preventDefault();
});
</script></body></html>)");
} // namespace

// All cases share one fixture and its view. Those that use the shared page load kPage again first,
// which gives them a fresh document and script state.
class BrowserViewTest : public QObject {
    Q_OBJECT
    WebFixture* web = nullptr;

private slots:
    void initTestCase() { web = new WebFixture; }
    void cleanupTestCase() { delete web; }

    void loadEndFiresForGoodAndBadLoads() {
        QVERIFY(setHtmlAndWait(web->view, kPage));
        QSignalSpy spy(web->view, &BrowserView::loadFinished);
        web->view->load(QUrl("http://127.0.0.1:1/nothing-listens-here"));
        QVERIFY(spy.wait(10000));
        // Argument 2 of loadFinished is the success flag, false here because the connection to
        // port 1 gets no page.
        QCOMPARE(spy.last().at(2).toBool(), false);
    }

    void alertTextArrivesAfterTheAlertReturned() {
        QVERIFY(setHtmlAndWait(web->view, kPage));
        QSignalSpy alerts(web->view, &BrowserView::alertRaised);
        // The script goes on after alert(): the override must not block it.
        web->view->runScript("window.after = 0; alert('[有信]<br>你好，亲'); window.after = 1;");
        QVERIFY(alerts.wait(5000));
        QCOMPARE(alerts.count(), 1);
        // The tag in the text must come through as plain characters, neither rendered nor
        // stripped.
        QCOMPARE(alerts.first().at(1).toString(), QStringLiteral("[有信]<br>你好，亲"));
        QCOMPARE(evaluate(web->view, "window.after").toInt(), 1);
    }

    void scriptsRunAsFunctionBodies() {
        QVERIFY(setHtmlAndWait(web->view, kPage));
        // Both flags are captured by reference, so the case has to wait for the callback before it
        // returns.
        bool result = false, called = false;
        web->view->runScript(
            "var local = 5; document.getElementById('out').textContent = '中文' + local;",
            [&](bool ok) { result = ok, called = true; });
        QTRY_VERIFY(called);
        QVERIFY(result);
        QCOMPARE(evaluate(web->view, "document.getElementById('out').textContent").toString(),
                 QStringLiteral("中文5"));
        // A var at the top level of a page script would become a global. Inside a function body it
        // vanishes on return, so a later script sees no "local".
        QVERIFY(evaluate(web->view, "typeof local").toString() == "undefined");
        // Without this reset the next wait would pass at once on the first script's callback, and
        // its result would be checked instead.
        called = false;
        web->view->runScript("null.boom()", [&](bool ok) { result = ok, called = true; });
        QTRY_VERIFY(called);
        QVERIFY(!result);
    }

    // A view closed while a script is still running (a shop removed, the program quitting):
    // nothing waiting on that script acts on the half-destroyed view, as the next step of a
    // reply would.
    void closedViewAnswersNoPendingScript() {
        QWidget holder;
        BrowserView* view = web->app.createView(&holder);
        QVERIFY(setHtmlAndWait(view, kPage));
        bool called = false;
        // The script spins for one second, so the delete below surely happens while its answer is
        // pending. The wait of 1500 ms outlasts it, giving a late callback time to show up.
        view->evaluate("var t = Date.now(); while (Date.now() < t + 1000) {} return 1;",
                       [&](const QVariant&) {
                           called = true;
                           view->evaluate("return 2;", nullptr);
                       });
        // Deleting a child widget also takes it out of its parent, so holder does not delete it a
        // second time.
        delete view;
        QTest::qWait(1500);
        QVERIFY(!called);
    }

    void keyEventsReachTheFocusedElement() {
        QVERIFY(setHtmlAndWait(web->view, kPage));
        web->view->focusPage();
        bool focused = false;
        web->view->runScript("document.getElementById('box').focus()",
                             [&](bool) { focused = true; });
        // Scripts run asynchronously; keys sent before the box has the focus would miss its
        // listener.
        QTRY_VERIFY(focused);
        web->view->sendKey(13);
        web->view->sendKey(9, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(evaluate(web->view, "window.keys.join(',')").toString(),
                                  QStringLiteral("Enter,shift+Tab"), 5000);
    }

    void newWindowsGoToTheHandler() {
        // Only the merchant site's own pages open windows.
        web->app.setOwnSite(QUrl("https://shop.example"));
        QVERIFY(setHtmlAndWait(web->view, kPage, QUrl("https://shop.example/")));
        QWidget holder;
        BrowserView* created = nullptr;
        // The handler holds references to locals of this case, so it is cleared at the end, before
        // they go out of scope.
        web->app.setNewWindowHandler([&](BrowserView*, const QUrl&) {
            created = web->app.createView(&holder);
            return created;
        });
        web->view->runScript("window.open('https://shop.example/#second')");
        QTRY_VERIFY(created != nullptr);
        // The view exists before its address is known, so the fragment is polled for.
        QTRY_COMPARE(created->url().fragment(), QStringLiteral("second"));
        web->app.setNewWindowHandler({});
    }

    // Without a graphics card for the engine the views are drawn in software; what whoever
    // started us chose stands, and with a graphics card nothing is chosen.
    void viewRenderingFollowsTheEngine_data() {
        QTest::addColumn<QByteArray>("engineFlags");
        QTest::addColumn<QByteArray>("chosenBefore"); // "-": not set
        QTest::addColumn<QByteArray>("expected");     // "-": still not set
        QTest::newRow("no graphics card") << QByteArray("--no-first-run --disable-gpu")
                                          << QByteArray("-") << QByteArray("software");
        QTest::newRow("graphics card")
            << QByteArray("--no-first-run") << QByteArray("-") << QByteArray("-");
        // The flag has to match as a whole: this one merely begins with --disable-gpu and must
        // choose nothing.
        QTest::newRow("a similar flag")
            << QByteArray("--disable-gpu-compositing") << QByteArray("-") << QByteArray("-");
        QTest::newRow("chosen by the starter")
            << QByteArray("--disable-gpu") << QByteArray("rhi") << QByteArray("rhi");
    }
    void viewRenderingFollowsTheEngine() {
        QFETCH(QByteArray, engineFlags);
        QFETCH(QByteArray, chosenBefore);
        QFETCH(QByteArray, expected);
        const QByteArray savedFlags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        // qgetenv returns an empty array both for an unset and for an empty variable, so whether
        // it was set is remembered separately.
        const bool hadBackend = qEnvironmentVariableIsSet("QT_QUICK_BACKEND");
        const QByteArray savedBackend = qgetenv("QT_QUICK_BACKEND");
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", engineFlags);
        if (chosenBefore == "-")
            qunsetenv("QT_QUICK_BACKEND");
        else
            qputenv("QT_QUICK_BACKEND", chosenBefore);

        BrowserProfile::chooseViewRendering();
        const QByteArray chosen =
            qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ? qgetenv("QT_QUICK_BACKEND") : "-";

        // The environment is put back before the comparison, because a failing QCOMPARE returns at
        // once and would leave the changed values to later cases.
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", savedFlags);
        if (hadBackend)
            qputenv("QT_QUICK_BACKEND", savedBackend);
        else
            qunsetenv("QT_QUICK_BACKEND");
        QCOMPARE(chosen, expected);
    }

    void userAgentIsTheDesktopOne() {
        QVERIFY(setHtmlAndWait(web->view, kPage));
        QCOMPARE(evaluate(web->view, "navigator.userAgent").toString(),
                 QString::fromLatin1(BrowserProfile::kUserAgent));
    }
};

QTEST_MAIN(BrowserViewTest)
#include "test_browser_view.moc"
