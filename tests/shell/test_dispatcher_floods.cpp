// Kelvarin against a chat page that floods it, on today's workbench (strict, real input):
//  - the page raises 50,000 alert()s while a reply is being carried out: Kelvarin takes every
//    one, stays alive, sends that reply once and nothing for the alerts (they are no reports),
//    its memory stays flat and the poll comes back and answers the next buyer;
//  - 3,000 changes on the page in a burst (buyers' messages and rows drawn anew, each of which
//    the page watch reports) and 3,000 probe requests at once: never more than one probe in
//    flight, far fewer probes than changes, a handful of replies at most, nothing replayed
//    once the burst is over, and the poll back on.

#include "kelvarin_resources.h"
#include "page_watch.h"
#include "process_memory.h"
#include "today_run.h"

#include <QApplication>
#include <QElapsedTimer>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// Counts the probes the dispatcher starts and the reports that come back, and the most
// that were ever out at once.
struct ProbeCounter {
    int started = 0;
    int reported = 0;
    int mostInFlight = 0;

    explicit ProbeCounter(ChatDispatcher* dispatcher) {
        QObject::connect(dispatcher, &ChatDispatcher::probeStarted, [this] {
            ++started;
            mostInFlight = std::max(mostInFlight, started - reported);
        });
        QObject::connect(dispatcher, &ChatDispatcher::reportReceived, [this] { ++reported; });
    }
};

// The texts sent into the conversation of the buyer with this nickname.
QStringList textsTo(TodayRun& run, const QString& nick) {
    QStringList texts;
    for (const QVariantMap& e : entries(run.log(), "text"))
        if (e.value("buyer").toString() == nick)
            texts << e.value("text").toString();
    return texts;
}

// Lets the event loop run for ms.
void pause(int ms) {
    waitFor([] { return false; }, ms);
}

const QString kFlood = QStringLiteral(R"(
    (function() {
        var left = 50000;
        var texts = ["[无人]", "[无信]", "OK",
                     "[有信]<br>b<br>价格<br>甲<br><br>2<br>1<br>1<br>5秒后超时"];
        function run() {
            for (var i = 0; i < 1000 && left > 0; ++i, --left)
                alert(texts[left % texts.length]);
            if (left > 0)
                setTimeout(run, 0);
            else
                window.floodDone = true;
        }
        run();
    })();
)");

} // namespace

class DispatcherFloodsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::setAutoAnswer(true); }

    void alertFloodDuringAReply() {
        const QJsonObject scenario{
            {"name", "alerts"},
            {"shape", "today"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "810000001", 170, {text("价格多少")})}}};
        // A pause before the reply, so that the flood comes while it is under way.
        TodayRun run(scenario, "[SYSTEM]\nreplyDelayMin=400\nreplyDelayMax=400\n");
        ChatDispatcher* dispatcher = run.fixture.window->session()->dispatcher();
        QVERIFY(run.start());
        int alerts = 0;
        connect(run.chat, &BrowserView::alertRaised, this, [&] { ++alerts; });
        // The page's own script raises the alerts in runs of 1,000, as a page could, once the
        // reply to 甲 has been decided; among them texts that look like reports.
        qint64 before = 0;
        bool replying = false;
        QElapsedTimer clock;
        connect(dispatcher, &ChatDispatcher::reportReceived, this, [&](const ChatReport& r) {
            if (before || r.uid != "810000001" || r.messageText() != "价格多少")
                return;
            before = residentKb();
            clock.start();
            run.chat->webView()->page()->runJavaScript(kFlood);
            QTimer::singleShot(0, this, [&] { replying = dispatcher->isHandling(); });
        });
        QVERIFY(waitFor([&] { return before > 0; }, 20000));
        QVERIFY(waitFor([&] { return alerts == 50000; }, 60000));
        const qint64 floodMs = clock.elapsed();
        QVERIFY2(replying, "the flood came while the reply was being carried out");
        QVERIFY(waitFor([&] { return !dispatcher->isHandling(); }, 20000));
        QVERIFY(waitFor([&] { return dispatcher->pollTimer().isActive(); }, 10000));
        pause(1000);
        const qint64 after = residentKb();
        qInfo("50,000 alerts in %lld ms; resident %lld KiB before, %lld KiB after", floodMs, before,
              after);
        QVERIFY(evaluate(run.chat, "window.floodDone === true").toBool());
        // Flat: whatever the alerts cost is given back (a generous bound for the web engine).
        QVERIFY2(after - before < 100 * 1024, qPrintable(QString::number(after - before)));

        // The reply went out once, the alerts made none.
        QCOMPARE(textsTo(run, "甲"), QStringList{"十元\n包邮"});
        QCOMPARE(entries(run.log(), "text").size(), 1);

        // The poll is back: the next buyer is answered.
        evaluate(run.chat, "simAddMessage('乙', {kind: 'text', text: '在吗'})");
        QVERIFY(waitFor([&] { return entries(run.log(), "text").size() == 2; }, 20000));
        QCOMPARE(textsTo(run, "乙"), QStringList{"默认回复"});
    }

    void burstOfPageChangesAndProbeRequests() {
        const QJsonObject scenario{
            {"name", "burst"},
            {"shape", "today"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "820000001", 170, {text("价格多少")})}}};
        TodayRun run(scenario, "[SYSTEM]\nedCounter=4\nreplyDelayMin=300\nreplyDelayMax=300\n");
        ChatDispatcher* dispatcher = run.fixture.window->session()->dispatcher();
        QVERIFY(run.start());
        dispatcher->pollTimer().setInterval(1000); // a probe every 4 s unless the page asks
        QVERIFY(waitFor([&] { return textsTo(run, "甲").size() == 1; }, 20000));
        QVERIFY(
            waitFor([&] { return !dispatcher->isHandling() && !dispatcher->isProbing(); }, 10000));

        PageWatch* watch = dispatcher->findChild<PageWatch*>();
        QVERIFY(watch);
        int changesSeen = 0;
        connect(watch, &PageWatch::pageChanged, this, [&] { ++changesSeen; });
        ProbeCounter probes(dispatcher);

        // 3,000 requests for a probe at once: one probe, the others wait for it and merge.
        for (int i = 0; i < 3000; ++i)
            dispatcher->probeSoon();
        QCOMPARE(probes.started, 1);

        // 3,000 changes on the page in runs of 100, 10 ms apart: every 100th a buyer's message
        // (甲 again, and 乙, a new buyer), the rest message rows drawn anew. Each run is one
        // change the page watch reports.
        run.chat->webView()->page()->runJavaScript(QStringLiteral(R"(
            (function() {
                var done = 0;
                function run() {
                    var list = document.querySelector("ul.msg-list");
                    for (var i = 0; i < 100; ++i, ++done) {
                        if (done % 100 === 99) {
                            var who = (done / 100) % 2 ? "乙" : "甲";
                            simAddMessage(who, {kind: "text", text: "价格能少点吗" + done});
                            list = document.querySelector("ul.msg-list");
                        } else if (list) {
                            var row = document.createElement("li");
                            row.className = "clearfix onemsg";
                            list.appendChild(row);
                            list.removeChild(row);
                        }
                    }
                    if (done < 3000)
                        setTimeout(run, 10);
                    else
                        window.burstDone = true;
                }
                run();
            })();
        )"));
        QVERIFY(waitFor([&] { return evaluate(run.chat, "window.burstDone === true").toBool(); },
                        20000));
        // The burst's last probe and reply come to an end.
        QVERIFY(
            waitFor([&] { return !dispatcher->isHandling() && !dispatcher->isProbing(); }, 20000));
        pause(500);
        QVERIFY(
            waitFor([&] { return !dispatcher->isHandling() && !dispatcher->isProbing(); }, 20000));
        const int probesInBurst = probes.started;
        const int textsInBurst = int(entries(run.log(), "text").size()) - 1;
        qInfo("burst: %d changes reported by the page watch, %d probes, %d replies", changesSeen,
              probesInBurst, textsInBurst);

        QCOMPARE(probes.mostInFlight, 1);
        QVERIFY2(changesSeen >= 10, "the page watch saw the burst");
        QVERIFY2(probesInBurst < changesSeen, "changes during a probe or a reply merge");
        // 乙 is answered: by the rule, and a later question the rule would answer the same way
        // by the next answer in line, the default reply; never the same text twice in a row.
        // 甲 was answered before the burst.
        QCOMPARE(textsTo(run, "甲"), QStringList{"十元\n包邮"});
        const QStringList toB = textsTo(run, "乙");
        QVERIFY2(!toB.isEmpty() && toB.size() <= 2, qPrintable(toB.join('|')));
        for (const QString& text : toB)
            QVERIFY2(text == QStringLiteral("十元\n包邮") || text == QStringLiteral("默认回复"),
                     qPrintable(text));
        if (toB.size() == 2)
            QVERIFY(toB.at(0) != toB.at(1));
        QVERIFY(textsInBurst >= 1 && textsInBurst <= 3);

        // Once the burst is over nothing of it is replayed: a probe comes only for a change
        // the page makes now (it draws its rows anew as messages are read, countdowns run out)
        // or for the poll, once in these 3 s.
        const int changesBefore = changesSeen;
        pause(3000);
        const int probesAfter = probes.started - probesInBurst;
        qInfo("after the burst: %d changes, %d probes", changesSeen - changesBefore, probesAfter);
        QVERIFY(probesAfter <= changesSeen - changesBefore + 1);
        QCOMPARE(int(entries(run.log(), "text").size()), textsInBurst + 1);
        QVERIFY(dispatcher->pollTimer().isActive());
        QVERIFY(!dispatcher->isHandling());
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    initResources();
    DispatcherFloodsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dispatcher_floods.moc"
