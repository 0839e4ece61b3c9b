// Rule matching against libraries of 100 to 100,000 rules: the keyword index beside the
// linear scan, the index build, and loading the dictionary from a data.db of that size.
//
// Libraries mix contains and exact rules of 1-5 keywords of 2-8 Chinese characters. The
// lowest-priority rule holds a keyword nothing else shares; the "late" message contains
// it, the "none" message is drawn from the same characters as the rules but matches no
// rule at all.

#include "generated_rules.h"
#include "index_wait.h"
#include "keyword_index.h"
#include "linear_match.h"
#include "reply.h"
#include "reply_notation.h"
#include "rule_dictionary.h"
#include "rule_matcher.h"
#include "rule_store.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

using namespace kelvarin;

namespace {

// Ascending sizes; registerAll registers each of them for matching, index building and loading,
// and each library is generated the first time a benchmark asks for it.
const int kSizes[] = {100, 1000, 10000, 100000};
// Generated rules draw from 0x4E00 to 0x59B7 (3000 characters), so characters from 0x8000 on
// cannot occur in their keywords.
constexpr char16_t kLateAlphabet = 0x8000; // only the lowest-priority rule uses these

using bench::kRuleAlphabet;
using bench::kRuleAlphabetSize;
using bench::RuleRow;

// rows and dictionary hold the same rules: rows[i] has id i + 1 in the dictionary and in the
// database file.
struct Library {
    std::vector<RuleRow> rows; // in id order, ids from 1
    RuleDictionary dictionary;
    QString lateMessage;
    QString noMatchMessage;
    QString databasePath;
};

// A function-local static, so the directory outlives all benchmark runs and is removed with its
// databases at program exit.
QTemporaryDir& databaseDir() {
    static QTemporaryDir dir;
    return dir;
}

// Builds the library of one size on first use and returns the cached one afterwards. The
// unique_ptr keeps its address fixed while other sizes are added. The seed depends only on the
// size, so the index and linear benchmarks see the same rules.
const Library& library(int size) {
    static std::map<int, std::unique_ptr<Library>> cache;
    auto& slot = cache[size];
    if (slot)
        return *slot;
    slot = std::make_unique<Library>();
    Library& lib = *slot;
    bench::RuleGenerator gen(1000 + size);
    // Starts at 1 to leave room for the late rule: size 100 gives 99 generated rules plus that
    // one.
    for (int i = 1; i < size; ++i)
        lib.rows.push_back(gen.rule());
    const QString lateKeyword = gen.text(4, kLateAlphabet, 100);
    // Priority 0 lies below the generated range of 1 to 999, which puts this rule last.
    lib.rows.push_back(RuleRow{QStringLiteral("包含"), lateKeyword, "late", 0});
    for (std::size_t i = 0; i < lib.rows.size(); ++i) {
        const RuleRow& r = lib.rows[i];
        lib.dictionary.insertOrReplace(
            r.key, RuleFields{r.type, r.reply, {}, {}, {}}, r.sort, qint64(i + 1));
    }

    // A buyer's message of 40 characters that no rule matches, then the same with the
    // late keyword in its middle.
    RuleMatcher matcher(lib.dictionary);
    if (!test::waitForCurrentIndex(matcher)) {
        std::fprintf(stderr, "library of %d rules: no index\n", size);
        std::exit(1);
    }
    // A chance hit is likely enough to need the redraw: 100,000 rules hold about 30,000
    // two-character contains keywords out of 9,000,000 possible pairs, and a 40-character message
    // has 39 pairs, so about one draw in eight matches.
    do
        lib.noMatchMessage = gen.text(40, kRuleAlphabet, kRuleAlphabetSize);
    while (!test::tokenOf(matcher.replyFor(lib.noMatchMessage)).isEmpty());
    // The result has 44 characters. Any new run across the two seams includes a late character, so
    // the insertion cannot make a generated keyword match.
    lib.lateMessage = lib.noMatchMessage.left(18) + lateKeyword + lib.noMatchMessage.mid(18);

    const QString lateToken = test::tokenOf(Reply::ofText(QStringLiteral("late")));
    // Scan and index must agree before anything is timed, otherwise the two would be compared on
    // different work. A null QString equals an empty one here.
    if (test::linearMatch(lib.dictionary, lib.noMatchMessage) != QString() ||
        test::linearMatch(lib.dictionary, lib.lateMessage) != lateToken ||
        test::tokenOf(matcher.replyFor(lib.lateMessage)) != lateToken) {
        std::fprintf(stderr, "library of %d rules: messages do not behave as intended\n", size);
        std::exit(1);
    }

    lib.databasePath = databaseDir().filePath(QStringLiteral("data-%1.db").arg(size));
    bench::writeRulesDatabase(lib.databasePath, lib.rows);
    return lib;
}

const QString& messageOf(const Library& lib, bool late) {
    return late ? lib.lateMessage : lib.noMatchMessage;
}

// The library and the matcher are set up before the loop, so neither generation nor the first
// index build counts in the matching time.
void matchWithIndex(benchmark::State& state, bool late) {
    const Library& lib = library(int(state.range(0)));
    RuleMatcher matcher(lib.dictionary);
    const QString& message = messageOf(lib, late);
    // After SkipWithError the loop below runs no iterations.
    if (!test::waitForCurrentIndex(matcher)) // built outside the timed loop
        state.SkipWithError("no index");
    for (auto _ : state)
        benchmark::DoNotOptimize(matcher.replyFor(message));
    state.counters["rules"] = lib.dictionary.size();
}

// Uses the same library and message as matchWithIndex, so the two times compare directly for each
// size.
void matchLinearly(benchmark::State& state, bool late) {
    const Library& lib = library(int(state.range(0)));
    const QString& message = messageOf(lib, late);
    for (auto _ : state)
        benchmark::DoNotOptimize(test::linearMatch(lib.dictionary, message));
    state.counters["rules"] = lib.dictionary.size();
}

void buildIndex(benchmark::State& state) {
    const Library& lib = library(int(state.range(0)));
    std::size_t states = 0, bytes = 0;
    // The index is also destroyed within each pass, so its release is part of the measured time.
    for (auto _ : state) {
        KeywordIndex index(lib.dictionary);
        states = index.containsAutomaton().stateCount();
        bytes = index.containsAutomaton().memoryBytes();
        benchmark::DoNotOptimize(index);
    }
    state.counters["states"] = double(states);
    state.counters["automaton_MiB"] = double(bytes) / (1024.0 * 1024.0);
}

void loadDictionary(benchmark::State& state) {
    const Library& lib = library(int(state.range(0)));
    using Clock = std::chrono::steady_clock;
    double createMs = 0, fillMs = 0;
    int loaded = 0;
    // Each pass opens a fresh store. The benchmark's own time covers opening and reloading
    // together; the counters split them.
    for (auto _ : state) {
        RuleStore store(lib.databasePath);
        QString error;
        const auto t0 = Clock::now();
        const bool created = store.open(&error); // opens and fills the dictionary
        const auto t1 = Clock::now();
        // The reload is skipped when opening failed, so error still holds the message from open.
        const bool filled = created && store.reloadDictionary(&error);
        const auto t2 = Clock::now();
        if (!filled) {
            state.SkipWithError(qPrintable(error));
            // SkipWithError does not leave a running loop by itself.
            break;
        }
        createMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        fillMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
        loaded = store.dictionary().size();
    }
    state.counters["rules"] = loaded;
    // kAvgIterations divides the sum by the passes: 60 ms over 3 passes is reported as 20.
    state.counters["open_ms"] = benchmark::Counter(createMs, benchmark::Counter::kAvgIterations);
    state.counters["reload_ms"] = benchmark::Counter(fillMs, benchmark::Counter::kAvgIterations);
}

void registerAll() {
    for (const bool late : {true, false}) {
        const char* which = late ? "late_match" : "no_match";
        for (const int size : kSizes) {
            // late is captured by value because the lambda runs after this loop has ended. The
            // size is appended to the name, as in doMsgMatch/index/late_match/100.
            benchmark::RegisterBenchmark((std::string("doMsgMatch/index/") + which).c_str(),
                                         [late](benchmark::State& s) { matchWithIndex(s, late); })
                ->Arg(size)
                ->Unit(benchmark::kMicrosecond);
            benchmark::RegisterBenchmark((std::string("doMsgMatch/linear/") + which).c_str(),
                                         [late](benchmark::State& s) { matchLinearly(s, late); })
                ->Arg(size)
                ->Unit(benchmark::kMicrosecond);
        }
    }
    for (const int size : kSizes)
        benchmark::RegisterBenchmark("IndexBuild", buildIndex)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
    for (const int size : kSizes)
        benchmark::RegisterBenchmark("LoadFromDataDb", loadDictionary)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv); // the SQL driver plugins need an application
    // Removes the library's own flags from argv, so whatever is left is unrecognized and ends the
    // program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    registerAll();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
