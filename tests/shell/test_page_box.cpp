// What a page may do outside itself, on the real (Xvfb) display with its real clipboard:
// open windows (only onto the merchant site, a few at most) and read the clipboard (never).

#include "sim_site.h"
#include "web_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QJsonObject>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// tryPaste() focuses the box first because execCommand('paste') acts on the focused editable
// element. It returns both the command's own answer and what ended up in the box, as a JSON
// string, so a test can check the refusal and the missing text separately. An exception leaves
// done at false.
const QString kPastePage = QStringLiteral(R"(<html><body><textarea id="box"></textarea>
<script>
window.tryPaste = function() {
  var box = document.getElementById('box');
  box.focus();
  var done = false;
  try { done = document.execCommand('paste'); } catch (e) {}
  return JSON.stringify({done: done, text: box.value});
};
</script></body></html>)");

} // namespace

// Each test builds its own profile, so window counts and settings do not carry over from one test
// to the next.
class PageBoxTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A failure here makes Qt Test skip every test of the class, so none of them runs against
        // another platform's clipboard or windows.
        QVERIFY2(QGuiApplication::platformName() == "xcb", "needs the Xvfb display");
    }

    // 200 window.open() calls from the merchant's page: the cap opens, the rest are refused
    // and said so; an address off the site never opens.
    void manyWindowsGetTheCap() {
        // Declared before holder and so destroyed after it: the views opened below are gone before
        // the profile they belong to.
        WebFixture web;
        sim::install(web.app.profile());
        web.app.setOwnSite(QUrl(sim::siteOrigin()));
        QWidget holder;
        int created = 0;
        // Runs only for a window that is let through. The new view is a child of holder, which
        // owns it and lets the test find one to close later.
        web.app.setNewWindowHandler([&](BrowserView*, const QUrl&) {
            ++created;
            return web.app.createView(&holder);
        });
        QSignalSpy refused(&web.app, &BrowserProfile::newWindowRefused);
        QVERIFY(loadAndWait(web.view, QUrl(sim::siteOrigin() + "/home/")));

        web.view->runScript("for (var i = 0; i < 200; ++i) window.open('/home/?w=' + i);");
        // Windows are opened asynchronously, and a call ends either in created or in refused, so
        // the sum reaching 200 means that all calls have been answered.
        QVERIFY(waitFor([&] { return created + refused.size() >= 200; }, 20000));
        QCOMPARE(created, BrowserProfile::kMaxPageWindows);
        QCOMPARE(web.app.openPageWindows(), BrowserProfile::kMaxPageWindows);
        QCOMPARE(refused.size(), 200 - BrowserProfile::kMaxPageWindows);
        QVERIFY(refused.last().at(1).toString().contains(QStringLiteral("新窗口已阻止")));

        // One closed makes room for one more; a window off the site gets nothing.
        delete holder.findChildren<BrowserView*>().first();
        // Only the refusals restart from zero; created still stands at the cap. One window opened
        // and two refused therefore bring the sum to the cap plus 3.
        refused.clear();
        web.view->runScript("window.open('https://elsewhere.example/x');"
                            "window.open('about:blank');"
                            "window.open('/home/?again=1');");
        QVERIFY(
            waitFor([&] { return created + refused.size() >= BrowserProfile::kMaxPageWindows + 3; },
                    10000));
        QCOMPARE(created, BrowserProfile::kMaxPageWindows + 1);
        QCOMPARE(refused.size(), 2);
        // The counts would be the same if this address had taken the free place and the last call
        // had been refused, so the address itself is compared.
        QCOMPARE(refused.first().at(0).toUrl(), QUrl("https://elsewhere.example/x"));
        QVERIFY(refused.first().at(1).toString().contains(QStringLiteral("站外")));
    }

    // A script's paste reads nothing of the clipboard. The same page in a profile that lets
    // scripts paste reads the text: the clipboard is really there.
    void scriptPasteReadsNothing() {
        const QString secret = QStringLiteral("商家的密码 secret-4711");
        QGuiApplication::clipboard()->setText(secret);
        // The clipboard must hold the text before the page tries, or an empty box would prove
        // nothing.
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), secret);

        WebFixture web;
        QVERIFY(setHtmlAndWait(web.view, kPastePage, QUrl("https://shop.example/")));
        web.view->webView()->setFocus();
        const QJsonObject ours =
            QJsonDocument::fromJson(evaluate(web.view, "tryPaste()").toString().toUtf8()).object();
        QCOMPARE(ours.value("text").toString(), QString());
        QCOMPARE(ours.value("done").toBool(), false);

        // Declared before control, so that the view and its page are destroyed before the profile
        // they use.
        QWebEngineProfile open;
        open.settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
        open.settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, true);
        QWebEngineView control;
        control.setPage(new QWebEnginePage(&open, &control));
        control.resize(400, 300);
        control.show();
        // The spy is in place before setHtml(), so the end of the load cannot be missed.
        QSignalSpy loaded(control.page(), &QWebEnginePage::loadFinished);
        control.setHtml(kPastePage, QUrl("https://shop.example/"));
        QVERIFY(loaded.wait(10000));
        control.setFocus();
        QString controlText;
        control.page()->runJavaScript("tryPaste()", [&](const QVariant& v) {
            controlText =
                QJsonDocument::fromJson(v.toString().toUtf8()).object().value("text").toString();
        });
        // runJavaScript() returns at once and the callback fills controlText later, so the text is
        // compared only after it has arrived.
        QVERIFY(waitFor([&] { return !controlText.isEmpty(); }, 5000));
        QCOMPARE(controlText, secret);
    }

    // Settings a page does not need stay off.
    void engineSettingsOff_data() {
        QTest::addColumn<int>("attribute");
        QTest::addColumn<bool>("on");
        using S = QWebEngineSettings;
        QTest::newRow("clipboard") << int(S::JavascriptCanAccessClipboard) << false;
        QTest::newRow("paste") << int(S::JavascriptCanPaste) << false;
        QTest::newRow("file urls") << int(S::LocalContentCanAccessFileUrls) << false;
        QTest::newRow("plugins") << int(S::PluginsEnabled) << false;
        QTest::newRow("full screen") << int(S::FullScreenSupportEnabled) << false;
        QTest::newRow("screen capture") << int(S::ScreenCaptureEnabled) << false;
        QTest::newRow("drop navigates") << int(S::NavigateOnDropEnabled) << false;
        // Stays on because the engine would otherwise block window.open() calls made without a
        // user gesture, before the profile could count or refuse them.
        QTest::newRow("windows (limited)") << int(S::JavascriptCanOpenWindows) << true;
        QTest::newRow("local storage") << int(S::LocalStorageEnabled) << true;
    }
    void engineSettingsOff() {
        QFETCH(int, attribute);
        QFETCH(bool, on);
        // Outlives the profile declared after it, so the storage folder is removed only once the
        // profile is gone.
        QTemporaryDir storage;
        BrowserProfile app(storage.path() + "/LocalStorage");
        QCOMPARE(app.profile()->settings()->testAttribute(
                     static_cast<QWebEngineSettings::WebAttribute>(attribute)),
                 on);
    }
};

int main(int argc, char* argv[]) {
    // Qt WebEngine wants custom URL schemes registered before the application object is created,
    // so this line stays first.
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    PageBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_page_box.moc"
