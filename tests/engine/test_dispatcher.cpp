/*
 * Checks how one report from the chat page becomes a decision to reply, press the recommended
 * answer, move on or stay silent, and how reports in a row move the page's health from state to
 * state. Most tests write a report as short text, turn it into a ChatReport through reportFrom and
 * hand it to decideChatReport with the row's settings, a matcher over a small rule dictionary and
 * the default reply in force. Others start from the map a page script returns, to check how its
 * fields are read and stripped. Each test builds its own dictionary, matcher or health object, so
 * rows share no state and may run in any order.
 */
#include "chat_report.h"
#include "decision_log.h"
#include "dispatcher.h"
#include "page_health.h"
#include "reply_notation.h"
#include "report_text.h"
#include "rule_matcher.h"
#include "status_texts.h"

#include <QVariantMap>

#include <QTest>

using namespace kelvarin;
using Action = DispatchDecision::Action;
using test::reportFrom;

// The Action column and QFETCH carry the enum inside Qt's meta-type system. The macro has to stand
// outside every namespace, which is why it spells out the full name and not the alias above.
Q_DECLARE_METATYPE(kelvarin::DispatchDecision::Action)

namespace {

// Builds the text form of a message report, with defaults for what a row does not care about. The
// default countdown of 118 seconds lies below the 150 most rows use as threshold, so a row that
// needs a stop mode to hold must pass a higher countdown or a lower threshold.
QString report(const QString& text, const QString& box = QString(), const QString& waiting = "1",
               const QString& f8 = "0", const QString& countdown = "118秒后超时") {
    // Position carries the meaning here: counted from 0, the buyer's text is field 2, the reply
    // box 4, the waiting count 5, the recommended-reply flag 7 and the countdown 8. All nine must
    // be there, since a text of eight fields is expected to count as no report.
    return QStringList{"[有信]", "buyer-item", text, "买家", box, waiting, "1", f8, countdown}.join(
        "<br>");
}

// A reply in the form tokenOf writes: three parts joined by ###, with the text to send last. It
// has to stay equal to the reply of the rule that decisions() inserts.
const QString kMatched = QStringLiteral("无###无###十元一件");

// Settings switches for a row, as letters: S sound, F f8, I stop-on-input, U stop-on-unmatched.
Settings settingsFor(const QString& flags, int timeOut) {
    // Starting from the defaults fills the settings no row cares about. The four switches are then
    // set either way, so a missing letter means off even if the default is on.
    Settings s = Settings::defaults();
    s.playSound = flags.contains('S');
    s.preferRecommendedReply = flags.contains('F');
    s.stopWhenReplyBoxFilled = flags.contains('I');
    s.stopWhenUnmatched = flags.contains('U');
    // The limit is strict: with 150, a countdown of 149 forces a reply and 150 does not. With 0
    // nothing is forced, as a countdown of 0 is not below 0.
    s.forceReplyBelowSeconds = timeOut;
    // Fixed texts keep the expected tokens in the rows independent of the wording of the defaults.
    s.pictureReply = QStringLiteral("看不清图片");
    s.unknownReply = QStringLiteral("没收到");
    return s;
}

} // namespace

