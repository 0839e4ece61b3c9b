// Each turn of the chat loop planned without a browser: a report of either page shape in,
// the record lines, page steps and checkpoints out, and where the steps stopped back in.

#include "index_wait.h"
#include "rule_matcher.h"
#include "status_texts.h"
#include "today_steps.h"
#include "turn_planner.h"

#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;
using Action = DispatchDecision::Action;
using Kind = PageStep::Kind;

namespace {

const QDateTime kStart = QDateTime::fromSecsSinceEpoch(1'800'000'000);

BuyerMessage said(const QString& text, MessageKind kind = MessageKind::Text) {
    BuyerMessage m;
    m.kind = kind;
    m.rowClass = QStringLiteral("buyer-item");
    m.text = kind == MessageKind::Text ? text : QString();
    m.nickname = QStringLiteral("S*******n");
    m.waiting = 1;
    m.countdownSeconds = 150;
    return m;
}

// Today's page with uid's conversation open; others wait with the seconds given.
ChatReport today(const QString& uid, const BuyerMessage& message, const QString& messageId,
                 const QVector<WaitingRow>& others = {}) {
    ChatReport r;
    r.shape = PageShape::Today;
    r.uid = uid;
    r.messageId = messageId;
    r.message = message;
    r.waitingRows = {{uid, 0, 150, -1}};
    r.waitingRows += others;
    r.message->waiting = r.waitingRows.size();
    return r;
}

ChatReport classic(const BuyerMessage& message) {
    ChatReport r;
    r.shape = PageShape::Classic;
    r.message = message;
    return r;
}

ChatReport marker(PageMarker m, PageShape shape = PageShape::Today) {
    ChatReport r;
    r.shape = shape;
    r.marker = m;
    return r;
}

QStringList outcomes(const QVector<ActivityEntry>& lines) {
    QStringList out;
    for (const ActivityEntry& e : lines)
        out << e.decision + "/" + e.outcome;
    return out;
}

} // namespace

class TurnPlannerTest : public QObject {
    Q_OBJECT
    RuleDictionary dictionary;
    std::unique_ptr<RuleMatcher> matcher;
    Settings settings = Settings::defaults();
    QTemporaryDir pictures;

    TurnPlanner::Context context(bool paused = false) {
        TurnPlanner::Context c;
        c.settings = &settings;
        c.matcher = matcher.get();
        c.defaultReplyInForce = QStringLiteral("在的亲");
        c.pictureDirectory = pictures.path();
        c.paused = paused;
        return c;
    }

private slots:
    void initTestCase() {
        dictionary.insertOrReplace("价格", {"包含", "十元一件", "", "", ""}, 1, 1);
        dictionary.insertOrReplace("表情", {"包含", "", "", "2", ""}, 1, 2);
        dictionary.insertOrReplace("实拍", {"包含", "", "nope.jpg", "", ""}, 1, 3);
        dictionary.insertOrReplace("转人工", {"包含", "稍等", "", "", "转移"}, 1, 4);
        matcher = std::make_unique<RuleMatcher>(dictionary);
        QVERIFY(test::waitForCurrentIndex(*matcher));
        settings.replyDelayMinMs = 0;
        settings.replyDelayMaxMs = 0;
        settings.stopWhenUnmatched = false;
    }

