// The merchant comes first, on the chat workbench as it is today (strict: real input only):
// the merchant typing in the open conversation keeps Kelvarin from switching away, 暂停 with a
// reply under way sends nothing after the press, and the light says 回复受阻 while replies
// stop and turns back when they flow again.

#include "chat_dispatcher.h"
#include "kelvarin_resources.h"
#include "run_state.h"
#include "today_run.h"

#include <QApplication>
#include <QClipboard>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// The page's clock (epoch ms), which its log is kept in.
double pageNow(BrowserView* chat) {
    return evaluate(chat, "performance.timeOrigin + performance.now()").toDouble();
}

// A real click into the reply box, as the merchant's mouse does.
bool clickReplyBox(BrowserView* chat) {
    const QVariantMap at =
        evaluate(chat, "(function(){ var r = document.querySelector("
                       "'#replyTextarea').getBoundingClientRect();"
                       "return {x: r.left + r.width / 2, y: r.top + r.height / 2};"
                       "})()")
            .toMap();
    if (!at.contains("x"))
        return false;
    chat->click(QPoint(at.value("x").toInt(), at.value("y").toInt()));
    return true;
}

// Log entries of action after the page time since.
QVariantList after(const QVariantList& log, const QString& action, double since) {
    QVariantList found;
    for (const QVariant& v : log)
        if (v.toMap().value("action").toString() == action &&
            v.toMap().value("time").toDouble() > since)
            found << v;
    return found;
}

QString draftOf(TodayRun& run, const QString& nick) {
    for (const QVariant& c : run.state().value("conversations").toList())
        if (c.toMap().value("nick").toString() == nick)
            return c.toMap().value("draft").toString();
    return QStringLiteral("<no conversation>");
}

} // namespace

class MerchantFirstTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::setAutoAnswer(true); }

    // The merchant types or pastes in the open conversation's reply box (real input): for 10 s
    // after the last of it Kelvarin does not switch to the buyer who wrote meanwhile, and the
    // box keeps what the merchant wrote. Key events made by a script are not the merchant's.
    void typingHoldsTheOpenConversation_data() {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("written");
        QTest::newRow("the merchant's keys") << "keys"
                                             << "aaaa";
        QTest::newRow("the merchant's paste") << "paste"
                                              << "好的好的好的好的";
        QTest::newRow("script-made key events") << "script"
                                                << "";
    }
    void typingHoldsTheOpenConversation() {
        QFETCH(QString, input);
        QFETCH(QString, written);
        const bool realKeys = input != "script";
        const QJsonObject scenario{
            {"name", "typing"},
            {"shape", "today"},
            {"strict", true},
            {"readAfter", 300},
            {"buyers", QJsonArray{buyer("甲", "810000001", 170, {text("价格多少")})}}};
        TodayRun run(scenario, QByteArray());
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").values("810000001").size() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!run.fixture.window->session()->dispatcher()->isHandling(), 10000);

        if (realKeys) {
            QVERIFY(clickReplyBox(run.chat));
            QTest::qWait(200);
        }
        const auto press = [&] {
            if (input == "keys") {
                run.chat->sendKey('A');
            } else if (input == "paste") {
                QGuiApplication::clipboard()->setText(QStringLiteral("好的"));
                run.chat->sendKey('V', Qt::ControlModifier);
            } else {
                evaluate(run.chat, "(function(){ var b = document.querySelector('#replyTextarea');"
                                   "b.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', "
                                   "bubbles: true})); b.dispatchEvent(new Event('input', "
                                   "{bubbles: true})); })()");
            }
        };
        press();
        QTest::qWait(100);
        // The merchant's first key is in the box before the next buyer writes.
        if (realKeys)
            QTRY_COMPARE_WITH_TIMEOUT(draftOf(run, "甲"), written.left(written.size() / 4), 5000);
        const double arrived = pageNow(run.chat);
        evaluate(run.chat, "simAddMessage('乙', {kind: 'text', text: '价格呢'})");
        double lastKey = arrived;
        for (int i = 0; i < 3; ++i) {
            QTest::qWait(2000);
            press();
            QTest::qWait(50);
            lastKey = pageNow(run.chat);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!after(run.log(), "text", arrived).isEmpty(), 30000);
        const QVariantList log = run.log();
        const QVariantList switches = after(log, "switch", arrived);
        QVERIFY(!switches.isEmpty());
        const QVariantMap first = switches.first().toMap();
        QCOMPARE(first.value("from").toString(), QStringLiteral("甲"));
        QCOMPARE(first.value("to").toString(), QStringLiteral("乙"));
        const double at = first.value("time").toDouble();
        if (realKeys) {
            QVERIFY2(at >= lastKey + 9500, qPrintable(QString::number(at - lastKey)));
            QCOMPARE(draftOf(run, "甲"), written);
        } else {
            QVERIFY2(at < arrived + 6000, qPrintable(QString::number(at - arrived)));
        }
        // 乙 answered once, in 乙's own conversation; 甲 nothing more.
        QCOMPARE(after(log, "text", arrived).size(), 1);
        QCOMPARE(after(log, "text", arrived).first().toMap().value("buyer").toString(),
                 QStringLiteral("乙"));
        QCOMPARE(entries(log, "text").values("810000001").size(), 1);
    }

    // 暂停 pressed while a reply waits to go out: nothing is filled, clicked or sent after the
    // press, the record says the reply did not go out, and the buyer is still waiting.
    void pauseStopsTheReplyUnderWay() {
        const QJsonObject scenario{
            {"name", "pause"},
            {"shape", "today"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "820000001", 170, {text("价格多少")})}}};
        TodayRun run(scenario, QByteArray("[SYSTEM]\nreplyDelayMin=3000\nreplyDelayMax=3000\n"));
        ShopSession* session = run.fixture.window->session();
        QSignalSpy lines(session->dispatcher(), &ChatDispatcher::activity);
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(session->dispatcher()->isHandling(), 30000);
        QTest::qWait(500); // the reply is under way: its pause before acting
        const double pressed = pageNow(run.chat);
        session->setPaused(true);
        QTest::qWait(5000);
        const QVariantList log = run.log();
        for (const char* action : {"text", "emoji", "picture", "mark", "switch", "paste",
                                   "transfer", "untrusted", "sendDropped"})
            QVERIFY2(after(log, action, pressed).isEmpty(), action);
        QCOMPARE(draftOf(run, "甲"), QString());
        bool notSent = false;
        for (const QList<QVariant>& line : lines) {
            const ActivityEntry e = line.at(0).value<ActivityEntry>();
            QVERIFY(e.outcome != activity::kDelivered);
            notSent |= e.outcome == activity::kNotSent && e.detail.contains("未发出");
        }
        QVERIFY(notSent);
        QVERIFY(run.state().value("waiting").toList().contains("甲"));

        // Going on again, the buyer gets the reply once.
        session->setPaused(false);
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").values("820000001").size() == 1, 30000);
    }

    // A buyer left to the merchant who still waits a minute later: nothing moves, the light
    // turns to 回复受阻 and the merchant is called once; a reply delivered turns it back.
    void stalledLightEntersAndLeaves() {
        QJsonObject drafted = buyer("甲", "830000001", 170, {text("在吗")});
        drafted.insert("draft", "我来回复");
        const QJsonObject scenario{{"name", "stall"},
                                   {"shape", "today"},
                                   {"strict", true},
                                   {"readAfter", 300},
                                   {"buyers", QJsonArray{drafted}}};
        // The site is inside the program: no network probe, whose "down" would hide the light.
        TodayRun run(scenario, QByteArray(), QByteArray(), {}, QString());
        ShopSession* session = run.fixture.window->session();
        RunState state = RunState::Running;
        QObject listening;
        connect(session, &ShopSession::runStateChanged, &listening, [&](RunState s) { state = s; });
        QSignalSpy called(run.fixture.window.get(), &MainWindow::merchantCalled);
        QVERIFY(run.start());
        const auto last = [&] { return state; };
        const auto stallCalls = [&] {
            int n = 0;
            for (const QList<QVariant>& c : called)
                n += c.at(0).toString().contains(QStringLiteral("回复受阻"));
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(last() == RunState::Stalled, 90000);
        QCOMPARE(stallCalls(), 1);
        QCOMPARE(entries(run.log(), "text").size(), 0);
        QCOMPARE(draftOf(run, "甲"), QStringLiteral("我来回复"));

        evaluate(run.chat, "simAddMessage('乙', {kind: 'text', text: '价格呢'})");
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(last() == RunState::Running, 15000);
        QCOMPARE(stallCalls(), 1);
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    initResources();
    MerchantFirstTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_merchant_first.moc"
