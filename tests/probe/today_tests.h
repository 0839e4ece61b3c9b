/*
 * Loads fixture pages from a local server into a web view, runs the probe script on them and
 * checks what it returns. Most checks are table-driven: the data function renders a page and
 * states the expected report, and the test of the same name serves, loads, probes and compares.
 * The raw script result is turned into a ChatReport, though some values, such as the uid and the
 * message id, are read from the raw map. The view and the server are shared between tests, so a
 * page has to be stored under its path before the view loads it.
 */
#pragma once

// The probe on pages in the shape of today's chat workbench: which buyer is open (by uid),
// the latest unanswered message, who else is waiting, the notices that stop everything, and
// pages it does not recognise.

#include "probe_runner.h"
#include "today_fixtures.h"

namespace kelvarin::test {

// Keeps pointers to a view and a server it does not delete; both must outlive the tests.
class TodayProbeTest : public QObject {
    Q_OBJECT
public:
    TodayProbeTest(WebFixture* web, FixtureServer* server) : web(web), server(server) {}

private:
    WebFixture* web;
    FixtureServer* server;
    // Fetched once when the object is built, then run unchanged on the pages of all tests here.
    QString probe = probeScript();

    // Joins nine fields with <br> in a fixed order, and the defaults describe an unchanged
    // TodayPage. report("在吗") gives
    // "[有信]<br>buyer-item<br>在吗<br>S*******n<br><br>1<br>1<br>0<br>118秒后超时", where the empty place
    // is the draft.
    static QString report(const QString& content, const QString& nick = "S*******n",
                          const QString& waiting = "1", const QString& countdown = "118秒后超时",
                          const QString& rowClass = "buyer-item", const QString& draft = "") {
        return QStringList{"[有信]", rowClass, content, nick, draft, waiting, "1", "0", countdown}
            .join("<br>");
    }

private slots:
    void readsTheOpenConversation_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("report");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("messageId");
        QTest::addColumn<int>("waitingRows");

        // Renders the page at once, so the table holds finished HTML. The defaults fit a page
        // whose open buyer is 9001 with m1 as the latest message; reports without a message pass
        // empty ids instead.
        auto row = [](const char* name, const TodayPage& p, const QString& report,
                      const QString& uid = "9001", const QString& messageId = "m1",
                      int waitingRows = 1, const QString& path = "/chat") {
            QTest::newRow(name) << path << p.html() << report << uid << messageId << waitingRows;
        };
        // Applies the change to a fresh default page, so no case inherits anything from the one
        // before it.
        auto with = [](auto change) {
            TodayPage p;
            change(p);
            return p;
        };

