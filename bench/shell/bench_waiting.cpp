// Figures of Kelvarin when many buyers wait at once on today's chat workbench (simulated,
// strict: real input only, no pause before replies): 30 buyers waiting when the workbench
// opens, beside 1. For each: the time from the workbench opening to the first reply and to
// the last, the median time between two replies, and whether the replies went in urgency
// order (least time left first).
// Usage: bench_waiting [buyers=30] [rounds=3]

#include "bench_support.h"
#include "browser_profile.h"
#include "chat_dispatcher.h"
#include "main_window.h"
#include "message_box.h"
#include "rule_store.h"
#include "sim_site.h"
#include "web_test_support.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <memory>

using namespace kelvarin;
using kelvarin::bench::percentile;
using kelvarin::bench::waitFor;
using kelvarin::test::evaluate;

namespace {

struct Figures {
    double first = -1;         // ms from the workbench opening to the first reply
    double last = -1;          // ... to the last
    double medianBetween = -1; // ms between two replies, median
    bool inOrder = false;      // replies went least time left first
    int replies = 0;
};

// countdowns[i]: seconds left for buyer i; every buyer asks the price.
Figures serve(BrowserProfile& browser, int buyers) {
    QJsonArray list;
    for (int i = 0; i < buyers; ++i)
        list.append(QJsonObject{
            {"nick", QStringLiteral("买家%1").arg(i)},
            {"uid", QString::number(900000001 + i)},
            // Spread over the countdown, not in list order: the order must come from urgency.
            {"countdown", 40 + (i * 37) % 140},
            {"messages", QJsonArray{QJsonObject{{"kind", "text"}, {"text", "价格多少"}}}}});
    sim::setStartScenario(QJsonDocument(QJsonObject{{"name", "waiting"},
                                                    {"shape", "today"},
                                                    {"strict", true},
                                                    {"readAfter", 300},
                                                    {"buyers", list}})
                              .toJson());
    QTemporaryDir dir;
    RuleStore rules(dir.filePath("data.db"));
    rules.open();
    Rule price;
    price.matchType = QStringLiteral("包含");
    price.keywords = QStringLiteral("价格");
    price.replyText = QStringLiteral("十元一件");
    price.priority = 1;
    rules.addRule(price);
    QFile ini(dir.filePath("config.ini"));
    ini.open(QIODevice::WriteOnly);
    ini.write("[REPLY]\nedDefault=在的亲\n[SYSTEM]\nedCounter=4\ncbSound=0\n"
              "replyDelayMin=0\nreplyDelayMax=0\nmaxPerRound=100\n");
    ini.close();
    ShopSession session(
        WorkFolder(dir.path()), rules, &browser,
        BuildSettings{sim::siteOrigin(), "www.kelvarin.example", "http://127.0.0.1:9/"});
    MainWindow window(session);
    window.show();
    Figures f;
    if (!waitFor([&] { return window.session()->chatView() != nullptr; }, 30000))
        return f;
    BrowserView* chat = window.session()->chatView();
    if (!waitFor([&] { return evaluate(chat, "window.simReady === true").toBool(); }, 15000))
        return f;
    const double opened = evaluate(chat, "performance.timeOrigin + performance.now()").toDouble();
    auto texts = [&] {
        QVariantList out;
        for (const QVariant& e : evaluate(chat, "window.simLog()").toList())
            if (e.toMap().value("action").toString() == "text")
                out << e;
        return out;
    };
    waitFor([&] { return texts().size() >= buyers; }, 30000 + buyers * 3000);
    const QVariantList sent = texts();
    f.replies = int(sent.size());
    if (sent.isEmpty())
        return f;
    std::vector<double> between;
    std::vector<int> countdowns;
    for (int i = 0; i < sent.size(); ++i) {
        const QVariantMap e = sent[i].toMap();
        if (i > 0)
            between.push_back(e.value("time").toDouble() -
                              sent[i - 1].toMap().value("time").toDouble());
        const int n = e.value("uid").toInt() - 900000001;
        countdowns.push_back(40 + (n * 37) % 140);
    }
    f.first = sent.first().toMap().value("time").toDouble() - opened;
    f.last = sent.last().toMap().value("time").toDouble() - opened;
    f.medianBetween = between.empty() ? 0 : percentile(between, 0.5);
    // The first reply goes to the conversation open at the start; the rest by urgency.
    f.inOrder = std::is_sorted(countdowns.begin() + 1, countdowns.end());
    return f;
}

void print(int buyers, const Figures& f) {
    std::printf("%2d waiting: %2d replies, first %.0f ms, last %.0f ms, median between two "
                "%.0f ms, urgency order %s\n",
                buyers, f.replies, f.first, f.last, f.medianBetween, f.inOrder ? "yes" : "NO");
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int buyers = argc > 1 ? std::max(2, atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    sim::registerScheme();
    QApplication app(argc, argv);
    MessageBox::setAutoAnswer(true);
    QTemporaryDir storage;
    BrowserProfile browser(storage.filePath("LocalStorage"));
    sim::install(browser.profile());
    sim::setAutoLoginDelay(0);
    for (int round = 0; round < rounds; ++round) {
        print(1, serve(browser, 1));
        print(buyers, serve(browser, buyers));
    }
    return 0;
}
