// A busy day, headless, on the simulated chat workbench as it is today (strict: real input
// only): buyers arrive steadily (about 8 a minute, a third with a second question, order-confirm
// cards, recalls, one rule whose picture is missing) for the given minutes, then the run goes
// on 3½ minutes so that every buyer's three minutes are over. Prints, by the page's own clock:
// the share of buyer waits ended by a reply or a hand-over within 3 minutes (goal 100 %), the
// longest wait, conversation switches per minute (max) and the shortest gap between two, and
// the time the light stayed green while buyers waited and nothing moved for 60 s (goal 0).
// Usage: bench_busy_day [minutes=30]

#include "busy_day.h"
#include "message_box.h"

#include <QApplication>
#include <cstdio>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

void print(const BusyDayFigures& f, qint64 elapsedMs) {
    std::printf("%5.1f min: buyers %d, waits %d (answered %d, handed over %d, late %d, open %d), "
                "in time %.1f %%, longest wait %.0f s, switches %d (max %d a minute, shortest "
                "gap %.0f ms), green while stuck %.0f s, 回复受阻 %.0f s\n",
                elapsedMs / 60000.0, f.buyers, f.episodes, f.answered, f.handedOver, f.late, f.open,
                f.shareInTime(), f.longestWaitS, f.switches, f.maxSwitchesPerMinute,
                f.shortestSwitchGapMs, f.greenWhileStuckS, f.stalledS);
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    const int minutes = argc > 1 ? std::max(1, atoi(argv[1])) : 30;
    // Headless unless told otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    sim::registerScheme();
    QApplication app(argc, argv);
    MessageBox::setAutoAnswer(true);
    QTemporaryDir storage;
    BrowserProfile browser(storage.filePath("LocalStorage"));
    sim::install(browser.profile());

    const qint64 arrivals = qint64(minutes) * 60000;
    BusyDay day(browser, busyDayScenario(int(arrivals)));
    if (!day.start()) {
        std::fprintf(stderr, "the chat workbench did not open\n");
        return 1;
    }
    const BusyDayFigures f = day.run(arrivals + 210000, print);
    std::printf("\nbusy day of %d minutes (+3.5 min for the last buyers)\n", minutes);
    std::printf("buyers %d, buyer waits %d: answered %d, handed over %d, no outcome %d\n", f.buyers,
                f.episodes, f.answered, f.handedOver, f.open);
    std::printf("answered or handed over within 3 minutes: %.1f %% (goal 100 %%)\n",
                f.shareInTime());
    std::printf("longest wait: %.0f s\n", f.longestWaitS);
    std::printf("conversation switches: %d, at most %d in a minute, shortest gap %.0f ms\n",
                f.switches, f.maxSwitchesPerMinute, f.shortestSwitchGapMs);
    std::printf("light green while buyers waited and nothing moved for 60 s: %.0f s (goal 0)\n",
                f.greenWhileStuckS);
    std::printf("light on 回复受阻: %.0f s; handed over: %s\n", f.stalledS,
                qPrintable(f.handedOverUids.join(QStringLiteral(", "))));
    return f.late == 0 && f.open == 0 && f.greenWhileStuckS == 0 ? 0 : 1;
}
