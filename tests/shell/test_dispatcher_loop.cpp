// The dispatcher loop on a real chat view: every report, however malformed, ends with the
// poll timer on; the caption statuses follow the reports.

#include "chat_dispatcher.h"
#include "report_text.h"
#include "rule_matcher.h"
#include "sim_site.h"
#include "status_texts.h"
#include "web_test_support.h"

#include <QApplication>
#include <QRandomGenerator>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// Joins zero to two random pieces, because bounded(3) stops at 2. The result is empty when no
// piece is drawn or when the empty piece is the only one.
QString randomField(QRandomGenerator& rng) {
    // The pieces mix plain, fractional, negative and overflowing numbers, bracketed marks,
    // separators, full-width digits, quotes, an emoji and a newline. The "<br>" piece is also the
    // field separator in randomAlert, so one drawn field can become two: three fields, one of them
    // "<br>", read as four.
    static const QStringList pieces{"",
                                    "0",
                                    "1",
                                    "2",
                                    "3.5",
                                    "-1",
                                    "1e9",
                                    "abc",
                                    "99999999999999999999",
                                    "[客服]",
                                    "[左卡]",
                                    "[修址]",
                                    "[未知]",
                                    "价格",
                                    "<br>",
                                    "###",
                                    "无###表情###x",
                                    "转移###无###",
                                    "收藏",
                                    "118秒后超时",
                                    "０秒",
                                    "\"'\\",
                                    "😀",
                                    "\n"};
    QString field;
    const int parts = rng.bounded(3);
    for (int i = 0; i < parts; ++i)
        field += pieces.at(rng.bounded(pieces.size()));
    return field;
}

// Returns a bracketed special report about one time in five, and otherwise a run of random fields
// joined the way a message report is joined.
QString randomAlert(QRandomGenerator& rng) {
    static const QStringList specials{"[无人]",   "[掉线]",     "[过期]", "[无信]", "[别处登录]",
                                      "[未登录]", "[页面异常]", "OK",     ""};
    if (rng.bounded(5) == 0)
        return specials.at(rng.bounded(specials.size()));
    QStringList fields;
    // Zero to twelve fields. The message reports built further down have nine, so both shorter and
    // longer ones occur, and zero fields gives an empty report.
    const int count = rng.bounded(13);
    for (int i = 0; i < count; ++i)
        fields << randomField(rng);
    return fields.join("<br>");
}

} // namespace

// All tests share one loaded web view and one settings object, while each test makes its own
// dispatcher. A value a test leaves in settings is still there for the next one, so tests set what
// they depend on.
class DispatcherLoopTest : public QObject {
    Q_OBJECT
    WebFixture* web = nullptr;
    Settings settings = Settings::defaults();
    // Must stay above matcher: members are constructed in order of declaration, and matcher is
    // initialised from this dictionary.
    RuleDictionary dictionary;
    RuleMatcher matcher{dictionary};

private slots:
    void initTestCase() {
        web = new WebFixture;
        // Installed on the profile before the first load, since the chat page's address lies under
        // the simulated site's origin.
        sim::install(web->app.profile());
        QVERIFY(loadAndWait(web->view, QUrl(sim::siteOrigin() + "/chat-merchant/")));
        dictionary.insertOrReplace("价格", RuleFields{"包含", "十元", "", "", ""}, 1, 1);
        dictionary.insertOrReplace("表情", RuleFields{"包含", "", "", "2", ""}, 1, 2);
    }
    void cleanupTestCase() { delete web; }

    void malformedAlertsAlwaysEndWithThePollOn() {
        settings.playSound = false;
        settings.transferAgent = 0; // transfers fail: a status, nothing sent
        // A short page delay keeps 150 reports in a row quick.
        settings.pageDelayMs = 10;
        ChatDispatcher dispatcher(settings, matcher, [] { return QStringLiteral("默认#"); });
        dispatcher.attach(web->view);
        QSignalSpy handled(&dispatcher, &ChatDispatcher::reportHandled);
        // The fixed seed gives the same alerts on every run, so an alert printed by a failing
        // check can be reproduced.
        QRandomGenerator rng(20261216);
        for (int i = 0; i < 150; ++i) {
            const QString alert = randomAlert(rng);
            dispatcher.handleReport(reportFrom(alert));
            // Right after the call the report may be finished or still in progress. What must not
            // happen is the timer running while a report is being handled.
            QVERIFY(!dispatcher.pollTimer().isActive() || !dispatcher.isHandling());
            // Exactly one reportHandled is expected per report, so the count must be i + 1 before
            // the next alert is sent. A report that got stuck would time out here after ten
            // seconds.
            QTRY_COMPARE_WITH_TIMEOUT(handled.count(), i + 1, 10000);
            QVERIFY2(dispatcher.pollTimer().isActive(), qPrintable(alert));
            // After a report the tick count is back at 1, so ticks do not add up across reports.
            QCOMPARE(dispatcher.pollTicks(), 1);
        }
    }

