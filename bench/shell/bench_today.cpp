// Figures of Kelvarin on the chat workbench as it is today (simulated, strict: real input
// only), poll every 4 seconds, no pause before replies:
//  - notice: from a buyer's message appearing on the page to the probe's report of it
//    reaching the dispatcher, with the page watch and with the poll alone;
//  - replies: from a buyer's message appearing to Kelvarin's reply seen on the page, over
//    many buyers arriving in bursts across the three waiting groups; and the number of
//    sends per buyer message, which must be exactly 1;
//  - the activity record's cost on the reply path: replies one buyer at a time with the
//    record not written at all, then with every decision written and 10,000 more lines
//    written meanwhile, in the same run.
// Usage: bench_today [buyers=200] [noticeSamples=40]

#include "activity_record.h"
#include "bench_support.h"
#include "browser_profile.h"
#include "chat_dispatcher.h"
#include "main_window.h"
#include "message_box.h"
#include "rule_store.h"
#include "settings_store.h"
#include "sim_site.h"
#include "web_test_support.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

using namespace kelvarin;
using kelvarin::bench::percentile;
using kelvarin::bench::waitFor;
using kelvarin::test::evaluate;

namespace {

void print(const char* what, const std::vector<double>& v) {
    if (v.empty()) {
        std::printf("%-34s no samples\n", what);
        return;
    }
    std::printf("%-34s n=%zu median %.0f ms, p90 %.0f ms, p99 %.0f ms, max %.0f ms\n", what,
                v.size(), percentile(v, 0.5), percentile(v, 0.9), percentile(v, 0.99),
                percentile(v, 1.0));
}

struct Run {
    QTemporaryDir dir;
    std::unique_ptr<RuleStore> rules;
    std::unique_ptr<ShopSession> session;
    std::unique_ptr<MainWindow> window;
    BrowserView* chat = nullptr;

