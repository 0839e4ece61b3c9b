// The rule tester's decision: for a typed sentence it must say what the dispatcher says
// when that sentence arrives from the chat page, and show what the reply sends.

#include "chat_report.h"
#include "dispatcher.h"
#include "index_wait.h"
#include "matcher_cases.h"
#include "reply_preview.h"
#include "reply.h"
#include "reply_notation.h"
#include "rule_matcher.h"
#include "rule_store.h"
#include "settings.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

using Basis = DispatchDecision::Basis;
using Kind = ReplyOutput::Kind;

// Without a "#" this is one single alternative. With several, the page path and the tester could
// draw different ones, and comparing their replies would fail by chance.
const QString kDefault = QStringLiteral("亲，在的");

// The buyer's message as the probe returns it from the page: the buyer's own words, marked
// to be stripped, and a countdown just started.
ChatReport reportFromPage(const QString& words) {
    // The report is built by the same parser that takes the probe's result, so the strip flag has
    // its effect and messageText() gives the stripped words that the tester has to reproduce.
    return ChatReport::fromScriptResult(
        QVariantMap{{"message", QVariantMap{{"kind", "text"},
                                            {"rowClass", "buyer-item"},
                                            {"text", words},
                                            {"strip", true},
                                            {"nickname", "买家"},
                                            {"replyBox", ""},
                                            {"waiting", 1},
                                            {"countdownSeconds", 170}}},
                    {"shape", "today"},
                    {"uid", "1001"}});
}

// The limit of 120 seconds lies under the 170 seconds of countdown in reportFromPage, so the
// page's message is not one whose time is running out. A countdown under the limit would bring in
// a condition that a sentence typed into the tester does not have.
Settings settingsWith(bool stopWhenUnmatched) {
    Settings s = Settings::defaults();
    s.stopWhenUnmatched = stopWhenUnmatched;
    s.forceReplyBelowSeconds = 120;
    return s;
}

// The fields come in the order match type, reply, picture, emoji, action, and are turned into
// their stored form before they go in under the keyword.
void addRule(RuleDictionary& dictionary, const QString& key, const RuleFields& fields,
             qint32 sort = 5, qint64 id = 1) {
    dictionary.insertOrReplace(key, fieldsAsStored(fields), sort, id);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<kelvarin::test::CaseRule>)

