// The chat page's panels get room: with a small window and the record dock made as tall as it
// goes, the chat view keeps the height the big emoji panel needs, and an emoji reply goes out
// by real clicks instead of failing.

#include "chat_dispatcher.h"
#include "kelvarin_resources.h"
#include "today_run.h"

#include <QApplication>
#include <QDockWidget>

using namespace kelvarin;
using namespace kelvarin::test;

class PanelRoomTest : public QObject {
    Q_OBJECT
private slots:
    void emojiPanelFitsBesideATallDock() {
        MessageBox::setAutoAnswer(true);
        const QJsonObject scenario{
            {"name", "panels"},
            {"shape", "today"},
            {"strict", true},
            {"readAfter", 300},
            {"buyers", QJsonArray{buyer("丁", "840000001", 170, {text("发个表情")}),
                                  buyer("戊", "840000002", 160, {text("价格多少")})}}};
        TodayRun run(scenario, QByteArray());
        QSignalSpy handedOver(run.fixture.window->session()->dispatcher(),
                              &ChatDispatcher::buyerHandedOver);
        run.fixture.window->resize(1000, 900);
        QVERIFY(run.start());
        auto* dock = run.fixture.window->findChild<QDockWidget*>("activityDock");
        QVERIFY(dock);
        run.fixture.window->resizeDocks({dock}, {2000}, Qt::Vertical);
        QTest::qWait(300);
        // The dock took all it could: the chat view is down to the height it keeps.
        const QString heights =
            QStringLiteral("chat %1, dock %2").arg(run.chat->height()).arg(dock->height());
        QVERIFY2(run.chat->height() >= 540 && run.chat->height() < 640, qPrintable(heights));
        QVERIFY2(dock->height() > 100, qPrintable(heights));

        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "emoji").values("840000001").size() == 1 &&
                                     entries(run.log(), "text").values("840000002").size() == 1,
                                 60000);
        QCOMPARE(handedOver.count(), 0);
        QCOMPARE(entries(run.log(), "untrusted").size(), 0);
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    initResources();
    PanelRoomTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_panel_room.moc"
