// Several shops at once, each with its own browser profile, session and simulated workbench:
//  - resident memory (Kelvarin and every web engine process it started) and CPU, in % of one
//    core, with 1, 2 and 4 shops, idle (no buyers) and under steady buyer traffic (a buyer
//    message every 1.5 to 2.5 s in every shop);
//  - message -> reply seen on the page, median and p90, under that traffic.
// Each shop count runs in a fresh process of this program, so that one's memory never counts
// in the next. Usage: bench_shops [idleSeconds=20] [busySeconds=40]

#include "bench_support.h"
#include "browser_profile.h"
#include "chat_dispatcher.h"
#include "main_window.h"
#include "message_box.h"
#include "rule_store.h"
#include "shop_directory.h"
#include "sim_site.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <map>
#include <memory>
#include <unistd.h>

using namespace kelvarin;
using kelvarin::bench::percentile;
using kelvarin::bench::waitFor;
using kelvarin::test::evaluate;

namespace {

// The process and all it started, from /proc: pid -> parent pid.
std::vector<int> processTree(int root) {
    // Takes one snapshot of all parent links first, then walks down from the root, so /proc is
    // listed only once per call. A process started after the listing is not in the result.
    std::map<int, int> parentOf;
    for (const QString& name : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const int pid = name.toInt(&number);
        if (!number)
            continue;
        QFile stat("/proc/" + name + "/stat");
        // A process can end between the listing and this open; it is then left out.
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // The command name stands in parentheses and may itself hold spaces or a ")", so splitting
        // starts two characters after the last ")". Field 0 is then the state and field 1 the
        // parent pid.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf[pid] = fields.at(1).toInt();
    }
    // Breadth first: the list grows while it is walked, which is why the loop uses an index and
    // not an iterator. With 101 started by 100 and 105 by 101, root 100 gives 100, 101, 105.
    std::vector<int> tree{root};
    for (size_t i = 0; i < tree.size(); ++i) {
        for (const auto& [pid, parent] : parentOf) {
            if (parent == tree[i])
                tree.push_back(pid);
        }
    }
    return tree;
}

// Adds up VmRSS over the tree, so memory shared between processes counts once for each process
// that has it resident. A process without a VmRSS line adds nothing.
double treeResidentMb(int root) {
    double kb = 0;
    for (int pid : processTree(root)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
                kb += line.mid(6).trimmed().split(' ').first().toDouble();
        }
    }
    return kb / 1024;
}