class ReplyPreviewTest : public QObject {
    Q_OBJECT
private slots:
    // Every edge case of the matcher, in both modes for unmatched messages, and sentences
    // whose punctuation the page's stripping removes.
    void agreesWithThePagePath_data() {
        QTest::addColumn<std::vector<CaseRule>>("rules");
        QTest::addColumn<QString>("message");
        QTest::addColumn<qint64>("winner"); // -1: not known beforehand (stripping changes it)
        QTest::addColumn<bool>("stopWhenUnmatched");
        // The suffix keeps the row names apart, since each case is entered twice, once for each
        // way of handling unmatched messages.
        for (const bool stop : {false, true}) {
            for (const MatcherCase& c : matcherEdgeCases())
                QTest::addRow("%s%s", c.name, stop ? " stop" : "")
                    << c.rules << c.message << c.winner << stop;
            const QString E = kTypeExact;
            const QString C = QStringLiteral("包含");
            // Stripping turns "你好？！" into "你好", which the exact keyword equals. The raw sentence
            // would not match, so a tester that skipped the stripping would disagree with the page
            // here.
            QTest::addRow("exact after stripping%s", stop ? " stop" : "")
                << std::vector<CaseRule>{{"你好", E, 5, 1}} << "你好？！" << qint64(-1) << stop;
            QTest::addRow("only punctuation reaches the empty keyword%s", stop ? " stop" : "")
                << std::vector<CaseRule>{{"", E, 5, 1}} << "？？, !" << qint64(-1) << stop;
            // The keyword still has its "?" while the message loses it, so "包邮吗" is searched for
            // "包邮吗?". The row asks only that both paths come to the same answer.
            QTest::addRow("keyword with a stripped character%s", stop ? " stop" : "")
                << std::vector<CaseRule>{{"包邮吗?", C, 5, 1}} << "包邮吗?" << qint64(-1) << stop;
            // Removing the comma and the space leaves "hiok", so a keyword that is not in the
            // typed sentence is found in the stripped one.
            QTest::addRow("stripping joins a keyword%s", stop ? " stop" : "")
                << std::vector<CaseRule>{{"hiok", C, 5, 1}} << "hi, ok" << qint64(-1) << stop;
        }
    }
    void agreesWithThePagePath() {
        QFETCH(std::vector<CaseRule>, rules);
        QFETCH(QString, message);
        QFETCH(qint64, winner);
        QFETCH(bool, stopWhenUnmatched);
        RuleDictionary dictionary;
        for (const CaseRule& r : rules)
            addCaseRule(dictionary, r);
        const Settings settings = settingsWith(stopWhenUnmatched);

        RuleMatcher pageMatcher(dictionary);
        const DispatchDecision page =
            decideChatReport(reportFromPage(message), settings, pageMatcher, kDefault);
        // A second matcher over the same dictionary keeps the two paths apart: nothing the first
        // lookup may leave behind in a matcher can reach the second.
        RuleMatcher testerMatcher(dictionary);
        const ReplyPreview preview = previewReply(message, settings, testerMatcher, kDefault);
        const DispatchDecision& tester = preview.decision;

        QCOMPARE(preview.heard, reportFromPage(message).messageText());
        QCOMPARE(int(tester.action), int(page.action));
        QCOMPARE(int(tester.basis), int(page.basis));
        QCOMPARE(tester.reply, page.reply);
        QCOMPARE(tester.status, page.status);
        QCOMPARE(tester.forced, page.forced);
        QCOMPARE(tester.rule.has_value(), page.rule.has_value());
        // The matched rule is compared by its parts as well as by id, once both sides are known to
        // have one. Reading tester.rule is sound only after the has_value comparison above.
        if (page.rule) {
            QCOMPARE(tester.rule->id, page.rule->id);
            QCOMPARE(tester.rule->keywords, page.rule->keywords);
            QCOMPARE(tester.rule->priority, page.rule->priority);
            QCOMPARE(tester.rule->reply, page.rule->reply);
        }
        // Where stripping leaves the message alone, the table's answer holds as well.
        if (winner >= 0 && message == stripBuyerText(message))
            QCOMPARE(tester.rule ? tester.rule->id : 0, winner);
        if (!tester.rule && stopWhenUnmatched) {
            QCOMPARE(int(tester.basis), int(Basis::StopUnmatched));
            QCOMPARE(int(preview.output.kind), int(Kind::Nothing));
        }
    }

    // What the reply sends, read from the decision's token as the reply actions read it.
    void showsWhatGoesOut_data() {
        QTest::addColumn<QStringList>("fields"); // reply, picture, emoji, action
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("picture");
        QTest::addColumn<QString>("emoji");
        const QString mark = kActionMark;
        const QString transfer = kActionTransfer;
        QTest::newRow("text with line breaks")
            << QStringList{"第一行\\n第二行", "", "", ""} << int(Kind::Text) << QString()
            << QStringList{"第一行\n第二行"} << ""
            << "";
        // One reply sends one kind of content. With both a picture and a text filled in, the
        // picture goes out and the list of texts stays empty; an emoji in turn comes before both.
        QTest::newRow("picture before text")
            << QStringList{"文字", "a.jpg", "", ""} << int(Kind::Picture) << QString()
            << QStringList{} << "a.jpg"
            << "";
        QTest::newRow("emoji before all") << QStringList{"文字", "a.jpg", "15", ""}
                                          << int(Kind::Emoji) << QString() << QStringList{} << ""
                                          << "15";
        // With the mark action the picture is not sent: its name is absent from the output, and a
        // smile is typed in place of the missing text.
        QTest::newRow("mark with only a picture smiles")
            << QStringList{"", "a.jpg", "", mark} << int(Kind::Text) << mark
            << QStringList{"[微笑]"} << ""
            << "";
        // An action also overrides the emoji: field 2 holds "3", yet the output has the text and
        // no emoji index.
        QTest::newRow("transfer types its text")
            << QStringList{"稍等\\n转人工", "", "3", transfer} << int(Kind::Text) << transfer
            << QStringList{"稍等\n转人工"} << ""
            << "";
        // A reply ending in "#" shifts a "#" into the action, which nothing carries out.
        QTest::newRow("action nobody knows")
            << QStringList{"abc#", "", "", ""} << int(Kind::Nothing) << QString() << QStringList{}
            << ""
            << "";
    }
    void showsWhatGoesOut() {
        QFETCH(QStringList, fields);
        QFETCH(int, kind);
        QFETCH(QString, action);
        QFETCH(QStringList, texts);
        QFETCH(QString, picture);
        QFETCH(QString, emoji);
        RuleDictionary dictionary;
        // The four columns follow the match type in the order reply, picture, emoji, action. The
        // keyword 价格 is contained in each row's message, so the basis is a rule throughout and
        // only the output differs.
        addRule(dictionary, "价格", {"包含", fields[0], fields[1], fields[2], fields[3]});
        RuleMatcher matcher(dictionary);
        const ReplyPreview preview =
            previewReply("价格多少？", settingsWith(false), matcher, kDefault);
        QCOMPARE(int(preview.decision.basis), int(Basis::Rule));
        QCOMPARE(preview.heard, QStringLiteral("价格多少"));
        QCOMPARE(int(preview.output.kind), kind);
        QCOMPARE(preview.output.action, action);
        QCOMPARE(preview.output.texts, texts);
        QCOMPARE(preview.output.pictureFile, picture);
        QCOMPARE(preview.output.emojiIndex, emoji);
    }