    // One report, one turn: what is decided, whether a reply is under way, what is
    // recorded at once and what once every step has run.
    void oneTurn_data() {
        QTest::addColumn<ChatReport>("report");
        QTest::addColumn<bool>("stopUnmatched");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("replying");
        QTest::addColumn<QStringList>("recordedAtOnce");
        QTest::addColumn<QStringList>("recordedAtEnd");
        QTest::addColumn<QString>("status");

        const QStringList none;
        QTest::newRow("today: a rule")
            << today("1", said("价格多少"), "m1") << false << int(Action::Reply) << true << none
            << QStringList{"rule/delivered"} << QString();
        QTest::newRow("today: the default reply")
            << today("1", said("随便"), "m1") << false << int(Action::Reply) << true << none
            << QStringList{"default/delivered"} << QString();
        QTest::newRow("today: a goods card")
            << today("1", said("", MessageKind::GoodsCard), "m1") << false << int(Action::Reply)
            << true << none << QStringList{"picture/delivered"} << QString();
        QTest::newRow("today: the merchant wrote last")
            << today("1", said("", MessageKind::Merchant), "m1") << false
            << int(Action::NextConversation) << false << none << none << QString();
        QTest::newRow("today: left to the merchant when nothing matches")
            << today("1", said("随便"), "m1") << true << int(Action::None) << false
            << QStringList{"stopUnmatched/notSent"} << none << status::kStopUnmatched;
        QTest::newRow("today: nobody waiting")
            << marker(PageMarker::NobodyWaiting) << false << int(Action::None) << false << none
            << none << status::kNobodyWaiting;
        QTest::newRow("classic: a rule")
            << classic(said("价格")) << false << int(Action::Reply) << true << none
            << QStringList{"rule/delivered"} << QString();
        QTest::newRow("classic: a sticker")
            << classic(said("发个表情")) << false << int(Action::Reply) << true << none
            << QStringList{"rule/delivered"} << QString();
        QTest::newRow("classic: the merchant wrote last")
            << classic(said("", MessageKind::Merchant)) << false << int(Action::NextConversation)
            << false << none << none << QString();
        QTest::newRow("classic: an address change")
            << classic(said("", MessageKind::AddressChange)) << false << int(Action::Reply) << true
            << none << QStringList{"address/delivered"} << QString();
    }
    void oneTurn() {
        QFETCH(ChatReport, report);
        QFETCH(bool, stopUnmatched);
        QFETCH(int, action);
        QFETCH(bool, replying);
        QFETCH(QStringList, recordedAtOnce);
        QFETCH(QStringList, recordedAtEnd);
        QFETCH(QString, status);
        settings.stopWhenUnmatched = stopUnmatched;
        TurnPlanner planner;
        const Turn turn = planner.plan(report, context(), kStart);
        settings.stopWhenUnmatched = false;
        QCOMPARE(int(turn.decision.action), action);
        QCOMPARE(turn.replying, replying);
        QCOMPARE(outcomes(turn.lines), recordedAtOnce);
        QCOMPARE(turn.status, status);
        if (replying)
            QVERIFY(!turn.steps.isEmpty());
        const TurnEnd end = planner.finish(report, turn, -1, kStart.addSecs(2));
        QCOMPARE(outcomes(end.lines), recordedAtEnd);
    }

    // Where the steps stopped says how far the reply got: before the send it failed, at the
    // wait for it on the page it is unconfirmed (and never sent again), past it delivered.
    void checkpointsClassifyTheOutcome() {
        const ChatReport report = today("1", said("价格"), "m1", {{"2", 0, 100, -1}});
        for (const auto& [at, expected] :
             std::vector<std::pair<int, QString>>{{1, "rule/failed"}, {-2, "rule/unconfirmed"}}) {
            TurnPlanner planner;
            const Turn turn = planner.plan(report, context(), kStart);
            QVERIFY(turn.sentFrom > 1);
            QVERIFY(turn.confirmedAfter >= turn.sentFrom);
            const int stoppedAt = at == -2 ? turn.sentFrom : at;
            const TurnEnd end = planner.finish(report, turn, stoppedAt, kStart);
            QCOMPARE(outcomes(end.lines), QStringList{expected});
            // A reply that may have gone out is not sent again; one that failed is tried again.
            const Turn again = planner.plan(report, context(), kStart.addSecs(5));
            QCOMPARE(again.replying, expected == "rule/failed");
        }
    }

    // The next buyer: least time left first, then those over time, never the open one nor
    // one the merchant answered in person; the reply's steps end by opening them.
    void nextBuyerIsTheMostUrgent() {
        TurnPlanner planner;
        const ChatReport report =
            today("1", said("价格"), "m1", {{"2", 0, 120, -1}, {"3", 0, 30, -1}, {"4", 1, -1, 9}});
        const Turn turn = planner.plan(report, context(), kStart);
        QCOMPARE(turn.nextUid, QStringLiteral("3"));
        QVERIFY(turn.opensNext);
        QCOMPARE(turn.steps.last(), openConversationSteps("3").last());
        // The row could not be clicked: the page's own key moves on.
        const TurnEnd end = planner.finish(report, turn, int(turn.steps.size()) - 1, kStart);
        QCOMPARE(end.followUp, nextConversationByKeySteps());
    }