    Run(BrowserProfile& browser) {
        rules = std::make_unique<RuleStore>(dir.filePath("data.db"));
        rules->open();
        Rule price;
        price.matchType = QStringLiteral("包含");
        price.keywords = QStringLiteral("价格");
        price.replyText = QStringLiteral("十元一件");
        price.priority = 1;
        rules->addRule(price);
        QFile ini(dir.filePath("config.ini"));
        ini.open(QIODevice::WriteOnly);
        ini.write("[REPLY]\nedDefault=在的亲\n[SYSTEM]\nedCounter=4\ncbSound=0\n"
                  "replyDelayMin=0\nreplyDelayMax=0\n");
        ini.close();
        session = std::make_unique<ShopSession>(
            WorkFolder(dir.path()), *rules, &browser,
            BuildSettings{sim::siteOrigin(), "www.kelvarin.example", "http://127.0.0.1:9/"});
        window = std::make_unique<MainWindow>(*session);
    }
    bool start() {
        window->show();
        if (!waitFor([&] { return window->session()->chatView() != nullptr; }, 30000))
            return false;
        chat = window->session()->chatView();
        return waitFor([&] { return evaluate(chat, "window.simReady === true").toBool(); }, 15000);
    }
    QVariantList log() { return evaluate(chat, "window.simLog()").toList(); }
};

// How the activity record is used during a latency run.
enum class Recording {
    AsBuilt, // every decision recorded, as the program does
    Off,     // nothing recorded: the baseline
    Loaded,  // every decision, and 10,000 extra lines spread over the run
};

// From a message appearing to its report reaching the dispatcher; replies, one buyer at a
// time, from the message appearing to the reply seen on the page.
std::vector<double> noticeLatency(BrowserProfile& browser, bool watch, int samples,
                                  std::vector<double>* replies = nullptr,
                                  Recording recording = Recording::AsBuilt) {
    sim::setStartScenario(R"({"name":"notice","shape":"today","strict":true,"buyers":[]})");
    Run run(browser);
    run.window->session()->dispatcher()->setPageWatchEnabled(watch);
    if (recording == Recording::Off)
        QObject::disconnect(run.window->session()->dispatcher(), &ChatDispatcher::activity, nullptr, nullptr);
    std::vector<double> latencies;
    if (!run.start())
        return latencies;
    QTimer extraLines;
    int extraWritten = 0;
    if (recording == Recording::Loaded) {
        // 10,000 lines over about the run's length, in the GUI thread like real decisions.
        const int perTick = std::max(1, 10000 / std::max(1, samples * 8));
        QObject::connect(&extraLines, &QTimer::timeout, [&] {
            for (int i = 0; i < perTick && extraWritten < 10000; ++i, ++extraWritten) {
                ActivityEntry e;
                e.uid = QString::number(extraWritten);
                e.message = QStringLiteral("压力测试消息%1").arg(extraWritten);
                e.decision = activity::kRule;
                e.outcome = activity::kDelivered;
                e.ruleId = 1;
                run.window->session()->record()->append(e);
            }
        });
        extraLines.start(100);
    }
    QHash<QString, qint64> reportedAt;
    QObject listening; // ends the connection before reportedAt goes
    QObject::connect(run.window->session()->dispatcher(), &ChatDispatcher::reportReceived, &listening,
                     [&](const ChatReport& r) {
                         if (!reportedAt.contains(r.messageText()))
                             reportedAt.insert(r.messageText(),
                                               QDateTime::currentMSecsSinceEpoch());
                     });
    for (int i = 0; i < samples; ++i) {
        const QString text = QStringLiteral("价格%1").arg(i);
        // Each sample a new buyer, so that the open conversation shows the new message.
        const qint64 sent = qint64(
            evaluate(run.chat, QStringLiteral("simAddMessage('%1', {kind:'text', text:'%2'}); "
                                              "Date.now()")
                                   .arg(QStringLiteral("买家%1").arg(i), text))
                .toDouble());
        if (!waitFor([&] { return reportedAt.contains(text); }, 15000))
            break;
        latencies.push_back(double(reportedAt.value(text) - sent));
        // Let the reply go out before the next buyer writes.
        waitFor([&] { return !run.window->session()->dispatcher()->isHandling(); }, 10000);
        QEventLoop pause;
        QTimer::singleShot(150 + (i * 37) % 400, &pause, &QEventLoop::quit);
        pause.exec();
    }
    if (recording == Recording::Loaded) {
        extraLines.stop();
        for (; extraWritten < 10000; ++extraWritten) // whatever the run was too short for
            run.window->session()->record()->append(ActivityEntry{});
        run.window->session()->record()->waitForWritten();
        std::printf("record: %d lines in journal.db\n",
                    int(run.window->session()->record()->page({}, 0, 1000000).size()));
    }
    if (replies) {
        QHash<QString, double> arrived;
        for (const QVariant& v : run.log()) {
            const QVariantMap e = v.toMap();
            const QString uid = e.value("uid").toString();
            if (e.value("action").toString() == "incoming")
                arrived.insert(uid, e.value("time").toDouble());
            else if (e.value("action").toString() == "text" && arrived.contains(uid))
                replies->push_back(e.value("time").toDouble() - arrived.take(uid));
        }
    }
    return latencies;
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int buyers = argc > 1 ? std::max(20, atoi(argv[1])) : 200;
    const int samples = argc > 2 ? std::max(5, atoi(argv[2])) : 40;
    sim::registerScheme();
    QApplication app(argc, argv);
    MessageBox::setAutoAnswer(true);
    QTemporaryDir storage;
    BrowserProfile browser(storage.filePath("LocalStorage"));
    sim::install(browser.profile());
    sim::setAutoLoginDelay(0);

    std::vector<double> oneByOne;
    print("notice, page watch:", noticeLatency(browser, true, samples, &oneByOne));
    print("reply, one buyer at a time:", oneByOne);
    print("notice, poll every 4 s alone:", noticeLatency(browser, false, samples / 4));

    // The same replies again without the record, and with it under 10,000 extra lines.
    std::vector<double> unrecorded, loaded;
    noticeLatency(browser, true, samples, &unrecorded, Recording::Off);
    noticeLatency(browser, true, samples, &loaded, Recording::Loaded);
    print("reply, one at a time, no record:", unrecorded);
    print("reply, one at a time, +10,000 lines:", loaded);

    // Replies: buyers arrive in bursts of ten; the page spreads them over its waiting groups.
    sim::setStartScenario(R"({"name":"replies","shape":"today","strict":true,"readAfter":300,
        "buyers":[]})");
    Run run(browser);
    if (!run.start()) {
        std::fprintf(stderr, "the chat workbench did not open\n");
        return 1;
    }
    for (int b = 0; b < buyers; b += 10) {
        QString burst;
        for (int i = b; i < std::min(buyers, b + 10); ++i)
            burst +=
                QStringLiteral("simAddMessage('测%1', {kind:'text', text:'价格多少%1'});").arg(i);
        evaluate(run.chat, burst);
        waitFor(
            [&] {
                int texts = 0;
                for (const QVariant& v : run.log())
                    texts += v.toMap().value("action").toString() == "text";
                return texts >= std::min(buyers, b + 10);
            },
            60000);
    }
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
    QHash<QString, double> arrived;
    QHash<QString, int> sends;
    std::vector<double> latencies;
    for (const QVariant& v : run.log()) {
        const QVariantMap e = v.toMap();
        const QString uid = e.value("uid").toString();
        if (e.value("action").toString() == "incoming")
            arrived.insert(uid, e.value("time").toDouble());
        else if (e.value("action").toString() == "text") {
            if (++sends[uid] == 1 && arrived.contains(uid))
                latencies.push_back(e.value("time").toDouble() - arrived.value(uid));
        }
    }
    int once = 0, more = 0;
    for (int n : sends)
        (n == 1 ? once : more) += 1;
    print("reply, buyers in bursts of ten:", latencies);
    std::printf("buyers %d, answered once %d, answered more than once %d, not answered %d\n",
                buyers, once, more, buyers - once - more);
    return more == 0 && once == buyers ? 0 : 1;
}
