// Large rule libraries and the GUI thread:
//  - loading a data.db of 100,000 rules into the dictionary: time, and the peak memory it
//    takes beside the file's size (each load in a fresh process, the bench started again
//    with --load, so that the peak is the load's own);
//  - the keyword index rebuilt after rule changes: the longest the event loop waited between
//    two ticks of a 10 ms timer (standing in for the GUI) while the rules changed and the
//    index was rebuilt, with a match on every tick as the dispatcher makes them; beside it,
//    how long the same build blocks when made on the GUI thread;
//  - the same for 10,000 rules with keywords of 10,000 characters.
//
//   cmake --build build --target bench_rule_library && build/bench/engine/bench_rule_library
//
// Figures, not a test: nothing here fails on a slow machine.

#include "generated_rules.h"
#include "index_wait.h"
#include "keyword_index.h"
#include "linear_match.h"
#include "reply_notation.h"
#include "process_memory.h"
#include "rule_matcher.h"
#include "rule_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace kelvarin;

namespace {

constexpr int kLibraryRules = 100000;
constexpr int kLongRules = 10000;
constexpr int kLongKeywordLength = 10000;
constexpr int kChanges = 5;

double mib(qint64 kib) {
    return double(kib) / 1024.0;
}

// CPU time of this process so far (user and system), which other load on the machine
// does not inflate as it does the wall-clock time.
double cpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Child process: load data.db once and print "ms cpuMs rules residentBeforeKiB peakKiB".
int loadOnce(const QString& path) {
    RuleStore store(path); // loads the SQL driver, which is no part of the load
    const qint64 before = test::residentKb();
    const double cpuBefore = cpuMs();
    QElapsedTimer clock;
    clock.start();
    QString error;
    if (!store.open(&error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    std::printf("%.1f %.1f %d %lld %lld\n", ms, cpuMs() - cpuBefore, store.dictionary().size(),
                before, test::peakResidentKb());
    return 0;
}

void printLoadFigures(const QString& path) {
    const double fileMib = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
    std::printf("data.db of %d rules: %.1f MiB on disk\n", kLibraryRules, fileMib);
    std::vector<double> times, cpuTimes, peaks;
    for (int run = 0; run < 5; ++run) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {"--load", path});
        if (!child.waitForFinished(120000) || child.exitCode() != 0) {
            std::printf("  load run %d failed: %s\n", run + 1, child.readAllStandardError().data());
            return;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
        const double ms = f.value(0).toDouble(), cpu = f.value(1).toDouble();
        const qint64 before = f.value(3).toLongLong(), peak = f.value(4).toLongLong();
        times.push_back(ms);
        cpuTimes.push_back(cpu);
        peaks.push_back(mib(peak - before));
        std::printf("  load run %d: %6.1f ms (CPU %6.1f ms), %s rules, peak %.1f MiB over %.1f "
                    "MiB before (+%.1f MiB, %.2fx the file)\n",
                    run + 1, ms, cpu, f.value(2).data(), mib(peak), mib(before), mib(peak - before),
                    mib(peak - before) / fileMib);
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::sort(peaks.begin(), peaks.end());
    std::printf("  load: median %.1f ms (best %.1f), CPU median %.1f ms; peak growth median "
                "%.1f MiB = %.2fx the file\n",
                times[times.size() / 2], times.front(), cpuTimes[cpuTimes.size() / 2],
                peaks[peaks.size() / 2], peaks[peaks.size() / 2] / fileMib);
}

// Runs the event loop with a 10 ms timer until done() holds or timeoutMs pass; the longest
// gap between two ticks (or the start and the first tick) is kept in maxGapMs.
class EventLoopGaps {
public:
    EventLoopGaps() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            tick();
            if (m_onTick)
                m_onTick();
        });
    }
    void start(std::function<void()> onTick) {
        m_onTick = std::move(onTick);
        m_clock.start();
        m_last = 0;
        m_maxGapMs = 0;
        m_timer.start();
    }
    void stop() {
        tick();
        m_timer.stop();
    }
    bool runUntil(const std::function<bool()>& done, int timeoutMs) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return true;
    }
    double maxGapMs() const { return m_maxGapMs; }

private:
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        m_maxGapMs = std::max(m_maxGapMs, double(now - m_last) / 1e6);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_maxGapMs = 0;
    std::function<void()> m_onTick;
};

// Changes the rules kChanges times (change(i) on the GUI thread), each time waiting for the
// new index while matching message on every tick; prints the rebuild times and the longest
// the event loop waited.
void measureRebuilds(const char* what, RuleMatcher& matcher, const QString& message,
                     const std::function<void(int)>& change,
                     const std::function<QString(int)>& expectedReply) {
    EventLoopGaps gaps;
    int matches = 0;
    gaps.start([&] {
        matcher.replyFor(message);
        ++matches;
    });
    std::vector<double> rebuilds;
    bool right = true;
    for (int i = 0; i < kChanges; ++i) {
        gaps.runUntil([] { return false; }, 200); // quiet ticks between changes
        QElapsedTimer clock;
        clock.start();
        change(i);
        if (!gaps.runUntil([&] { return matcher.isIndexCurrent(); }, 120000)) {
            std::printf("  %s: no index after change %d\n", what, i + 1);
            return;
        }
        rebuilds.push_back(double(clock.nsecsElapsed()) / 1e6);
        right = right && test::tokenOf(matcher.replyFor(message)) == expectedReply(i);
    }
    gaps.stop();
    std::sort(rebuilds.begin(), rebuilds.end());
    std::printf("  %s: %d changes, rebuild median %.0f ms (max %.0f), %d matches meanwhile, "
                "answers %s\n",
                what, kChanges, rebuilds[rebuilds.size() / 2], rebuilds.back(), matches,
                right ? "right" : "WRONG");
    std::printf("  %s: longest event loop wait %.1f ms (timer every 10 ms)\n", what,
                gaps.maxGapMs());
}