    void defaultReplyShowsEveryAlternative() {
        RuleDictionary dictionary;
        RuleMatcher matcher(dictionary);
        // The "#" splits the default reply into alternatives: 在的, 稍等 with 马上来 on a second line,
        // and an empty one after the closing "#". The preview lists all three in order, while the
        // decision holds just the one it drew.
        const ReplyPreview preview =
            previewReply("随便问问", settingsWith(false), matcher, "在的#稍等\\n马上来#");
        QCOMPARE(int(preview.decision.basis), int(Basis::DefaultReply));
        QCOMPARE(int(preview.output.kind), int(Kind::Text));
        QCOMPARE(preview.output.texts, (QStringList{"在的", "稍等\n马上来", ""}));
        // The decision itself drew one of them.
        QVERIFY(preview.output.texts.contains(
            withLineBreaks(preview.decision.reply.text)));
    }

    // The editor's unsaved rule answers as it will once saved: checked against the store's
    // own dictionary after the real save.
    void unsavedRuleAnswersAsTheSavedOne_data() {
        QTest::addColumn<bool>("change");
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<int>("priority");
        QTest::addColumn<QString>("message");
        // The row names say who is meant to win. The test itself takes the real save as the
        // measure and compares the preview with what the saved dictionary answers.
        QTest::newRow("new, same priority: the stored rule first")
            << false << "发货" << 50 << "什么时候发货";
        QTest::newRow("new, higher priority wins") << false << "发货" << 60 << "什么时候发货";
        QTest::newRow("new, a keyword no rule has") << false << "包邮" << 1 << "包邮吗";
        // Here the edited rule no longer fits the message, but the second stored rule, 时候, still
        // does. An old entry left behind in the preview would answer in its place and show up as a
        // difference.
        QTest::newRow("changed keyword: the old one is gone")
            << true << "退款" << 50 << "什么时候发货";
        QTest::newRow("changed keyword answers") << true << "退款" << 50 << "怎么退款";
        QTest::newRow("changed priority") << true << "发货" << 1 << "什么时候发货";
    }
    void unsavedRuleAnswersAsTheSavedOne() {
        QFETCH(bool, change);
        QFETCH(QString, keywords);
        QFETCH(int, priority);
        QFETCH(QString, message);
        QTemporaryDir dir;
        RuleStore store(dir.filePath("data.db"));
        QVERIFY(store.open());
        Rule stored{0, "包含", "什么时候发货", "已存的", "", "", 50, "", "", ""};
        stored.id = store.addRule(stored);
        // This second rule matches 什么时候发货 too and has the same priority of 50, so there is a rival
        // whenever the edited rule loses its keyword or drops to priority 1.
        Rule other{0, "包含", "时候", "另一条", "", "", 50, "", "", ""};
        other.id = store.addRule(other);
        QVERIFY(stored.id > 0 && other.id > stored.id);

        Rule edited = change ? stored : Rule{};
        edited.matchType = "包含";
        edited.keywords = keywords;
        edited.replyText = "编辑中";
        edited.priority = priority;
        // The dictionary is keyed by keywords, so putting in 退款 would not by itself remove 什么时候发货.
        // The former keywords tell putUnsavedRule which entry the edit replaces; a new rule has
        // none.
        const std::optional<QString> previous =
            change ? std::optional<QString>(stored.keywords) : std::nullopt;
        const int before = store.dictionary().size();
        RuleDictionary unsaved;
        putUnsavedRule(unsaved, store.dictionary(), edited, previous);
        QCOMPARE(store.dictionary().size(), before); // the library itself is untouched
        RuleMatcher unsavedMatcher(unsaved);
        const ReplyPreview preview =
            previewReply(message, settingsWith(false), unsavedMatcher, kDefault);

        // The save comes after the preview on purpose: had it come first, the preview would be
        // built on a dictionary that already holds the edit.
        QVERIFY(change ? store.updateRule(edited) : store.addRule(edited) > 0);
        RuleMatcher savedMatcher(store.dictionary());
        // The raw message goes straight to the matcher. That equals the preview's stripped text
        // because the messages of this table contain no punctuation.
        const std::optional<RuleMatch> saved = savedMatcher.match(message);
        // The ids are left out of the comparison, since a new rule gets its id from addRule, after
        // the preview was made.
        QCOMPARE(preview.decision.rule.has_value(), saved.has_value());
        if (saved) {
            QCOMPARE(preview.decision.rule->keywords, saved->keywords);
            QCOMPARE(preview.decision.rule->reply, saved->reply);
        }
    }

