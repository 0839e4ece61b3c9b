// The demo on a real (Xvfb) display: the main window at work on the simulated back office,
// saved as a picture for a person to look at.

#include "activity_view.h"
#include "chat_dispatcher.h"
#include "demo_rules.h"
#include "shell_fixture.h"
#include "status_panel.h"
#include "web_test_support.h"

#include <QApplication>
#include <QTabWidget>

using namespace kelvarin;
using namespace kelvarin::test;

class DemoScreenshotTest : public QObject {
    Q_OBJECT
private slots:
    void demoAtWork() {
        sim::setAutoLoginDelay(500);
        ShellFixture f;
        seedDemoRules(*f.data);
        QVERIFY(f.data->dictionary().size() > 5);
        MainWindow& w = *f.window;
        QSignalSpy opened(&w, &MainWindow::chatOpened);
        w.show();
        QVERIFY(opened.wait(15000));
        w.session()->dispatcher()->pollTimer().setInterval(250); // a quicker demo for the picture
        BrowserView* chat = w.session()->chatView();
        auto replies = [&] {
            int n = 0;
            for (const QVariant& v :
                 evaluate(chat, "window.simLog ? window.simLog() : []").toList())
                n += v.toMap().value("action").toString() == "text";
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(replies() >= 3, 60000);
        // The record under the page shows what was done, and the status bar says it runs.
        QTRY_VERIFY_WITH_TIMEOUT(w.activityView()->model()->rowCount() >= 3, 10000);
        QCOMPARE(w.statusPanel()->stateText(), QStringLiteral("运行中"));
        QTest::qWait(800);
        const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(dir);
        const QPixmap shot = w.grab();
        QVERIFY(shot.save(dir + "/demo.png"));
        qInfo("screenshot: %s/demo.png", qPrintable(dir));
        QCOMPARE(w.tabs()->tabText(w.tabs()->currentIndex()), QStringLiteral("客服聊天"));
        QVERIFY(w.windowTitle().startsWith(QStringLiteral("岚舟浏览器 官网：")));
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    DemoScreenshotTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_demo_screenshot.moc"