    // The guard's verdicts: the same message is answered once; the same text twice in a
    // row to one buyer is skipped and recorded; a merchant row not of ours leaves the buyer.
    void guardVerdicts() {
        TurnPlanner planner;
        const ChatReport first = today("1", said("价格"), "m1");
        Turn turn = planner.plan(first, context(), kStart);
        planner.finish(first, turn, -1, kStart);

        turn = planner.plan(first, context(), kStart.addSecs(3));
        QVERIFY(!turn.replying);
        QVERIFY(turn.lines.isEmpty()); // answered before: no news

        const ChatReport again = today("1", said("价格呢"), "m2");
        turn = planner.plan(again, context(), kStart.addSecs(30));
        QVERIFY(!turn.replying);
        QCOMPARE(outcomes(turn.lines), QStringList{"skipped/notSent"});
        QCOMPARE(turn.status, ReplyGuard::statusOf(ReplyGuard::Verdict::RepeatedText));

        TurnPlanner phone;
        phone.plan(today("5", said("在吗"), "a1"), context(), kStart);
        phone.plan(today("5", said("", MessageKind::Merchant), "a2"), context(), kStart);
        turn = phone.plan(today("5", said("价格"), "a3"), context(), kStart.addSecs(10));
        QVERIFY(!turn.replying);
        QCOMPARE(turn.status, ReplyGuard::statusOf(ReplyGuard::Verdict::LeftToMerchant));
    }

    // A reply that cannot be carried out fails at once, is recorded as failed, and the next
    // buyer is opened.
    void impossibleReplyMovesOn() {
        TurnPlanner planner;
        const ChatReport report = today("1", said("实拍图"), "m1", {{"2", 0, 100, -1}});
        const Turn turn = planner.plan(report, context(), kStart);
        QVERIFY(turn.impossible);
        const TurnEnd end = planner.finish(report, turn, 0, kStart);
        QCOMPARE(outcomes(end.lines), QStringList{"rule/failed"});
        QCOMPARE(end.followUp, openConversationSteps("2"));
    }

    // Paused: read and recorded, nothing done, and the urgent buyers are named.
    void pausedDoesNothingOnThePage() {
        TurnPlanner planner;
        const ChatReport report = today("1", said("价格"), "m1", {{"2", 0, 20, -1}});
        const Turn turn = planner.plan(report, context(true), kStart);
        QVERIFY(turn.steps.isEmpty());
        QVERIFY(turn.settled);
        QCOMPARE(outcomes(turn.lines), QStringList{"rule/notSent"});
        QCOMPARE(turn.urgentBuyers.size(), 1);
        QCOMPARE(turn.urgentBuyers.first().buyer, QStringLiteral("2"));
        QVERIFY(planner.finish(report, turn, -1, kStart).lines.isEmpty());
    }

    // The page's health: a changed page is named on the second odd report in a row, and
    // nothing is decided meanwhile.
    void pageHealthComesFirst() {
        TurnPlanner planner;
        QVERIFY(!planner.plan(marker(PageMarker::PageChanged), context(), kStart).healthChange);
        const Turn second = planner.plan(marker(PageMarker::PageChanged), context(), kStart);
        QCOMPARE(second.healthChange, std::optional(PageHealth::State::PageChanged));
        QVERIFY(second.steps.isEmpty());
        const Turn back = planner.plan(today("1", said("价格"), "m1"), context(), kStart);
        QCOMPARE(back.healthChange, std::optional(PageHealth::State::Healthy));
        QVERIFY(back.replying);
    }
};

QTEST_GUILESS_MAIN(TurnPlannerTest)
#include "test_turn_planner.moc"