    // "在吗#", as the editor's "#" button leaves it, stored before the editor refused it: a
    // buyer who writes only punctuation, which stripping leaves empty, gets no rule's reply;
    // "在吗" still gets it. The store no longer writes such a rule.
    void emptyKeywordPartOfAStoredRuleAnswersNobody_data() {
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("answered");
        QTest::newRow("question mark") << "？" << false;
        QTest::newRow("ellipsis") << "。。。" << false;
        QTest::newRow("half-width punctuation") << "?!" << false;
        QTest::newRow("the keyword itself") << "在吗？" << true;
    }
    void emptyKeywordPartOfAStoredRuleAnswersNobody() {
        QFETCH(QString, words);
        QFETCH(bool, answered);
        QTemporaryDir dir;
        {
            // The row is written by plain SQL because addRule refuses such keywords, as the end of
            // this test shows. The inner scope ends this store before the next one opens the same
            // file and reads the row.
            RuleStore earlier(dir.filePath("data.db"));
            QVERIFY(earlier.open());
            QSqlQuery q(earlier.database());
            QVERIFY(
                q.exec("insert into rules(sType,sKey,sReply,sReplyImg,sort,bigEmm,sAction,"
                       "sTime) values('精准','在吗#','在的','',5,'','','2020-01-02 03:04:05')"));
        }
        RuleStore store(dir.filePath("data.db"));
        QVERIFY(store.open());
        QCOMPARE(store.dictionary().size(), 1);
        // Each message is tried on a fresh matcher and again once its index is current, so the
        // empty part has to be ignored with and without the finished index.
        for (const bool indexReady : {false, true}) {
            RuleMatcher matcher(store.dictionary());
            if (indexReady)
                QVERIFY(test::waitForCurrentIndex(matcher));
            const DispatchDecision page =
                decideChatReport(reportFromPage(words), settingsWith(false), matcher, kDefault);
            QCOMPARE(page.rule.has_value(), answered);
            const ReplyPreview preview =
                previewReply(words, settingsWith(false), matcher, kDefault);
            QCOMPARE(preview.decision.rule.has_value(), answered);
            // The token joins three fields with "###", using 无 for an empty one, so this is the
            // stored rule's text reply 在的. The default reply may still go out; the rule's may not.
            if (!answered)
                QVERIFY(test::tokenOf(preview.decision.reply) != "无###无###在的");
        }

        QString error;
        Rule again{0, "精准", "在吗#", "在的", "", "", 5, "", "", ""};
        // A refused rule is reported by the id 0 and a message, and the count below shows that
        // nothing was written beside the old row.
        QCOMPARE(store.addRule(again, &error), 0);
        QCOMPARE(error,
                 QStringLiteral(
                     "关键词中有空的关键词：开头和结尾不要加“#”，两个关键词之间只用一个“#”！"));
        QCOMPARE(store.count(), 1);
    }
};

QTEST_GUILESS_MAIN(ReplyPreviewTest)
#include "test_reply_preview.moc"