        // The page says "在吗？" and the report "在吗": the question mark is expected to be dropped.
        row("buyer text last", TodayPage(), report("在吗"));
        // With an answer last, the content is the marker [客服] instead of the answer's words, and
        // the id moves on to m2.
        row("merchant answered last",
            with([](TodayPage& p) { p.messages += todayMessage("m2", todayMerchantText("在的")); }),
            report("[客服]", "S*******n", "1", "118秒后超时", "cs-item"), "9001", "m2");
        row("robot answered last", with([](TodayPage& p) {
                p.messages += todayMessage("m2", todayRobotText("您好，有什么可以帮您"));
            }),
            report("[客服]", "S*******n", "1", "118秒后超时", "cs-item"), "9001", "m2");
        // The system row comes later but is passed over: the expected message id stays m1, by the
        // default.
        row("system row after the buyer's", with([](TodayPage& p) {
                p.messages += todayMessage("m2", todaySystemRow("买家已下单"));
            }),
            report("在吗"));
        row("latest buyer text after an answer", with([](TodayPage& p) {
                p.messages += todayMessage("m2", todayMerchantText("在的")) +
                              todayMessage("m3", todayBuyerText("9001", "价格多少？"));
            }),
            report("价格多少"), "9001", "m3");
        row("goods card",
            with([](TodayPage& p) { p.messages = todayMessage("m1", todayBuyerGoods("9001")); }),
            report("[中卡]"));
        row("picture",
            with([](TodayPage& p) { p.messages = todayMessage("m1", todayBuyerPicture("9001")); }),
            report("[表情]"));
        // Both rows show the same nickname, so the name cannot tell which buyer is open. The uid,
        // the countdown of 30 and the message k1 must all come from the active row, 9002.
        row("masked nicknames collide: the uid tells", with([](TodayPage& p) {
                p.fiveMinute = {{"9001", "S*******n", countdownTimer(90), false},
                                {"9002", "S*******n", countdownTimer(30), true}};
                p.messages = todayMessage("k1", todayBuyerText("9002", "发货了吗"));
            }),
            report("发货了吗", "S*******n", "2", "30秒后超时"), "9002", "k1", 2);
        // The list has 9002 active while the messages still carry uid 9001. No message may be
        // reported then, or the answer would go to the wrong buyer, but both waiting rows are
        // still read.
        row("pane still shows the buyer before", with([](TodayPage& p) {
                p.fiveMinute = {{"9001", "S*******n", countdownTimer(90), false},
                                {"9002", "S*******n", countdownTimer(30), true}};
            }),
            "[无信]", "", "", 2);
        // The count is four: 9001 and 9002 in the first group, 9003 and 9004 in the next two. The
        // answered row 9005 must stay out of it.
        row("three waiting groups", with([](TodayPage& p) {
                p.fiveMinute << TodayRow{"9002", "b**", countdownTimer(40)};
                p.timeout = {{"9003", "c**", overTimeTimer("已等待3分钟")}};
                p.alreadyUnreply = {{"9004", "d**", QString()}};
                p.replied = {{"9005", "e**", QString()}};
            }),
            report("在吗", "S*******n", "4"), "9001", "m1", 4);
        // The row is copied before its old group is cleared, so it keeps its uid and stays active.
        // Time already over is reported as 0 seconds, whatever the wait was.
        row("over time in minutes", with([](TodayPage& p) {
                p.timeout = p.fiveMinute;
                p.timeout[0].timer = overTimeTimer("已等待3分钟");
                p.fiveMinute.clear();
            }),
            report("在吗", "S*******n", "1", "0秒后超时"));
        row("over time in hours", with([](TodayPage& p) {
                p.timeout = p.fiveMinute;
                p.timeout[0].timer = overTimeTimer("已等待1小时");
                p.fiveMinute.clear();
            }),
            report("在吗", "S*******n", "1", "0秒后超时"));
        // The default buyer is still on the page, yet no waiting rows are expected: a notice ends
        // the reading.
        row("taken over elsewhere", with([](TodayPage& p) {
                p.extra = "<div class=\"layer-box\"><p>账户在别处登录 请刷新重登。</p></div>";
            }),
            "[别处登录]", "", "", 0);
        row("login expired", with([](TodayPage& p) {
                p.extra = "<div class=\"layer-box\"><p>登录已过期</p></div>";
            }),
            "[过期]", "", "", 0);
        // The same words as in the notice, but inside a message row, must count as ordinary text.
        row("a buyer quoting the notice stops nothing", with([](TodayPage& p) {
                p.messages = todayMessage("m1", todayBuyerText("9001", "账户在别处登录"));
            }),
            report("账户在别处登录"));
        // The HTML is that of a normal page; the path alone makes it the login page.
        row("the login page", TodayPage(), "[未登录]", "", "", 0, "/login");
        // The copy has to come before the clear. The row then sits among the answered ones and is
        // closed, so nobody waits and no conversation is open.
        row("nobody waiting", with([](TodayPage& p) {
                p.replied = p.fiveMinute;
                p.replied[0].active = false;
                p.fiveMinute.clear();
                p.messageList = false;
            }),
            "[无人]", "", "", 0);
        // Differs from the case above in that a row still waits, so the marker is [无信] and not
        // [无人].
        row("buyers waiting, none open yet", with([](TodayPage& p) {
                p.fiveMinute[0].active = false;
                p.messageList = false;
            }),
            "[无信]", "", "", 1);
        // Messages and rows are intact, but without a reply box the page counts as broken and
        // nothing is read from it.
        row("reply box gone", with([](TodayPage& p) { p.replyBox = false; }), "[页面异常]", "", "",
            0);
        row("redesigned page", with([](TodayPage& p) { p.prefix = "v2-"; }), "[页面异常]", "", "",
            0);
        // Rows the profile cannot read while buyers wait: never "nobody waiting".
        row("uid moved to another attribute",
            with([](TodayPage& p) { p.uidAttribute = "data-key"; }), "[页面异常]", "", "", 0);
        // Fixed to all four edges, the wrapper lies over the whole view. The next case has the
        // same class but is not displayed, and must change nothing.
        row("a dialog covers the workbench", with([](TodayPage& p) {
                p.extra = "<div class=\"el-dialog__wrapper\" style=\"position:fixed;left:0;top:0;"
                          "right:0;bottom:0;background:#0004\"><div>温馨提示</div></div>";
            }),
            "[弹窗]", "", "", 0);
        row("a dialog beside the workbench covers nothing", with([](TodayPage& p) {
                p.extra = "<div class=\"el-dialog__wrapper\" style=\"display:none\"></div>";
            }),
            report("在吗"));
        // Whatever a buyer types stays inside its own field.
        row("nickname and message that look like fields", with([](TodayPage& p) {
                // The entities make the browser show a literal <br>, the very separator the report
                // uses. The empty expected report sends this case to its own checks, since a
                // joined string could not show where one field ends.
                p.fiveMinute[0].nick = "a&lt;br&gt;b&lt;br&gt;&lt;br&gt;9";
                p.messages = todayMessage("m1", todayBuyerText("9001", "价格&lt;br&gt;x"));
            }),
            QString());
    }
    void readsTheOpenConversation() {
        QFETCH(QString, path);
        QFETCH(QString, html);
        QFETCH(QString, report);
        QFETCH(QString, uid);
        QFETCH(QString, messageId);
        QFETCH(int, waitingRows);
        // Stored before loading, and under the case's own path, because the probe's answer can
        // depend on the path.
        server->pages[path] = html;
        QVERIFY(loadAndWait(web->view, FixtureServer::url(path)));
        const ProbeRun run = runScript(web->view, probe);
        QVERIFY(run.finished);
        QVERIFY(!run.navigated); // today's page is never reloaded nor left by the probe
        const ChatReport read = ChatReport::fromScriptResult(run.result);
        // The message loses its angle brackets, from "价格<br>x" to "价格brx", while the nickname
        // keeps them. The reply box must stay empty and the count 1, which shows that no part
        // slipped into a neighbouring field.
        if (report.isEmpty()) {
            // The forged case: every field where it belongs.
            QVERIFY(read.message.has_value());
            QCOMPARE(read.message->text, QStringLiteral("价格brx"));
            QCOMPARE(read.message->nickname, QStringLiteral("a<br>b<br><br>9"));
            QCOMPARE(read.message->replyBox, QString());
            QCOMPARE(read.waitingCount(), 1);
            return;
        }
        QCOMPARE(test::reportText(read), report);
        QCOMPARE(run.result.value("uid").toString(), uid);
        QCOMPARE(run.result.value("messageId").toString(), messageId);
        // Compared for the notices too, where 0 proves that no rows are passed on together with a
        // stop marker.
        QCOMPARE(run.result.value("waitingRows").toList().size(), waitingRows);
        // Chosen by the row's name, so renaming that row changes what is expected. The page whose
        // uid moved must still be recognised as today's, although its report is an error.
        QCOMPARE(run.result.value("shape").toString(),
                 QString(QTest::currentDataTag()) == QStringLiteral("redesigned page")
                     ? QStringLiteral("unknown")
                     : QStringLiteral("today"));
    }