// CPU time (user + system) of the tree so far, in seconds.
double treeCpuSeconds(int root) {
    double ticks = 0;
    for (int pid : processTree(root)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> f = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // Counted from the state as field 0, fields 11 and 12 are the user and system time in
        // clock ticks, which the division below turns into seconds.
        if (f.size() > 12)
            ticks += f.at(11).toDouble() + f.at(12).toDouble();
    }
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// The event loop runs while the CPU used meanwhile is measured: % of one core.
double cpuPercentOver(int seconds) {
    // The difference of two tree totals: 2 s of CPU used in 20 s gives 10 %, and work on several
    // cores can exceed 100 %. The time of a process that ends in between drops out of the second
    // total.
    const double before = treeCpuSeconds(getpid());
    QElapsedTimer clock;
    clock.start();
    // The condition never holds, so only the time limit ends the wait. The division below uses the
    // time that really passed, as the wait may overrun.
    waitFor([] { return false; }, seconds * 1000, 50);
    return (treeCpuSeconds(getpid()) - before) * 100.0 / (clock.elapsed() / 1000.0);
}

// No buyers and no generator, so a page opened with this stays without traffic until the busy
// scenario replaces it.
QJsonObject idleScenario() {
    return QJsonObject{{"name", "idle"}, {"shape", "today"}, {"buyers", QJsonArray{}}};
}

// The shop's number is part of each name, so no two shops share a buyer name. Only the first flow
// contains the keyword of the rule that runShops adds; the other two leave the reply to the
// default text in its config.ini.
QJsonObject busyScenario(int shop) {
    QJsonArray names;
    for (int i = 0; i < 60; ++i)
        names << QStringLiteral("店%1买家%2").arg(shop).arg(i);
    const QJsonArray flows{
        QJsonArray{QJsonObject{{"kind", "text"}, {"text", "价格多少"}}},
        QJsonArray{QJsonObject{{"kind", "text"}, {"text", "在吗"}}},
        QJsonArray{QJsonObject{{"kind", "text"}, {"text", "什么时候发货"}}},
    };
    return QJsonObject{{"name", "busy"},
                       {"shape", "today"},
                       {"readAfter", 300},
                       {"buyers", QJsonArray{}},
                       {"generator", QJsonObject{{"firstAfter", 500},
                                                 {"every", QJsonArray{1500, 2500}},
                                                 {"countdown", 180},
                                                 {"maxConversations", 60},
                                                 {"names", names},
                                                 {"flows", flows}}}};
}

// From each buyer message's arrival on the page to the reply to that buyer after it, in ms.
std::vector<double> replyLatencies(const QVariantList& log) {
    // One pass in log order. A buyer's wait starts at the first unanswered message and ends at the
    // next reply: messages at 1000 and 1800 with a reply at 2500 give a single latency of 1500.
    // Waits still open at the end of the log give no figure.
    std::vector<double> out;
    QHash<QString, double> waitingSince;
    for (const QVariant& v : log) {
        const QVariantMap e = v.toMap();
        const QString uid = e.value("uid").toString();
        const QString action = e.value("action").toString();
        if (action == "incoming" && !waitingSince.contains(uid))
            waitingSince.insert(uid, e.value("time").toDouble());
        else if (action == "text" && waitingSince.contains(uid))
            out.push_back(e.value("time").toDouble() - waitingSince.take(uid));
    }
    return out;
}

int runShops(int count, int idleSeconds, int busySeconds) {
    MessageBox::setAutoAnswer(true);
    QTemporaryDir top;
    const QDir d(top.path());
    // Starts at 1, so a single shop gets no shops folder and a count of 4 creates s1 to s3.
    for (int i = 1; i < count; ++i)
        d.mkpath(QStringLiteral("shops/s%1").arg(i));
    QFile config(d.filePath("config.ini"));
    config.open(QIODevice::WriteOnly);
    // Written before any session exists. Both reply delays are 0, so that no deliberate pause
    // enters the measured latency.
    config.write("[REPLY]\nedDefault=默认回复\n[SYSTEM]\nedCounter=1\ncbSound=0\n"
                 "replyDelayMin=0\nreplyDelayMax=0\n");
    config.close();
    RuleStore rules(d.filePath("data.db"));
    rules.open();
    Rule price;
    price.matchType = QStringLiteral("包含");
    price.keywords = QStringLiteral("价格");
    price.replyText = QStringLiteral("十元");
    price.priority = 100;
    rules.addRule(price);

    sim::setAutoLoginDelay(0);
    const ShopDirectory shops = ShopDirectory::read(top.path());
    const BuildSettings build{sim::siteOrigin(), "www.kelvarin.example", QString()};
    // Each session is handed a raw pointer to its profile, so the profiles are declared first and
    // must outlive the sessions.
    std::vector<std::unique_ptr<BrowserProfile>> browsers;
    std::vector<std::unique_ptr<ShopSession>> sessions;
    for (const Shop& shop : shops.shops()) {
        browsers.push_back(std::make_unique<BrowserProfile>(
            shop.folder.browserStorage(), BrowserProfile::storageNameFor(shop.id, false)));
        // Set before the session is created, so that its chat page starts without buyers.
        sim::setStartScenarioFor(browsers.back()->profile(),
                                 QJsonDocument(idleScenario()).toJson());
        sessions.push_back(
            std::make_unique<ShopSession>(shop.folder, rules, browsers.back().get(), build));
        if (count > 1)
            sessions.back()->setShop(shop.id, shop.name, shop.color, shops.scopeFor(shop.id));
    }
    auto window = std::make_unique<MainWindow>(*sessions.front());
    for (size_t i = 1; i < sessions.size(); ++i)
        window->addShop(*sessions[i]);
    window->show();
    // Idle figures only make sense once every shop has its chat view; one shop still without it
    // after 60 s ends the run.
    const bool open = waitFor(
        [&] {
            for (auto& s : sessions) {
                if (!s->chatView())
                    return false;
            }
            return true;
        },
        60000);
    if (!open) {
        std::printf("%d shops: the chat workbenches did not all open\n", count);
        return 1;
    }
    waitFor([] { return false; }, 5000); // the pages settle
    // The idle figures must be taken before the busy scenario is loaded below. Memory is read
    // after the CPU interval, so it shows the state at its end.
    const double idleCpu = cpuPercentOver(idleSeconds);
    const double idleMb = treeResidentMb(getpid());

    // The scenario's JSON is pasted into the script as an object literal, and each shop gets its
    // own buyer names.
    for (size_t i = 0; i < sessions.size(); ++i)
        evaluate(sessions[i]->chatView(),
                 "simLoadScenario(" +
                     QString::fromUtf8(QJsonDocument(busyScenario(int(i))).toJson()) + ")");
    waitFor([] { return false; }, 5000); // traffic under way
    const double busyCpu = cpuPercentOver(busySeconds);
    const double busyMb = treeResidentMb(getpid());
    // Latencies of all shops are pooled for the overall median and p90, while the medians by shop
    // show whether one lags behind. They come from the whole log, so replies made while traffic
    // settled count too.
    std::vector<double> latencies;
    QStringList perShop; // the shown shop first
    int replies = 0;
    for (auto& s : sessions) {
        const std::vector<double> own =
            replyLatencies(evaluate(s->chatView(), "window.simLog()").toList());
        replies += int(own.size());
        latencies.insert(latencies.end(), own.begin(), own.end());
        // A shop without replies shows 0, which keeps percentile from being called on an empty
        // list.
        perShop << QString::number(own.empty() ? 0.0 : percentile(own, 0.5), 'f', 0);
    }
    std::printf("%d shop(s): idle %7.1f MB %5.1f %% CPU (%4.2f %% per shop) | busy %7.1f MB "
                "%5.1f %% CPU | replies %d, message->reply median %.0f ms, p90 %.0f ms "
                "(medians by shop: %s ms)\n",
                count, idleMb, idleCpu, idleCpu / count, busyMb, busyCpu, replies,
                latencies.empty() ? 0.0 : percentile(latencies, 0.5),
                latencies.empty() ? 0.0 : percentile(latencies, 0.9),
                qPrintable(perShop.join(QLatin1String(" / "))));
    std::fflush(stdout);
    // Torn down from user to used: the window refers to the sessions, and the sessions to the
    // browser profiles.
    window.reset();
    sessions.clear();
    browsers.clear();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Read from argv directly, because no QApplication exists yet and the parent never creates
    // one.
    const QStringList args = [&] {
        QStringList a;
        for (int i = 1; i < argc; ++i)
            a << QString::fromLocal8Bit(argv[i]);
        return a;
    }();
    if (args.value(0) == "--shops") {
        // Has to precede QApplication: Qt WebEngine expects custom URL schemes to be registered
        // before it is constructed.
        sim::registerScheme();
        BrowserProfile::chooseViewRendering(); // as the program does
        QApplication app(argc, argv);
        return runShops(args.value(1).toInt(), args.value(2).toInt(), args.value(3).toInt());
    }
    const QString idle = args.value(0, "20");
    const QString busy = args.value(1, "40");
    std::printf("Kelvarin with several shops (every web engine process counted; CPU in %% of one "
                "core)\n");
    // Pushes the heading out before the first child writes to the same output; otherwise it could
    // appear after the results when output goes to a file.
    std::fflush(stdout);
    for (int count : {1, 2, 4}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QString::fromLocal8Bit(argv[0]),
                    {"--shops", QString::number(count), idle, busy});
        // Waits without a time limit, so the shop counts run one after another and do not compete
        // for the CPU.
        child.waitForFinished(-1);
    }
    return 0;
}
