// Each turn of the chat loop planned without a browser: a report of either page shape in,
// the record lines, page steps and checkpoints out, and where the steps stopped back in.

#include "index_wait.h"
#include "knowledge_store.h"
#include "page_scripts.h"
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
            << QStringList{"stopUnmatched/notSent"} << none << status::kStopUnmatched.caption();
        QTest::newRow("today: nobody waiting")
            << marker(PageMarker::NobodyWaiting) << false << int(Action::None) << false << none
            << none << status::kNobodyWaiting.caption();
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
        QCOMPARE(turn.status.caption(), status);
        if (replying)
            QVERIFY(!turn.steps.isEmpty());
        const TurnEnd end = planner.finish(report, turn, -1, kStart.addSecs(2));
        QCOMPARE(outcomes(end.lines), recordedAtEnd);
    }

    // Where the steps stopped says how far the reply got: before the send it failed (and the
    // buyer is handed to the merchant, the next one opened), at the wait for it on the page it
    // is unconfirmed (and never sent again), past it delivered.
    void checkpointsClassifyTheOutcome() {
        const ChatReport report =
            today("1", said("价格"), "m1", QVector<WaitingRow>{WaitingRow("2", 0, 100, -1)});
        const int stops[] = {1, -2}; // before the send; at the wait for it on the page
        for (const int at : stops) {
            const QString expected = at == 1 ? "rule/failed" : "rule/unconfirmed";
            TurnPlanner planner;
            const Turn turn = planner.plan(report, context(), kStart);
            QVERIFY(turn.sentFrom > 1);
            QVERIFY(turn.confirmedAfter >= turn.sentFrom);
            const int stoppedAt = at == -2 ? turn.confirmedAfter : at;
            const TurnEnd end = planner.finish(report, turn, stoppedAt, kStart);
            const bool failed = expected == "rule/failed";
            QStringList lines{expected};
            if (failed)
                lines << QStringLiteral("handedOver/notSent");
            QCOMPARE(outcomes(end.lines), lines);
            QCOMPARE(end.handOvers.size(), failed ? 1 : 0);
            const PageSteps followUp = failed ? openConversationSteps("2") : PageSteps{};
            QCOMPARE(end.followUp, followUp);
            // Neither is sent again: one may have gone out, the other is the merchant's now.
            const Turn again = planner.plan(report, context(), kStart.addSecs(5));
            QVERIFY(!again.replying);
        }
    }

    // A reply the box did not take (it stayed there, no row appeared) was not sent: the box
    // gets back what it held, the next buyer is served, and this one is tried once more; a
    // second time, the merchant is called.
    void replyTheBoxDidNotTakeIsTriedOnceMore() {
        const ChatReport report =
            today("1", said("价格"), "m1", QVector<WaitingRow>{WaitingRow("2", 0, 100, -1)});
        TurnPlanner planner;
        Turn turn = planner.plan(report, context(), kStart);
        const int taken = turn.sentFrom;
        QCOMPARE(turn.steps.at(taken).failStatus.kind, ShopStatus::NotTaken);
        QVERIFY(taken < turn.confirmedAfter);
        TurnEnd end = planner.finish(report, turn, taken, kStart);
        QCOMPARE(outcomes(end.lines), QStringList{"rule/notSent"});
        QVERIFY(end.handOvers.isEmpty());
        QCOMPARE(end.followUp, restoreReplyBoxSteps() + openConversationSteps("2"));

        turn = planner.plan(report, context(), kStart.addSecs(6));
        QVERIFY(turn.replying);
        end = planner.finish(report, turn, turn.sentFrom, kStart.addSecs(7));
        QCOMPARE(end.handOvers.size(), 1);
        QCOMPARE(outcomes(end.lines).last(), QStringLiteral("handedOver/notSent"));
        QCOMPARE(end.followUp.first(), restoreReplyBoxSteps().first());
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

        // A second question the same rule answers: the next answer in line goes instead.
        const ChatReport again = today("1", said("价格呢"), "m2");
        turn = planner.plan(again, context(), kStart.addSecs(30));
        QVERIFY(turn.replying);
        QCOMPARE(turn.sentText, QStringLiteral("在的亲"));
        QCOMPARE(planner.finish(again, turn, -1, kStart.addSecs(31)).lines.first().decision,
                 activity::kDefault);
        // ... and when that would repeat too, the merchant is called, once.
        const ChatReport third = today("1", said("怎么不说话"), "m3");
        turn = planner.plan(third, context(), kStart.addSecs(60));
        QVERIFY(!turn.replying);
        QCOMPARE(outcomes(turn.lines), QStringList{"handedOver/notSent"});
        QCOMPARE(turn.handOvers.size(), 1);
        QCOMPARE(turn.handOvers.first().nickname, QStringLiteral("S*******n"));
        turn = planner.plan(third, context(), kStart.addSecs(62));
        QVERIFY(turn.handOvers.isEmpty() && !turn.replying);

        TurnPlanner phone;
        phone.plan(today("5", said("在吗"), "a1"), context(), kStart);
        phone.plan(today("5", said("", MessageKind::Merchant), "a2"), context(), kStart);
        turn = phone.plan(today("5", said("价格"), "a3"), context(), kStart.addSecs(10));
        QVERIFY(!turn.replying);
        QCOMPARE(turn.status, ReplyGuard::statusOf(ReplyGuard::Verdict::LeftToMerchant));
    }

    // Text in the reply box that Kelvarin did not put there: the merchant is on it. The buyer
    // is handed over once (nothing typed, the next buyer opened), in every mode, a forced
    // reply included; Kelvarin's own text left there by a send not seen is no draft.
    void merchantDraftHandsOver_data() {
        QTest::addColumn<bool>("stopOnInput");
        QTest::addColumn<int>("forceBelow");
        QTest::newRow("default") << false << 0;
        QTest::newRow("stop on input") << true << 0;
        QTest::newRow("stop on input, forced reply") << true << 300;
    }
    void merchantDraftHandsOver() {
        QFETCH(bool, stopOnInput);
        QFETCH(int, forceBelow);
        Settings s = settings;
        s.stopWhenReplyBoxFilled = stopOnInput;
        s.forceReplyBelowSeconds = forceBelow;
        TurnPlanner::Context c = context();
        c.settings = &s;
        TurnPlanner planner;
        BuyerMessage drafted = said("价格");
        drafted.replyBox = QStringLiteral("亲，我这就");
        const ChatReport report = today("1", drafted, "m1", {{"2", 0, 100, -1}});
        Turn turn = planner.plan(report, c, kStart);
        QVERIFY(!turn.replying);
        QCOMPARE(turn.handOvers.size(), 1);
        QCOMPARE(turn.handOvers.first().reason, kMerchantWriting);
        QCOMPARE(outcomes(turn.lines), QStringList{"handedOver/notSent"});
        QCOMPARE(turn.steps, openConversationSteps("2"));
        planner.finish(report, turn, -1, kStart);
        turn = planner.plan(report, c, kStart.addSecs(5));
        QVERIFY(!turn.replying);
        QVERIFY(turn.handOvers.isEmpty());

        // Our own reply still in the box after a send that was not seen: not the merchant's.
        TurnPlanner own;
        const ChatReport question = today("3", said("价格"), "q1");
        const Turn sent = own.plan(question, c, kStart);
        QVERIFY(sent.replying);
        own.finish(question, sent, sent.sentFrom, kStart);
        BuyerMessage stillOurs = said("怎么不说话");
        stillOurs.replyBox = QStringLiteral("十元一件");
        turn = own.plan(today("3", stillOurs, "q2"), c, kStart.addSecs(20));
        QVERIFY(turn.handOvers.isEmpty());
    }

    // A switch held back because the merchant is typing (stopped at the check before the
    // row's click) is no switch: the next one is not kept waiting by it.
    void heldBackSwitchDoesNotCount() {
        TurnPlanner planner;
        ChatReport r = today("a", said("", MessageKind::Merchant), "x");
        r.waitingRows = {{"a", 0, 150, -1, "好的"}, {"b", 0, 140, -1, "在吗"}};
        int tries = 0;
        for (int i = 0; i < 100; ++i) {
            const QDateTime now = kStart.addMSecs(i * 500);
            const Turn turn = planner.plan(r, context(), now);
            if (turn.nextUid.isEmpty())
                continue; // a break after a round, or the spacing of switches
            QVERIFY(turn.opensNext);
            ++tries;
            planner.finish(r, turn, int(turn.steps.size()) - 2, now);
        }
        // Counted, they would be a second apart: 50 at most.
        QVERIFY2(tries > 60, qPrintable(QString::number(tries)));
    }

    // A reply that cannot be carried out fails at once, is recorded as failed, and the next
    // buyer is opened.
    void impossibleReplyMovesOn() {
        TurnPlanner planner;
        const ChatReport report = today("1", said("实拍图"), "m1", {{"2", 0, 100, -1}});
        const Turn turn = planner.plan(report, context(), kStart);
        QVERIFY(turn.impossible);
        const TurnEnd end = planner.finish(report, turn, 0, kStart);
        QCOMPARE(outcomes(end.lines), (QStringList{"rule/failed", "handedOver/notSent"}));
        QCOMPARE(end.handOvers.size(), 1);
        QCOMPARE(end.followUp, openConversationSteps("2"));
    }

    // Conversations that give nothing to send (the merchant wrote last, a recalled message)
    // reported again and again, many times a second: never more than one switch a second nor
    // 60 a minute, and one that gave nothing is not opened again until its row changes.
    void noPingPong() {
        TurnPlanner planner;
        QString open = "a";
        QVector<QDateTime> switches;
        const QVector<WaitingRow> rows{{"a", 0, 150, -1, "好的"},
                                       {"b", 0, 140, -1, "收到"},
                                       {"c", 0, 130, -1, "对方撤回了一条消息"}};
        for (int ms = 0; ms < 120000; ms += 50) {
            ChatReport r = today(open, said("", MessageKind::Merchant), "x" + open);
            r.waitingRows = rows;
            const QDateTime now = kStart.addMSecs(ms);
            const Turn turn = planner.plan(r, context(), now);
            planner.finish(r, turn, -1, now);
            if (!turn.nextUid.isEmpty()) {
                switches << now;
                open = turn.nextUid;
            }
        }
        QVERIFY2(switches.size() <= 3, qPrintable(QString::number(switches.size())));
        // A row that changes may be opened again, but never sooner than a second later.
        TurnPlanner busy;
        QVector<QDateTime> moves;
        for (int ms = 0; ms < 60000; ms += 50) {
            ChatReport r = today(open, said("", MessageKind::Merchant), "y");
            r.waitingRows = {{"a", 0, 150, -1, QString::number(ms)},
                             {"b", 0, 140, -1, QString::number(ms)}};
            const Turn turn = busy.plan(r, context(), kStart.addMSecs(ms));
            if (!turn.nextUid.isEmpty()) {
                moves << kStart.addMSecs(ms);
                open = turn.nextUid;
            }
        }
        QVERIFY(!moves.isEmpty());
        QVERIFY(moves.size() <= TurnPlanner::kMaxSwitchesPerMinute);
        for (int i = 1; i < moves.size(); ++i)
            QVERIFY(moves[i - 1].msecsTo(moves[i]) >= TurnPlanner::kSwitchGapMs);
    }

    // Buyers waiting a minute with nothing delivered or handed over: stuck, unless paused;
    // a delivery clears it.
    void stallIsNoticed() {
        TurnPlanner planner;
        ChatReport waiting = today("1", said("", MessageKind::Merchant), "s1");
        waiting.waitingRows << WaitingRow{"2", 0, 100, -1, "在吗"};
        planner.guard().leaveToMerchant("2", kStart); // nobody the planner could turn to
        planner.plan(waiting, context(), kStart);
        QVERIFY(!planner.isStalled(kStart.addSecs(30)));
        planner.plan(waiting, context(), kStart.addSecs(30));
        QVERIFY(planner.isStalled(kStart.addSecs(61)));
        TurnPlanner paused;
        paused.plan(waiting, context(true), kStart);
        QVERIFY(!paused.isStalled(kStart.addSecs(120)));

        const ChatReport question = today("3", said("价格"), "q1", {{"2", 0, 100, -1}});
        const Turn turn = planner.plan(question, context(), kStart.addSecs(62));
        planner.finish(question, turn, -1, kStart.addSecs(63));
        QVERIFY(!planner.isStalled(kStart.addSecs(70)));
    }

    // Paused while a reply is under way: stopped before its send, nothing went out.
    void interruptedReplyIsNotSent() {
        TurnPlanner planner;
        const ChatReport report = today("1", said("价格"), "m1");
        const Turn turn = planner.plan(report, context(), kStart);
        const TurnEnd end = planner.finish(report, turn, 2, kStart, true);
        QCOMPARE(outcomes(end.lines), QStringList{"rule/notSent"});
        QVERIFY(end.handOvers.isEmpty());
        QVERIFY(end.followUp.isEmpty());
    }

    // Paused: read and recorded, nothing done; the merchant chose to answer, so even a buyer
    // close to the limit calls nobody.
    void pausedDoesNothingOnThePage() {
        TurnPlanner planner;
        WaitingRow urgent("2", 0, 20, -1);
        urgent.nickname = QStringLiteral("t***2");
        const ChatReport report = today("1", said("价格"), "m1", QVector<WaitingRow>{urgent});
        const Turn turn = planner.plan(report, context(true), kStart);
        QVERIFY(turn.steps.isEmpty());
        QVERIFY(turn.settled);
        QCOMPARE(outcomes(turn.lines), QStringList{"rule/notSent"});
        QVERIFY(turn.urgentBuyers.isEmpty());
        QVERIFY(planner.finish(report, turn, -1, kStart).lines.isEmpty());
    }

    // A buyer close to the limit whom nothing answers calls the merchant once per wait, named
    // as the chat list shows them: not again while the same countdown runs on (a page read
    // without the row included), again once a new wait starts; never while paused or away.
    void oneCallPerWait() {
        const Settings kept = settings;
        settings.stopWhenUnmatched = true;
        settings.forceReplyBelowSeconds = 0;
        const auto waiting = [](int secondsLeft, const QString& messageId) {
            ChatReport r = today("1", said("随便问问"), messageId);
            r.waitingRows[0].seconds = secondsLeft;
            return r;
        };
        // Named as the page shows the buyer.
        const QString called = "1/" + waiting(50, "m1").nickname();
        QVERIFY(!waiting(50, "m1").nickname().isEmpty());
        TurnPlanner planner;
        QDateTime at = kStart;
        const auto calls = [&](const ChatReport& report, const TurnPlanner::Context& c) {
            at = at.addSecs(5);
            const Turn turn = planner.plan(report, c, at);
            QStringList named;
            for (const UrgentBuyer& u : turn.urgentBuyers)
                named << u.buyer + "/" + u.nickname;
            return named;
        };
        QStringList named;
        for (int left : {90, 50, 45, 30, 20})
            named += calls(waiting(left, "m1"), context());
        QCOMPARE(named, QStringList{called});
        QVERIFY(calls(marker(PageMarker::NobodyWaiting), context()).isEmpty());
        QVERIFY(calls(waiting(10, "m1"), context()).isEmpty());
        // Answered, the buyer wrote again: the countdown runs from the top, a new wait.
        QVERIFY(calls(waiting(170, "m2"), context()).isEmpty());
        QCOMPARE(calls(waiting(40, "m2"), context()), QStringList{called});

        TurnPlanner::Context away = context();
        away.away = true;
        for (const TurnPlanner::Context& c : {context(true), away}) {
            TurnPlanner quiet;
            for (int left : {50, 20, 0})
                QVERIFY(quiet.plan(waiting(left, "m3"), c, kStart).urgentBuyers.isEmpty());
        }
        settings = kept;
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

    // The older page goes through the same answers as today's: hand-off words, the keyword
    // rule, the shop's knowledge, the AI when switched on, the default reply; the record says
    // which stage answered. A buyer handed over is left alone afterwards.
    void classicAnswersByStages_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("aiOn");
        QTest::addColumn<QString>("stage");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("handedOver");
        const QString handOffText = Settings::defaults().handOffText;
        QTest::newRow("knowledge") << "床单洗了会不会掉色呀" << false << "knowledge"
                                   << "活性印染，正常洗涤不掉色" << false;
        QTest::newRow("the rule stays first") << "价格多少" << false << "rule"
                                              << "十元一件" << false;
        QTest::newRow("a hand-off word")
            << "我要投诉你们" << false << "handoff" << handOffText << true;
        QTest::newRow("nothing known") << "天气如何" << false << "default"
                                       << "在的亲" << false;
        QTest::newRow("the AI, switched on") << "天气如何" << true << "ai"
                                             << "我们是工厂直营店" << false;
        QTest::newRow("the AI asks for a person")
            << "找个真人" << true << "handoff" << handOffText << true;
    }
    void classicAnswersByStages() {
        QFETCH(QString, words);
        QFETCH(bool, aiOn);
        QFETCH(QString, stage);
        QFETCH(QString, sent);
        QFETCH(bool, handedOver);
        QTemporaryDir dir;
        KnowledgeStore knowledge(dir.filePath("data.db"));
        QVERIFY(knowledge.open().ok());
        KnowledgeEntry entry;
        entry.questions = QStringList{"这个床单会不会掉色", "洗了会褪色吗"};
        entry.answer = QStringLiteral("活性印染，正常洗涤不掉色");
        QVERIFY(knowledge.addEntry(entry).ok());
        const Settings kept = settings;
        settings.aiEnabled = aiOn;
        settings.aiMode = 0;
        TurnPlanner::Context c = context();
        c.knowledge = &knowledge;

        TurnPlanner planner;
        const ChatReport report = classic(said(words));
        Turn turn = planner.plan(report, c, kStart);
        QCOMPARE(turn.asksAi, aiOn);
        if (aiOn) {
            QVERIFY(turn.steps.isEmpty()); // nothing on the page until the AI has answered
            AiResult answer;
            answer.answer =
                AiAnswer{QStringLiteral("我们是工厂直营店"), words.contains("真人"), 0.9};
            planner.keepAiAnswer(report, answer);
            // Read again, the page shows another buyer waiting too: still the same message.
            ChatReport reread = report;
            reread.message->waiting = 2;
            turn = planner.plan(reread, c, kStart.addSecs(2));
            QVERIFY(!turn.asksAi);
        }
        QVERIFY(turn.replying);
        QCOMPARE(turn.reply.text, sent);
        QCOMPARE(turn.steps, replySteps(turn.reply, ReplyContext{settings.pageDelayMs, aiOn ? 2 : 1,
                                                                 settings.transferAgent,
                                                                 pictures.path(), ClassicParts()}));
        const TurnEnd end = planner.finish(report, turn, -1, kStart.addSecs(3));
        QCOMPARE(end.lines.size(), 1);
        QCOMPARE(end.lines.first().stage, stage);
        QCOMPARE(end.lines.first().outcome, activity::kDelivered);
        QCOMPARE(end.handOvers.size(), handedOver ? 1 : 0);

        // The buyer writes again: a buyer handed over gets nothing for the takeover time.
        const ChatReport again = classic(said("人呢"));
        const Turn next = planner.plan(again, c, kStart.addSecs(10));
        QCOMPARE(next.replying || next.asksAi, !handedOver);
        if (handedOver) {
            QVERIFY(next.steps.isEmpty()); // nobody else waits: the conversation stays
            QCOMPARE(outcomes(next.lines), QStringList{"skipped/notSent"});
        }
        settings = kept;
    }

    // A message the merchant typed into the box meanwhile is never written over by an AI
    // suggestion; an empty box gets it, unsent, and the merchant is called.
    void classicSuggestionWaitsForTheMerchant() {
        const Settings kept = settings;
        settings.aiEnabled = true;
        settings.aiMode = 1;
        settings.stopWhenReplyBoxFilled = false;
        for (const QString& draft : {QString(), QStringLiteral("我来回")}) {
            TurnPlanner planner;
            BuyerMessage m = said("天气如何");
            m.replyBox = draft;
            const ChatReport report = classic(m);
            QVERIFY(planner.plan(report, context(), kStart).asksAi);
            AiResult answer;
            answer.answer = AiAnswer{QStringLiteral("我们是工厂直营店"), false, 0.9};
            planner.keepAiAnswer(report, answer);
            const Turn turn = planner.plan(report, context(), kStart.addSecs(2));
            QVERIFY(!turn.replying);
            if (draft.isEmpty()) {
                QVERIFY(turn.suggesting);
                QCOMPARE(turn.steps.size(), 1);
                QCOMPARE(turn.steps.first().kind, Kind::Require);
                QCOMPARE(turn.steps.first().text,
                         scripts::suggestInReplyBox("我们是工厂直营店", ClassicParts()));
                const TurnEnd end = planner.finish(report, turn, -1, kStart.addSecs(3));
                QCOMPARE(outcomes(end.lines), QStringList{"aiSuggested/notSent"});
                QCOMPARE(end.handOvers.size(), 1);
            } else {
                QVERIFY(turn.steps.isEmpty());
                QCOMPARE(turn.handOvers.size(), 1);
            }
            // Left to the merchant: the AI is not asked again about this buyer.
            QVERIFY(!planner.plan(report, context(), kStart.addSecs(5)).asksAi);
        }
        settings = kept;
    }
};

QTEST_GUILESS_MAIN(TurnPlannerTest)
#include "test_turn_planner.moc"