    // Each waiting row carries its own timer, so that the most urgent can be answered first.
    void waitingRowsCarryTheirTimers() {
        TodayPage p;
        p.fiveMinute << TodayRow{"9002", "b**", countdownTimer(40)};
        p.timeout = {{"9003", "c**", overTimeTimer("已等待2小时")}};
        server->pages["/chat"] = p.html();
        QVERIFY(loadAndWait(web->view, FixtureServer::url("/chat")));
        const QVariantList rows = runScript(web->view, probe).result.value("waitingRows").toList();
        // The default row 9001 comes first, then the two added here; the indexes below rely on the
        // order of the groups on the page.
        QCOMPARE(rows.size(), 3);
        QCOMPARE(rows[1].toMap().value("uid").toString(), QStringLiteral("9002"));
        QCOMPARE(rows[1].toMap().value("seconds").toInt(), 40);
        // Two hours are turned into 120 minutes. A row over its time has no countdown, which is
        // told by -1 and not by 0.
        QCOMPARE(rows[2].toMap().value("overMinutes").toInt(), 120);
        QCOMPARE(rows[2].toMap().value("seconds").toInt(), -1);
    }

    // The list tells who was answered whichever conversation is open: rows in no waiting
    // group are listed as answered, with their previews; a buyer who wrote again after an
    // answer is marked so. With nobody waiting the answered rows are still read.
    void listShowsAnsweredConversations() {
        TodayPage p;
        // This group is what earns the mark for having written again; the row's timer is an
        // ordinary countdown.
        p.alreadyUnreply = {{"9004", "d**", countdownTimer(100)}};
        p.replied = {{"9005", "e**", QString()}, {"9006", "f**", QString()}};
        server->pages["/chat"] = p.html();
        QVERIFY(loadAndWait(web->view, FixtureServer::url("/chat")));
        ChatReport read = ChatReport::fromScriptResult(runScript(web->view, probe).result);
        QVERIFY(read.isMessageReport());
        QVERIFY(read.answeredRowsListed);
        QStringList answered;
        for (const WaitingRow& row : read.answeredRows)
            answered << row.uid + "/" + row.nickname + "/" + row.preview;
        // The "…" is the preview text that todayRow puts into its rows.
        QCOMPARE(answered, (QStringList{"9005/e**/…", "9006/f**/…"}));
        QStringList again;
        for (const WaitingRow& row : read.waitingRows)
            again << row.uid + (row.again ? "+" : "");
        // The default buyer has no mark, so being in a waiting group is not enough to get one.
        QCOMPARE(again, (QStringList{"9001", "9004+"}));
        // Kelvarin's own sends are known here by their rows' ids (none sent on this page).
        QVERIFY(read.ownRows.isEmpty());

        // The same page goes on with its two answered rows. It gets a new path, so the view loads
        // another address and not the one it already shows.
        p.fiveMinute.clear();
        p.alreadyUnreply.clear();
        p.messageList = false;
        server->pages["/quiet"] = p.html();
        QVERIFY(loadAndWait(web->view, FixtureServer::url("/quiet")));
        read = ChatReport::fromScriptResult(runScript(web->view, probe).result);
        QCOMPARE(read.marker, PageMarker::NobodyWaiting);
        QVERIFY(read.answeredRowsListed);
        QCOMPARE(read.answeredRows.size(), 2);
    }
};

} // namespace kelvarin::test