class DispatcherTest : public QObject {
    Q_OBJECT
private slots:
    // Each row gives switches, threshold and report, then the expected action, reply token, status
    // caption and chime. The token counts only for Action::Reply; for other actions the test
    // expects an empty reply whatever the row says.
    void decisions_data() {
        QTest::addColumn<QString>("flags");
        QTest::addColumn<int>("timeOut");
        QTest::addColumn<QString>("report");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("chime");

        // Must match the default reply that decisions() passes to decideChatReport. An empty
        // string in the status column means that no status is shown.
        const QString def = QStringLiteral("无###无###默认");
        const QString none;
        QTest::newRow("nobody waiting") << "S" << 150 << "[无人]" << Action::None << none
                                        << status::kNobodyWaiting.caption() << false;
        QTest::newRow("offline") << "S" << 150 << "[掉线]" << Action::None << none
                                 << status::kOffline.caption() << false;
        // The page's health markers send nothing; their statuses follow the page's health.
        for (const char* marker : {"[过期]", "[未登录]", "[别处登录]", "[页面异常]"})
            QTest::newRow(marker) << "S" << 150 << marker << Action::None << none << none << false;
        // The sound switch is on here and in the next row, and both move to the next conversation;
        // only the merchant's own message may chime.
        QTest::newRow("no messages: next, no chime")
            << "S" << 150 << "[无信]" << Action::NextConversation << none << none << false;
        QTest::newRow("merchant's own message: next, with chime")
            << "S" << 150 << report("[客服]") << Action::NextConversation << none << none << true;
        // The same merchant marker would lead to the next conversation. The flag in field 7
        // together with the F switch is looked at first, so the recommended reply is pressed.
        QTest::newRow("f8 beats the merchant marker")
            << "F" << 150 << report("[客服]", "", "1", "1") << Action::PressRecommended << none
            << none << false;
        // The page offers a recommended reply, but without F the flag has no effect and the rule
        // for 价格 answers.
        QTest::newRow("f8 ignored when off") << "" << 150 << report("价格", "", "1", "1")
                                             << Action::Reply << kMatched << none << false;
        for (const char* card : {"[左卡]", "[表情]", "[中卡]", "[系统]"})
            QTest::newRow(card) << "" << 150 << report(card) << Action::Reply
                                << "无###无###看不清图片" << none << false;
        // settingsFor does not set this answer, so a change to its wording elsewhere shows up
        // here.
        QTest::newRow("address change") << "" << 150 << report("[修址]") << Action::Reply
                                        << "无###无###好的亲" << none << false;
        QTest::newRow("unreadable") << "" << 150 << report("[未知]") << Action::Reply
                                    << "无###无###没收到" << none << false;
        QTest::newRow("matched") << "" << 150 << report("价格") << Action::Reply << kMatched << none
                                 << false;
        QTest::newRow("unmatched: default in force")
            << "" << 150 << report("随便问问") << Action::Reply << def << none << false;
        // Empty text is still a message: it matches no rule and gets the default, unlike a report
        // without a message, which moves on.
        QTest::newRow("empty buyer text goes to matching")
            << "" << 150 << report("") << Action::Reply << def << none << false;
        QTest::newRow("stop-unmatched, countdown 150 = threshold: silent")
            << "U" << 150 << report("随便", "", "1", "0", "150秒后超时") << Action::None << none
            << status::kStopUnmatched.caption() << false;
        // The caption stays although the reply goes out: forcing overrides the silence of the
        // mode, not its status.
        QTest::newRow("stop-unmatched, 149: forced default")
            << "U" << 150 << report("随便", "", "1", "0", "149秒后超时") << Action::Reply << def
            << status::kStopUnmatched.caption() << false;
        // With 118 seconds left a reply would be forced anyway, so the empty status is what shows
        // that the mode never stepped in for a matched text.
        QTest::newRow("stop-unmatched does not stop a match")
            << "U" << 150 << report("价格") << Action::Reply << kMatched << none << false;
        // Both modes apply to this row, and the caption tells which one decided. The threshold of
        // 0 keeps the 118-second countdown from forcing a reply.
        QTest::newRow("both modes, unmatched, box typed: unmatched wins")
            << "UI" << 0 << report("随便", "打字中") << Action::None << none
            << status::kStopUnmatched.caption() << false;
        QTest::newRow("stop-input, box differs, countdown high: silent")
            << "I" << 150 << report("价格", "打字中", "1", "0", "200秒后超时") << Action::None
            << none << status::kStopInput.caption() << false;
        // 200 seconds is far from forcing, yet the reply goes: a box that already holds exactly
        // the rule's answer is not taken for the merchant's own draft. The mode's caption is shown
        // all the same.
        QTest::newRow("stop-input, box holds the rule's reply: sent")
            << "I" << 150 << report("价格", "十元一件", "1", "0", "200秒后超时") << Action::Reply
            << kMatched << status::kStopInput.caption() << false;
        QTest::newRow("stop-input, forced: match")
            << "I" << 150 << report("价格", "打字中", "1", "0", "20秒后超时") << Action::Reply
            << kMatched << status::kStopInput.caption() << false;
        // Forcing does not need a match. The typed draft would hold the reply back, but 0 is below
        // 150, so the default is sent.
        QTest::newRow("stop-input, forced, unmatched: default")
            << "I" << 150 << report("随便", "打字中", "1", "0", "0秒后超时") << Action::Reply << def
            << status::kStopInput.caption() << false;
        QTest::newRow("stop-input, time-out 0: never forced")
            << "I" << 0 << report("价格", "打字中", "1", "0", "0秒后超时") << Action::None << none
            << status::kStopInput.caption() << false;
        QTest::newRow("input off: box ignored")
            << "" << 150 << report("价格", "打字中") << Action::Reply << kMatched << none << false;
        QTest::newRow("short alert is no report")
            << "S" << 150 << "页面自己的提示" << Action::None << none << none << false;
        // Field 2 holds 价格, which the rule would match, so a reply here would mean that an
        // incomplete report had been accepted.
        QTest::newRow("eight fields is no report")
            << "" << 150 << "a<br>b<br>价格<br>d<br>e<br>2<br>g<br>0" << Action::None << none
            << none << false;
    }
    // QFETCH declares a local named report that hides the helper function in this body; the row
    // has already built its text.
    void decisions() {
        QFETCH(QString, flags);
        QFETCH(int, timeOut);
        QFETCH(QString, report);
        QFETCH(Action, action);
        QFETCH(QString, token);
        QFETCH(QString, status);
        QFETCH(bool, chime);
        RuleDictionary dict;
        // One rule that matches any text containing 价格. The last two arguments are its priority
        // and its id, as decisionBasis() confirms with 3 and 7.
        dict.insertOrReplace("价格", RuleFields{"包含", "十元一件", "", "", ""}, 1, 1);
        RuleMatcher matcher(dict);
        const DispatchDecision d = decideChatReport(reportFrom(report), settingsFor(flags, timeOut),
                                                    matcher, QStringLiteral("默认"));
        QCOMPARE(d.action, action);
        // A decision that sends nothing must not carry a leftover reply, so its token has to be
        // the bare form with an empty third part.
        QCOMPARE(test::tokenOf(d.reply),
                 d.action == Action::Reply ? token : QStringLiteral("无###无###"));
        QCOMPARE(d.status.caption(), status);
        QCOMPARE(d.chime, chime);
    }

