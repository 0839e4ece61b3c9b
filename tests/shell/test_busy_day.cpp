// Three minutes of a busy day on the chat workbench as it is today (strict: real input only):
// buyers arriving steadily, second questions, order-confirm cards, recalls and a rule whose
// picture is missing. Every buyer is answered or handed over within the page's three minutes,
// conversations are switched at most 60 times a minute and never within a second, and the
// light is never green while buyers wait and nothing moves.

#include "busy_day.h"
#include "kelvarin_resources.h"
#include "message_box.h"
#include "shell_fixture.h"

#include <QApplication>
#include <QTest>

using namespace kelvarin;
using namespace kelvarin::test;

class BusyDayTest : public QObject {
    Q_OBJECT
private slots:
    void everyBuyerAnsweredOrHandedOverInTime() {
        MessageBox::setAutoAnswer(true);
        // Buyers write for two minutes; the last ones have 50 s more.
        BusyDay day(sharedBrowser(), busyDayScenario(120000, 7));
        QVERIFY(day.start());
        const BusyDayFigures f = day.run(170000);
        const QString figures =
            QStringLiteral("waits %1, answered %2, handed over %3, late %4, open %5, longest %6 s, "
                           "switches %7 (max %8 a minute, shortest gap %9 ms), stuck green %10 s")
                .arg(f.episodes)
                .arg(f.answered)
                .arg(f.handedOver)
                .arg(f.late)
                .arg(f.open)
                .arg(f.longestWaitS)
                .arg(f.switches)
                .arg(f.maxSwitchesPerMinute)
                .arg(f.shortestSwitchGapMs)
                .arg(f.greenWhileStuckS);
        qInfo().noquote() << figures;
        QVERIFY2(f.episodes >= 12, qPrintable(figures)); // at least 6 buyers a minute wrote
        QVERIFY2(f.late == 0 && f.open == 0, qPrintable(figures));
        QVERIFY2(f.answered > f.handedOver, qPrintable(figures));
        // The reply that could not go out (its picture is missing) went to the merchant.
        QVERIFY2(f.handedOverUids.contains("990000001"), qPrintable(figures));
        QVERIFY2(f.switches > 0 && f.maxSwitchesPerMinute <= 60, qPrintable(figures));
        QVERIFY2(f.shortestSwitchGapMs >= 1000 || f.switches < 2, qPrintable(figures));
        QVERIFY2(f.greenWhileStuckS == 0, qPrintable(figures));
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    initResources();
    BusyDayTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_busy_day.moc"
