// Figures of the main program against the simulated back office:
//  - start-up: program start to the home page's load end, and to the first chat report;
//  - reply latency: from the probe's report to the reply's Enter reaching the page
//    (the simulated page logs the send with its own clock), median and 99th percentile.
// Usage: bench_chat [replies=250]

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
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <cstdio>

using namespace kelvarin;
using kelvarin::bench::percentile;
using kelvarin::bench::waitFor;
using kelvarin::test::evaluate;

int main(int argc, char* argv[]) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    const int replies = argc > 1 ? std::max(10, atoi(argv[1])) : 250;
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    sim::registerScheme();
    QApplication app(argc, argv);
    MessageBox::setAutoAnswer(true);
    QTemporaryDir dir;
    const WorkFolder folder(dir.path());

    RuleStore data(dir.filePath("data.db"));
    data.open(nullptr);
    Rule price;
    price.matchType = QStringLiteral("包含");
    price.keywords = QStringLiteral("价格");
    price.replyText = QStringLiteral("十元一件");
    price.priority = 1;
    data.addRule(price);
    QFile ini(dir.filePath("config.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[SYSTEM]\nedCounter=1\ncbSound=0\n");
    ini.close();

    BrowserProfile browser(dir.filePath("LocalStorage"));
    sim::install(browser.profile());
    sim::setAutoLoginDelay(0);
    sim::setStartScenario(R"({"name":"bench","buyers":[{"nick":"测速","countdown":170,
        "messages":[{"kind":"text","text":"价格多少"}]}]})");
    ShopSession session(WorkFolder(dir.path()), data, &browser,
                        {sim::siteOrigin(), "www.kelvarin.example", "http://127.0.0.1:9/"});
    MainWindow window(session);

    qint64 homeLoaded = -1, firstReport = -1;
    QObject::connect(window.session()->homeView(), &BrowserView::loadFinished, [&] {
        if (homeLoaded < 0)
            homeLoaded = sinceStart.elapsed();
    });
    std::vector<qint64> alertTimes; // wall clock ms of each report
    // The moment each report reaches the dispatcher, before it is handled.
    QObject::connect(window.session()->dispatcher(), &ChatDispatcher::reportReceived,
                     [&](const ChatReport& report) {
                         if (firstReport < 0 && !report.isEmpty())
                             firstReport = sinceStart.elapsed();
                         if (report.messageText() == QStringLiteral("价格多少"))
                             alertTimes.push_back(QDateTime::currentMSecsSinceEpoch());
                     });
    window.show();
    if (!waitFor([&] { return window.session()->chatView() && firstReport >= 0; }, 30000)) {
        std::fprintf(stderr, "the chat workbench did not report\n");
        return 1;
    }
    BrowserView* chat = window.session()->chatView();
    window.session()->dispatcher()->pollTimer().setInterval(100); // a quick poll, yet not flooding the page

    // Each reply is followed by the buyer's next message, until enough replies were sent.
    int sent = 0;
    const bool finished = waitFor(
        [&] {
            const QVariantList log = evaluate(chat, "window.simLog()").toList();
            int texts = 0;
            for (const QVariant& v : log)
                texts += v.toMap().value("action").toString() == "text";
            if (texts > sent) {
                if (texts / 50 != sent / 50)
                    std::fprintf(stderr, "%d replies\n", texts);
                sent = texts;
                evaluate(chat, "simAddMessage('测速', {kind:'text', text:'价格多少'})");
            }
            return sent >= replies;
        },
        replies * 400);
    // Pair each send with the last report before it.
    std::vector<double> latencies;
    for (const QVariant& v : evaluate(chat, "window.simLog()").toList()) {
        const QVariantMap e = v.toMap();
        if (e.value("action").toString() != "text")
            continue;
        const double at = e.value("time").toDouble();
        auto it = std::upper_bound(alertTimes.begin(), alertTimes.end(), qint64(at));
        if (it != alertTimes.begin())
            latencies.push_back(at - double(*(it - 1)));
    }
    std::printf("start-up to home load end:      %lld ms\n", homeLoaded);
    std::printf("start-up to first chat report:  %lld ms\n", firstReport);
    if (!finished || latencies.empty()) {
        std::printf("reply latency: only %d replies\n", sent);
        return 1;
    }
    std::printf("reply latency over %zu replies: median %.1f ms, p90 %.1f ms, p99 %.1f ms, "
                "max %.1f ms\n",
                latencies.size(), percentile(latencies, 0.5), percentile(latencies, 0.9),
                percentile(latencies, 0.99), percentile(latencies, 1.0));
    return 0;
}