    // Why each decision was taken, as the activity record keeps it: which rule, or which reply
    // or stop mode instead, and whether a stop mode was overridden by the buyer's timer.
    void decisionBasis_data() {
        // A rule id of 0 stands for no rule attached. Forced means that a stop mode was
        // overridden, not merely that time is short: the first row has 118 seconds left under a
        // threshold of 150 and still expects false.
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("code");
        QTest::addColumn<qint64>("ruleId");
        QTest::addColumn<bool>("forced");
        QTest::newRow("rule") << "" << report("价格") << "rule" << qint64(7) << false;
        QTest::newRow("default") << "" << report("随便") << "default" << qint64(0) << false;
        QTest::newRow("card") << "" << report("[左卡]") << "picture" << qint64(0) << false;
        QTest::newRow("address") << "" << report("[修址]") << "address" << qint64(0) << false;
        QTest::newRow("unknown") << "" << report("[未知]") << "unknown" << qint64(0) << false;
        QTest::newRow("recommended")
            << "F" << report("价格", "", "1", "1") << "recommended" << qint64(0) << false;
        // Both this row and the marker below expect an empty code, which is how a decision says
        // that the activity record gets no entry.
        QTest::newRow("merchant's row: nothing to record")
            << "" << report("[客服]") << "" << qint64(0) << false;
        QTest::newRow("marker: nothing to record") << ""
                                                   << "[无人]"
                                                   << "" << qint64(0) << false;
        QTest::newRow("stop-unmatched") << "U" << report("随便", "", "1", "0", "200秒后超时")
                                        << "stopUnmatched" << qint64(0) << false;
        // Once forced, the basis names the reply that was sent and no longer the stop mode; only
        // the forced flag shows that the mode had applied.
        QTest::newRow("stop-unmatched, forced: the default goes")
            << "U" << report("随便", "", "1", "0", "9秒后超时") << "default" << qint64(0) << true;
        // Nothing is sent, but the matched rule stays attached, so the record can show what the
        // draft held back.
        QTest::newRow("stop-input keeps the rule it would have sent")
            << "I" << report("价格", "打字中", "1", "0", "200秒后超时") << "stopInput" << qint64(7)
            << false;
        QTest::newRow("stop-input, forced")
            << "I" << report("价格", "打字中", "1", "0", "9秒后超时") << "rule" << qint64(7)
            << true;
    }
    void decisionBasis() {
        QFETCH(QString, flags);
        QFETCH(QString, report);
        QFETCH(QString, code);
        QFETCH(qint64, ruleId);
        QFETCH(bool, forced);
        RuleDictionary dict;
        // Priority and id differ on purpose: with equal values, swapping the two arguments would
        // go unnoticed.
        dict.insertOrReplace("价格", RuleFields{"包含", "十元一件", "", "", ""}, 3, 7);
        RuleMatcher matcher(dict);
        const DispatchDecision d =
            decideChatReport(reportFrom(report), settingsFor(flags, 150), matcher, "默认");
        QCOMPARE(decisionCode(d.basis), code);
        QCOMPARE(d.rule ? d.rule->id : 0, ruleId);
        if (d.rule) {
            QCOMPARE(d.rule->keywords, QStringLiteral("价格"));
            QCOMPARE(d.rule->priority, 3);
        }
        QCOMPARE(d.forced, forced);
    }