double synchronousBuildMs(const RuleDictionary& dictionary) {
    QElapsedTimer clock;
    clock.start();
    KeywordIndex index(dictionary);
    return double(clock.nsecsElapsed()) / 1e6;
}

QString ruleReply(const QString& text) {
    return test::tokenOf(Reply::ofText(text));
}

void libraryOfShortKeywords(const QString& path) {
    std::printf("\n%d rules, keywords of 2-8 characters, from data.db\n", kLibraryRules);
    RuleStore store(path);
    QElapsedTimer clock;
    clock.start();
    if (!store.open()) {
        std::printf("  cannot open %s\n", qPrintable(path));
        return;
    }
    const double loadMs = double(clock.nsecsElapsed()) / 1e6;
    clock.restart();
    RuleMatcher matcher(store.dictionary());
    const bool ready = test::waitForCurrentIndex(matcher);
    std::printf("  loaded in %.0f ms; first index ready %.0f ms later%s\n", loadMs,
                double(clock.nsecsElapsed()) / 1e6, ready ? "" : " (TIMED OUT)");
    std::printf("  the same build on the GUI thread would block it %.0f ms\n",
                synchronousBuildMs(store.dictionary()));

    // Each change adds a rule tried before all others, which the message contains.
    const QString message = QStringLiteral("请问一下这个什么时候发货呀，能便宜点吗");
    measureRebuilds(
        "editing rules", matcher, message,
        [&](int i) {
            Rule r;
            r.matchType = QStringLiteral("包含");
            r.keywords = QStringLiteral("发货#新规则%1").arg(i);
            r.replyText = QStringLiteral("第%1次修改").arg(i + 1);
            r.priority = 1000 + i;
            store.addRule(r);
        },
        [](int i) { return ruleReply(QStringLiteral("第%1次修改").arg(i + 1)); });
}

void libraryOfLongKeywords() {
    std::printf("\n%d rules, contains keywords of %d characters, in memory\n", kLongRules,
                kLongKeywordLength);
    const qint64 before = test::residentKb();
    bench::RuleGenerator gen(77);
    RuleDictionary dictionary;
    RuleDictionary::Entries entries;
    for (int i = 1; i <= kLongRules; ++i) {
        const QString key = gen.text(kLongKeywordLength, bench::kRuleAlphabet, 50);
        entries.insert(key,
                       {key, RuleFields{"包含", QString::number(i), {}, {}, {}},
                        gen.pick(1, 999), i, {}});
    }
    dictionary.replaceAll(std::move(entries));
    const qint64 filled = test::residentKb();
    QElapsedTimer clock;
    clock.start();
    RuleMatcher matcher(dictionary);
    const bool ready = test::waitForCurrentIndex(matcher);
    std::printf("  dictionary %.0f MiB; first index ready after %.0f ms%s, %d keywords searched "
                "for beside the automaton\n",
                mib(filled - before), double(clock.nsecsElapsed()) / 1e6,
                ready ? "" : " (TIMED OUT)", KeywordIndex(dictionary).longKeywordCount());
    std::printf("  the same build on the GUI thread would block it %.0f ms\n",
                synchronousBuildMs(dictionary));

    // A buyer's message of 12,000 characters holding one rule's keyword.
    const QString keyword = dictionary.entriesInPriorityOrder().at(kLongRules / 2)->key;
    const QString message = gen.text(1000, bench::kRuleAlphabet + 3000, 50) + keyword +
                            gen.text(1000, bench::kRuleAlphabet + 3000, 50);
    clock.restart();
    const QString answer = test::tokenOf(matcher.replyFor(message));
    const double matchMs = double(clock.nsecsElapsed()) / 1e6;
    std::printf("  a %lld-character message matched in %.2f ms (%s)\n",
                static_cast<long long>(message.size()), matchMs,
                answer == test::linearMatch(dictionary, message) && !answer.isEmpty()
                    ? "as the rule-by-rule scan"
                    : "WRONG");
    measureRebuilds(
        "editing rules", matcher, message,
        [&](int i) {
            // The message's rule is raised above all others with a new reply.
            dictionary.insertOrReplace(
                keyword,
                RuleFields{"包含", QStringLiteral("改%1").arg(i), {}, {}, {}},
                1000 + i, kLongRules + 1 + i);
        },
        [](int i) { return ruleReply(QStringLiteral("改%1").arg(i)); });
    std::printf("  peak resident size of the process %.0f MiB\n", mib(test::peakResidentKb()));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv); // the SQL driver plugins need an application
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--load"))
        return loadOnce(args.at(2));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.db"));
    bench::RuleGenerator gen(2024);
    std::vector<bench::RuleRow> rows;
    rows.reserve(kLibraryRules);
    for (int i = 0; i < kLibraryRules; ++i)
        rows.push_back(gen.rule());
    bench::writeRulesDatabase(path, rows);
    rows = {};

    printLoadFigures(path);
    libraryOfShortKeywords(path);
    libraryOfLongKeywords();
    return 0;
}