    void statusesAndWaitingCount_data() {
        QTest::addColumn<QString>("alert");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("waiting");
        // Builds a nine-field message report in which only the buyer's text (third) and the
        // waiting count (sixth) vary.
        const auto report = [](const QString& text, const QString& waiting) {
            return QStringList{"[有信]", "buyer-item", text, "n",        "",
                               waiting,  "1",          "0",  "0秒后超时"}
                .join("<br>");
        };
        QTest::newRow("nobody") << "[无人]" << status::kNobodyWaiting.caption() << 7;
        QTest::newRow("offline") << "[掉线]" << status::kOffline.caption() << 7;
        QTest::newRow("expired") << "[过期]" << status::kLoggedOut.caption() << 7;
        QTest::newRow("taken over") << "[别处登录]" << status::kTakenOverElsewhere.caption() << 7;
        // "3.5" is cut to 3, not rounded or rejected. The text matches neither rule, and the empty
        // status means that no status change is expected.
        QTest::newRow("half waiting count") << report("你好", "3.5") << QString() << 3;
        QTest::newRow("bad transfer target")
            << report("转人工", "1") << (status::kTransferTargetInvalid + "0").caption() << 1;
        // "2a" begins with a digit but is not a number. The whole value is refused and quoted in
        // the status, rather than being read as 2.
        QTest::newRow("bad emoji index")
            << report("发表情", "1") << (status::kEmojiIndexInvalid + "2a").caption() << 1;
    }
    void statusesAndWaitingCount() {
        QFETCH(QString, alert);
        QFETCH(QString, status);
        QFETCH(int, waiting);
        RuleDictionary dict;
        dict.insertOrReplace("转人工", RuleFields{"包含", "稍等", "", "", "转移"}, 1, 1);
        dict.insertOrReplace("表情", RuleFields{"包含", "", "", "2a", ""}, 1, 2);
        RuleMatcher localMatcher(dict);
        settings.transferAgent = 0;
        // "人工" is the transfer rule's word here, not a hand-off word.
        settings.handOffWords = QStringLiteral("投诉");
        ChatDispatcher dispatcher(settings, localMatcher, [] { return QStringLiteral("默认"); });
        dispatcher.attach(web->view);
        // A message report with waiting count 7 first, so that special reports keep it.
        QSignalSpy handled(&dispatcher, &ChatDispatcher::reportHandled);
        dispatcher.handleReport(reportFrom(
            QStringList{"[有信]", "buyer-item", "hi", "n", "", "7", "1", "0", "0"}.join("<br>")));
        QTRY_COMPARE(handled.count(), 1);
        // Created only after the first report is done, so a status set by that report cannot be
        // mistaken for one caused by the alert under test.
        QSignalSpy statuses(&dispatcher, &ChatDispatcher::statusChanged);
        dispatcher.handleReport(reportFrom(alert));
        QTRY_COMPARE(handled.count(), 2);
        QCOMPARE(statuses.isEmpty() ? QString()
                                    : statuses.last().at(0).value<StatusLine>().caption(),
                 status);
        QCOMPARE(dispatcher.waitingCount(), waiting);
        QVERIFY(dispatcher.pollTimer().isActive());
    }

    // The probe runs every pollSeconds ticks, one at a time; a value the file should not
    // hold (0 or less) still probes every tick rather than never.
    void pollRunsTheProbeEveryPollSecondsTicks() {
        // The count starts at 1 after the page load. Two ticks by hand bring it to 3 without a
        // probe, and the third tick finds 3 reached and starts one.
        settings.pollSeconds = 3;
        ChatDispatcher dispatcher(settings, matcher, [] { return QString(); });
        dispatcher.attach(web->view);
        QSignalSpy probes(&dispatcher, &ChatDispatcher::probeStarted);
        QSignalSpy handled(&dispatcher, &ChatDispatcher::reportHandled);
        dispatcher.onChatLoaded();
        QCOMPARE(dispatcher.pollTicks(), 1);
        dispatcher.pollTimer().stop(); // drive the ticks by hand
        dispatcher.onPollTick();
        dispatcher.onPollTick();
        QCOMPARE(probes.count(), 0);
        QCOMPARE(dispatcher.pollTicks(), 3);
        dispatcher.onPollTick();
        QCOMPARE(probes.count(), 1);
        QVERIFY(dispatcher.isProbing());
        dispatcher.onPollTick(); // one probe at a time
        dispatcher.onPollTick();
        dispatcher.onPollTick();
        QCOMPARE(probes.count(), 1);
        // The running probe ends in a report of its own, and handling that report turns the
        // stopped timer on again.
        QTRY_COMPARE(handled.count(), 1);
        QVERIFY(dispatcher.pollTimer().isActive());

        // The same dispatcher is used on purpose: it has to pick up a pollSeconds changed after it
        // was constructed.
        for (int pollSeconds : {0, -5}) {
            settings.pollSeconds = pollSeconds;
            dispatcher.pollTimer().stop();
            const int before = probes.count();
            dispatcher.onPollTick();
            QCOMPARE(probes.count(), before + 1);
            // The probe must be over before the next round, because a tick during a probe starts
            // nothing and the count for -5 would then fall short.
            QTRY_VERIFY(!dispatcher.isProbing());
        }
        // The settings are shared by the whole class, so the -5 must not stay behind.
        settings.pollSeconds = 4;
    }
};

// Written out instead of using QTEST_MAIN because the custom URL scheme has to be registered
// before the application object exists.
int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    DispatcherLoopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_dispatcher_loop.moc"