    // The dictionary is empty, so no text can match and the last argument of decideChatReport
    // comes back unchanged as the reply.
    void awayReplyIsWhateverIsInForce() {
        RuleDictionary dict;
        RuleMatcher matcher(dict);
        const DispatchDecision d = decideChatReport(reportFrom(report("x")), settingsFor("", 150),
                                                    matcher, QStringLiteral("亲，我临时开"));
        QCOMPARE(test::tokenOf(d.reply), QStringLiteral("无###无###亲，我临时开"));
    }

    void waitingCountAndNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("whole") << "2" << 2;
        // Fractions are cut toward zero: 3.5 gives 3, and -0.5 gives 0 where rounding down would
        // give -1.
        QTest::newRow("half") << "3.5" << 3;
        QTest::newRow("negative half") << "-0.5" << 0;
        QTest::newRow("not a number") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
        // A value beyond the int range is held at the largest int instead of wrapping around.
        QTest::newRow("huge") << "99999999999" << 2147483647;
    }
    void waitingCountAndNumbers() {
        QFETCH(QString, text);
        QFETCH(int, value);
        // The conversion is checked by itself first and then through a whole report, so a failure
        // shows whether the number or the field reading is wrong.
        QCOMPARE(reportInteger(text.toDouble()), value);
        RuleDictionary dict;
        RuleMatcher matcher(dict);
        const DispatchDecision d =
            decideChatReport(reportFrom(report("x", "", text)), settingsFor("", 150), matcher, "d");
        // Must come before the next line, because reading an empty optional is undefined. Even abc
        // has to yield a count, namely 0.
        QVERIFY(d.waitingCount.has_value());
        QCOMPARE(*d.waitingCount, value);
    }

    // Whatever a buyer types stays in its own field: a nickname or message holding "<br>"
    // cannot shift the reply box text or the waiting count, and a field that is no text
    // reads as empty.
    void buyerTextCannotShiftFields() {
        // Both the message and the nickname hold breaks. Joined by <br> as the report helper does,
        // the break in the message would put 在吗 in the nickname's place and 昵称 in the reply box's.
        const QVariantMap result{{"message", QVariantMap{{"kind", "text"},
                                                         {"rowClass", "buyer-item"},
                                                         {"text", "价格<br>在吗"},
                                                         {"nickname", "昵称<br><br>x<br>9"},
                                                         {"replyBox", ""},
                                                         {"waiting", 1},
                                                         {"countdownSeconds", 100}}},
                                 {"shape", "today"},
                                 {"uid", "1001"}};
        const ChatReport report = ChatReport::fromScriptResult(result);
        QCOMPARE(report.messageText(), QStringLiteral("价格<br>在吗"));
        QCOMPARE(report.nickname(), QStringLiteral("昵称<br><br>x<br>9"));
        QVERIFY(report.replyBoxText().isEmpty());
        QCOMPARE(report.waitingCount(), 1);
        QCOMPARE(report.uid, QStringLiteral("1001"));

        // With the stop-on-input mode on, a nickname that once moved text into the reply
        // box field must not stop (or force) anything.
        RuleDictionary dict;
        dict.insertOrReplace("价格", RuleFields{"包含", "十元", "", "", ""}, 1, 1);
        RuleMatcher matcher(dict);
        // With 100 seconds left, a filled box would not silence the reply but force it, and the
        // stop-input caption would appear. The empty status below is therefore the proof that the
        // box was read as empty.
        const DispatchDecision d =
            decideChatReport(report, settingsFor("I", 150), matcher, QStringLiteral("默认"));
        QCOMPARE(d.action, Action::Reply);
        QCOMPARE(test::tokenOf(d.reply), QStringLiteral("无###无###十元"));
        QVERIFY(d.status.isEmpty());

        // Malformed results are no report at all.
        for (const QVariant& junk :
             {QVariant(), QVariant(QStringLiteral("[有信]<br>a")), QVariant(QVariantMap{}),
              QVariant(QVariantMap{{"fields", QVariantList{"a", "b"}}}),
              QVariant(QVariantMap{{"marker", "[无人]"}}),
              QVariant(QVariantMap{{"message", QVariantMap{{"kind", "[客服]"}}}})})
            QVERIFY(ChatReport::fromScriptResult(junk).isEmpty());
        // The kind is valid, so this is still a message; only the two fields holding numbers are
        // read as empty.
        const ChatReport numbers = ChatReport::fromScriptResult(
            QVariantMap{{"message", QVariantMap{{"kind", "text"}, {"text", 1}, {"nickname", 2}}}});
        QCOMPARE(numbers.messageText(), QString());
        QCOMPARE(numbers.nickname(), QString());
        // A buyer who writes a marker's word is a buyer's text, not that marker.
        const ChatReport typed = ChatReport::fromScriptResult(
            QVariantMap{{"message", QVariantMap{{"kind", "text"}, {"text", "[客服]"}}}});
        // The kind comes from its own field and not from the words. The matcher still holds the 价格
        // rule, which these words do not match, so the default reply is the expected basis.
        QCOMPARE(typed.message->kind, MessageKind::Text);
        QCOMPARE(
            decideChatReport(typed, settingsFor("", 150), matcher, QStringLiteral("默认")).basis,
            DispatchDecision::Basis::DefaultReply);
    }

    // The buyer's own words are stripped of punctuation when the probe says so, and only
    // then: markers and texts the page shows unchanged (a chat preview) keep theirs.
    void buyerWordsAreStrippedWhenMarked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("strip");
        QTest::addColumn<QString>("expected");
        // The leading space belongs to the set. The apostrophe and the ASCII full stop are left
        // out of it, and the rows below rely on both staying in the text.
        const QString all = QStringLiteral(" !\"#$%&()*+,-/:;<=>?@[\\]^_`{|}~、。！，？");
        QTest::newRow("whole set goes") << all << true << QString();
        QTest::newRow("full-width question marks") << "发货了吗？？" << true << "发货了吗";
        QTest::newRow("comma and space go, full stop stays")
            << "好的, 谢谢." << true << "好的谢谢.";
        // Characters that look close to the set but are not in it: tab, ideographic space, line
        // break, and the full-width semicolon and colon.
        QTest::newRow("everything else stays")
            << "亲在'吗.\t\u3000好\n的；：" << true << "亲在'吗.\t\u3000好\n的；：";
        QTest::newRow("unmarked text unchanged") << "[表情], 好的！" << false << "[表情], 好的！";
        // With the strip flag set, the square brackets would be removed and the marker would lose
        // its form.
        QTest::newRow("a marker is not a buyer's words") << "[未知]" << false << "[未知]";
    }
    void buyerWordsAreStrippedWhenMarked() {
        QFETCH(QString, text);
        QFETCH(bool, strip);
        QFETCH(QString, expected);
        const QVariantMap result{{"message", QVariantMap{{"kind", "text"},
                                                         {"rowClass", "buyer-item"},
                                                         {"text", text},
                                                         {"strip", strip},
                                                         {"nickname", "昵称, 你好"},
                                                         {"replyBox", "草稿, 好"},
                                                         {"waiting", 1},
                                                         {"countdownSeconds", 100}}}};
        const ChatReport report = ChatReport::fromScriptResult(result);
        QCOMPARE(report.messageText(), expected);
        QCOMPARE(stripBuyerText(text), strip ? expected : stripBuyerText(expected));
        // Only the buyer's words: the nickname and the merchant's draft stay as they are.
        QCOMPARE(report.nickname(), QStringLiteral("昵称, 你好"));
        QCOMPARE(report.replyBoxText(), QStringLiteral("草稿, 好"));
        // A marker report is never stripped.
        const ChatReport marker =
            ChatReport::fromScriptResult(QVariantMap{{"marker", "nobodyWaiting"}, {"strip", true}});
        // Script results name the marker nobodyWaiting; the bracketed form [无人] in the same place
        // is refused as junk in the test above.
        QCOMPARE(marker.marker, PageMarker::NobodyWaiting);
    }

    // The page's health: entered at once on a notice or the login page, after two reports
    // in a row on a page that lost its roles; left on the first usable report.
    void pageHealthEntersAndLeaves_data() {
        QTest::addColumn<QStringList>("markers");
        // Holds the state expected after each report, so it needs one entry per marker. The states
        // are kept as int, which spares a meta-type declaration for the enum.
        QTest::addColumn<QList<int>>("states"); // after each report
        using S = PageHealth::State;
        const int ok = int(S::Healthy), out = int(S::LoggedOut),
                  elsewhere = int(S::TakenOverElsewhere), changed = int(S::PageChanged),
                  covered = int(S::Covered);
        QTest::newRow("taken over, then back")
            << QStringList{"[有信]", "[别处登录]", "[别处登录]", "[无人]"}
            << QList<int>{ok, elsewhere, elsewhere, ok};
        // Both markers lead to the same state. A page without messages counts as usable, so it
        // ends the logged-out state.
        QTest::newRow("expired and login page")
            << QStringList{"[过期]", "[未登录]", "[无信]"} << QList<int>{out, out, ok};
        // The usable report in between starts the count afresh, so two odd probes that are not
        // neighbours never reach the needed two in a row.
        QTest::newRow("one odd probe is no change")
            << QStringList{"[页面异常]", "[有信]", "[页面异常]"} << QList<int>{ok, ok, ok};
        QTest::newRow("two in a row are")
            << QStringList{"[页面异常]", "[页面异常]", "[页面异常]", "[有信]"}
            << QList<int>{ok, changed, changed, ok};
        // A single empty report is no evidence that the page recovered, so the earlier state
        // stays.
        QTest::newRow("nothing reported changes nothing")
            << QStringList{"[别处登录]", ""} << QList<int>{elsewhere, elsewhere};
        // A probe that throws or reports nothing has not read the page: never "nobody waits".
        QTest::newRow("nothing reported twice is a changed page")
            << QStringList{"", "", "[有信]"} << QList<int>{ok, changed, ok};
        QTest::newRow("a dialog over the page, twice")
            << QStringList{"[弹窗]", "[弹窗]", "[有信]"} << QList<int>{ok, covered, ok};
        // An empty report and an odd page add to the same count: one of each makes two, and the
        // page is taken as changed.
        QTest::newRow("nothing, then an odd page")
            << QStringList{"", "[页面异常]"} << QList<int>{ok, changed};
    }
    void pageHealthEntersAndLeaves() {
        QFETCH(QStringList, markers);
        QFETCH(QList<int>, states);
        // A new object for each row, since the count of odd reports lives on between updates.
        PageHealth health;

        int previous = int(PageHealth::State::Healthy);
        for (int i = 0; i < markers.size(); ++i) {
            // The message marker alone would lack the other eight fields, so it is replaced by a
            // full report; the other markers go in as they are.
            const QString text = markers[i] == "[有信]" ? report("x") : markers[i];
            const PageHealth::Change change = health.update(reportFrom(text));
            QCOMPARE(int(health.state()), states[i]);
            // The flag marks a transition, not a state. For healthy, taken over, taken over,
            // healthy it must read false, true, false, true.
            QCOMPARE(change.changed, states[i] != previous);

            previous = states[i];
        }
        QVERIFY(PageHealth::statusOf(PageHealth::State::Healthy).isEmpty());
        QVERIFY(!PageHealth::statusOf(PageHealth::State::PageChanged).isEmpty());
    }

    // A marker report has to leave the count without a value, which differs from 0: unreadable
    // text in a message report does give 0.
    void specialReportsKeepWaitingCount() {
        RuleDictionary dict;
        RuleMatcher matcher(dict);
        QVERIFY(!decideChatReport(reportFrom("[无人]"), settingsFor("", 150), matcher, "d")
                     .waitingCount);
    }
};

// Runs without a window system, as only core types are used. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_GUILESS_MAIN(DispatcherTest)
#include "test_dispatcher.moc"
