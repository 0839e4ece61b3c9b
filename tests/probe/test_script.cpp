// The chat probe script against small fixture pages, one per case, in real Qt WebEngine:
// the report text is compared exactly, and reloads and history steps are observed.

#include "probe_fixtures.h"
#include "probe_runner.h"
#include "sim_site.h"
#include "sim_tests.h"
#include "today_tests.h"

#include <QApplication>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// Passed through the data table as a plain int, because a QtTest column must be filled and fetched
// with exactly the type it was declared with.
enum Navigation { NoNavigation, Reload, Back };

// Builds one fixture page: starts from a ChatPage with its defaults, lets the caller change just
// the parts the case is about, and renders it at once. The change runs inside this call, so the
// lambdas below may capture local values by reference.
template <typename Change> QString page(Change change) {
    ChatPage p;
    change(p);
    return p.html();
}

// Short form of page() for the many cases that differ in the message list alone.
QString pageWith(const QString& messages) {
    ChatPage p;
    p.messages = messages;
    return p.html();
}

// The markup goes into a page, so &, < and > are written as entities and the buyer's text shows
// the plain characters. The ASCII full stop and the apostrophe are left out on purpose of the rows
// below: both must survive in a report.
const QString kStripSet = QStringLiteral(" !\"#$%&amp;()*+,-/:;&lt;=&gt;?@[\\]^_`{|}~、。！，？");

// n characters that the stripping leaves alone.
QString plain(int n) {
    // Repeating n / 10 + 1 times gives more than n characters, then left() cuts to size: for 29 it
    // is 3 repeats, 30 characters, cut to 29. Each of these characters is one UTF-16 unit, so n is
    // also the length JavaScript sees.
    const QString ten = QStringLiteral("一二三四五六七八九十");
    return ten.repeated(n / 10 + 1).left(n);
}

// A recall notice as the page shows it. Its text is nothing the buyer wrote, so the rows using it
// expect [未知] and not the message before it.
QString recallNote() {
    return messageOfClass("recall-tip",
                          "<span class=\"chat-message-content\">对方撤回了一条消息</span>");
}

} // namespace

// Each test puts a page into the server, loads it in the shared view and runs the probe there. The
// tests share one view and one server, so a test that depends on the page's content must set and
// load its own page first.
class ProbeScriptTest : public QObject {
    Q_OBJECT
public:
    ProbeScriptTest(WebFixture* web, FixtureServer* server) : web(web), server(server) {}

private:
    // Neither pointer is owned here; both objects live in main() and must outlast this one.
    WebFixture* web;
    FixtureServer* server;
    // Read once, when the object is built. Tests that need an altered script work on a copy, so
    // the text stays the same for the tests that follow.
    QString probe = probeScript();

private slots:
    // QtTest runs this before the test functions and skips them if it fails, so a missing script
    // shows up as one clear failure instead of one for each row.
    void initTestCase() {
        QVERIFY2(probe.contains("inspectPage"), "probe script resource missing");
        // The page loaded before each fixture in reportsThePage(), so that the history holds an
        // entry to step back to.
        server->pages["/previous"] = "<!DOCTYPE html><p>previous page</p>";
    }

    // A report is a list of fields joined with <br>: the [有信] mark, the class of the last message,
    // its text, the nickname, the reply box text, the waiting count, two more numbers and the
    // countdown in seconds. A page that cannot be answered gives a single bracketed word instead.
    void reportsThePage_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("report"); // empty: no report
        QTest::addColumn<int>("navigation");
        QTest::addColumn<QString>("check"); // JavaScript that must give true afterwards

        // Adds one case; the defaults mean that the page must stay where it is and that nothing is
        // checked in it afterwards. The enum is cast because the column is declared as int.
        auto row = [](const char* name, const QString& html, const QString& report,
                      Navigation navigation = NoNavigation, const QString& check = QString()) {
            QTest::newRow(name) << html << report << int(navigation) << check;
        };
        // Reported as 在吗: the full-width question mark is one of the stripped characters.
        const QString question = buyerMessage("在吗？");

        // Special reports and page incidents.
        row("no one waiting", page([](ChatPage& p) { p.fiveMinute.clear(); }), "[无人]");
        // Each is-argue element takes half a person off the waiting count. The default page has
        // one waiting, so 1 - 2 * 0.5 = 0, which reads the same as an empty list.
        row("argue cancels the only waiting one", page([](ChatPage& p) {
                p.extra = "<i class=\"is-argue\"></i><i class=\"is-argue\"></i>";
            }),
            "[无人]");
        // Both lists are added and the argue marks taken off: 2 + 3 - 3 * 0.5 = 3.5. The half is
        // reported as it is, not rounded.
        row("waiting count with half", page([&](ChatPage& p) {
                p.messages = question;
                p.timeout = "<li>a</li><li>b</li>";
                p.fiveMinute = "<li>c</li><li>d</li><li>e</li>";
                p.extra = QString("<b class=\"is-argue\"></b>").repeated(3);
            }),
            "[有信]<br>buyer-item<br>在吗<br>买家甲<br><br>3.5<br>1<br>0<br>118秒后超时");
        row("waiting in both lists", page([&](ChatPage& p) {
                p.messages = question;
                p.timeout = "<li>a</li>";
                p.fiveMinute = "<li>b</li>";
            }),
            "[有信]<br>buyer-item<br>在吗<br>买家甲<br><br>2<br>1<br>0<br>118秒后超时");
        // The extra list item sits one div deeper than the real entries, so the count must stay
        // that of the default page.
        row("only direct list entries count", page([&](ChatPage& p) {
                p.messages = question;
                p.extra = "<div class=\"five-minute\"><div><ul><li>nested</li></ul></div></div>";
            }),
            defaultReport("buyer-item", "在吗"));
        // Taken over elsewhere is no "nobody waiting": nothing may be sent, the merchant is called.
        row("logged in elsewhere", page([&](ChatPage& p) {
                p.messages = question;
                p.extra =
                    "<div class=\"alert\"><div class=\"body\">账户在别处登录,请刷新。</div></div>";
            }),
            "[别处登录]");
        // Reading never reloads nor leaves the page: what stops the replies is named instead.
        row("network alert is named, not reloaded", page([&](ChatPage& p) {
                p.messages = question;
                p.extra = "<div class=\"alert\"><div "
                          "class=\"body\">网络出现问题，请检查后刷新</div></div>";
            }),
            "[掉线]");
        // The shorter text alone does not make it [掉线]; an alert whose words are not recognised
        // still covers the page and is reported as [弹窗].
        row("other alert covers the page", page([&](ChatPage& p) {
                p.messages = question;
                p.extra = "<div class=\"alert\"><div class=\"body\">网络出现问题</div></div>";
            }),
            "[弹窗]");
        // The same words as in the elsewhere case, but outside a body element. The text is looked
        // for in the body, so this is just an unknown alert.
        row("alert without body covers the page", page([&](ChatPage& p) {
                p.messages = question;
                p.extra = "<div class=\"alert\">账户在别处登录,请刷新。</div>";
            }),
            "[弹窗]");
        row("login expired", page([&](ChatPage& p) {
                p.messages = question;
                p.extra =
                    "<div class=\"el-message-box__wrapper\"><div class=\"el-message-box__title\">"
                    "<span>登录过期</span></div></div>";
            }),
            "[过期]");
        // With a wrapper and any title but the expired login, the box is taken out of the page and
        // reading goes on. The check makes sure that only the box went and the message list is
        // still there.
        row("other message box is removed", page([&](ChatPage& p) {
                p.messages = question;
                p.extra =
                    "<div class=\"el-message-box__wrapper\"><div class=\"el-message-box__title\">"
                    "提示</div></div>";
            }),
            defaultReport("buyer-item", "在吗"), NoNavigation,
            "document.getElementsByClassName('el-message-box__wrapper').length === 0 && "
            "!!document.querySelector('.msg-list')");
        // There is no wrapper to remove here, so the box stays in the way and is named instead of
        // being read past.
        row("message box without wrapper covers the page", page([&](ChatPage& p) {
                p.messages = question;
                p.extra = "<div class=\"el-message-box__title\">提示</div>";
            }),
            "[弹窗]");
        row("connection failed is named, not reloaded", page([&](ChatPage& p) {
                p.messages = question;
                p.extra = "<div class=\"connectFail\">连接失败</div>";
            }),
            "[掉线]");
        // A missing list differs from an empty one: the empty list further down still gives a full
        // report, with an empty class and [未知].
        row("no message list", page([](ChatPage& p) { p.msgList = false; }), "[无信]");
        // Without the agent's name it is not the workbench this reader knows: never "nobody
        // waiting", and no step back in history.
        row("not the chat page is a changed page", page([](ChatPage& p) {
                p.agent.clear();
                p.fiveMinute.clear();
            }),
            "[页面异常]");
        row("recalled message without countdown is read as it is", page([](ChatPage& p) {
                p.messages = buyerMessage("你好") + recallNote();
                p.countdown.clear();
            }),
            "[有信]<br>recall-tip<br>[未知]<br>买家甲<br><br>1<br>1<br>0<br>0秒后超时");
        row("recalled message with countdown", pageWith(buyerMessage("你好") + recallNote()),
            defaultReport("recall-tip", "[未知]"));
        // The over-time label replaces the countdown and holds no digits, so the seconds come out
        // as 0, just as with no countdown at all.
        row("recalled message over time", page([](ChatPage& p) {
                p.messages = buyerMessage("你好") + recallNote();
                p.countdown = "<span class=\"chat-unreply-over-time\">已超时</span>";
            }),
            "[有信]<br>recall-tip<br>[未知]<br>买家甲<br><br>1<br>1<br>0<br>0秒后超时");
        // The handler counts its calls, so the check fails both when the advertisement is left
        // open and when it is clicked twice.
        row("advertisement is closed", page([&](ChatPage& p) {
                p.messages = question;
                p.extra = "<div class=\"ICN_type-close_290 ICN_outerWrapper_290\" "
                          "onclick=\"window.adClosed = (window.adClosed || 0) + 1\">x</div>";
            }),
            defaultReport("buyer-item", "在吗"), NoNavigation, "window.adClosed === 1");

        // Buyer's texts.
        row("plain text", pageWith(buyerMessage("你好")), defaultReport("buyer-item", "你好"));
        row("two full-width question marks", pageWith(buyerMessage("发货了吗？？")),
            defaultReport("buyer-item", "发货了吗"));
        row("comma and space go, full stop stays", pageWith(buyerMessage("好的, 谢谢.")),
            defaultReport("buyer-item", "好的谢谢."));
        // The result is an empty text, not the preview. The fallback to the preview is thus
        // decided on the text before stripping, and a message of nothing but punctuation does not
        // trigger it.
        row("only stripped characters", pageWith(buyerMessage(kStripSet)),
            defaultReport("buyer-item", ""));
        // With pre-wrap the tab and the line break are kept in the rendered text; under the
        // default rules they would collapse into spaces. The comma, the ASCII space, ！ and ？ go,
        // while the tab, the ideographic space and the line break stay.
        row("everything else stays",
            pageWith(buyerMessage("亲, 在'吗.\t\u3000好！\n的？？", "white-space: pre-wrap")),
            defaultReport("buyer-item", "亲在'吗.\t\u3000好\n的"));
        // An image with an empty alt leaves no text, so the preview from the chat list stands in.
        // It is not stripped: its comma, space and ！ remain.
        row("empty text takes the preview unchanged", page([](ChatPage& p) {
                p.messages = buyerMessage("<img alt=\"\">");
                p.preview = "[表情], 好的！";
            }),
            defaultReport("buyer-item", "[表情], 好的！"));
        row("empty text and empty preview", page([](ChatPage& p) {
                p.messages = buyerMessage("");
                p.preview.clear();
            }),
            defaultReport("buyer-item", "[表情]"));
        // Without the chat list entry there is no preview to fall back on, nor a nickname for the
        // tail of the report.
        row("empty text without preview element", page([](ChatPage& p) {
                p.messages = buyerMessage("");
                p.chatItem = false;
            }),
            "[页面异常]");
        // The paragraph's text is passed on with its punctuation; the stripping applies to plain
        // messages, not to cards.
        row("card with paragraph, unchanged", pageWith(buyerCard("<img><p>纯棉T恤, 白色!</p>")),
            defaultReport("buyer-item", "纯棉T恤, 白色!"));
        row("card without paragraph", pageWith(buyerCard("<img><span>¥9.9</span>")),
            defaultReport("buyer-item", "[左卡]"));
        // A card of a shape never seen is still the buyer's card.
        row("card whose last child is text",
            pageWith(messageOfClass("buyer-item", "<span></span>卡片")),
            defaultReport("buyer-item", "[左卡]"));
        row("card without children", pageWith(messageOfClass("buyer-item", "")),
            defaultReport("buyer-item", "[左卡]"));

        // Merchant and system messages.
        for (const char* className : {"cs-item isread", "cs-item unread", "cs-item unread callback",
                                      "stateful-double-column-card", "salereturn-success-box"}) {
            row(className, pageWith(question + messageOfClass(className, "亲，在的")),
                defaultReport(className, "[客服]"));
        }
        // The class attribute is compared as one string, so the same two classes in another order
        // are not recognised as a merchant message.
        row("class list in another order",
            pageWith(question + messageOfClass("unread cs-item", "亲")),
            defaultReport("unread cs-item", "[未知]"));
        row("system message", pageWith(question + messageOfClass("msg-system", "买家已进入会话")),
            defaultReport("msg-system", "[客服]"));
        row("another agent took over: nothing to answer, no reload",
            pageWith(question + messageOfClass("msg-system", "客服小王正在处理此对话")),
            defaultReport("msg-system", "[客服]"));
        row("only the last system message counts",
            pageWith(messageOfClass("msg-system", "客服小王正在处理此对话") + question +
                     messageOfClass("msg-system", "会话已转接")),
            defaultReport("msg-system", "[客服]"));
        // Unlike a plain message, the buyer's text is taken here without stripping, so both
        // question marks stay.
        row("robot notice takes the buyer's text unchanged",
            pageWith(buyerMessage("在吗？？") + messageOfClass("system-msg-31", "机器人已回复")),
            defaultReport("system-msg-31", "在吗？？"));
        row("please notice after a merchant message",
            pageWith(merchantMessage("亲") + messageOfClass("system-msg-31", "请及时回复")),
            defaultReport("system-msg-31", "[系统]"));
        // A buyer's message before the notice is not enough: the notice's own wording must match
        // as well, otherwise the result is [系统].
        row("notice without the words",
            pageWith(question + messageOfClass("system-msg-31", "会话已超时")),
            defaultReport("system-msg-31", "[系统]"));
        row("please notice alone", pageWith(messageOfClass("system-msg-31", "请及时回复")),
            defaultReport("system-msg-31", "[系统]"));
        row("notify card alone", pageWith(messageOfClass("notify-card", "订单已发货")),
            defaultReport("notify-card", "[中卡]"));
        // The limit of 30 applies to the text before stripping. Here 29 characters and ？ make
        // exactly 30, which is still passed on, stripped to 29.
        row("notify card after 30 characters",
            pageWith(buyerMessage(plain(29) + "？") + messageOfClass("notify-card", "卡")),
            defaultReport("notify-card", plain(29)));
        // 30 characters and ？ make 31, one too many. The stripped text would have had just 30, so
        // this row fails if the length is measured after stripping.
        row("notify card after 31 characters",
            pageWith(buyerMessage(plain(30) + "？") + messageOfClass("notify-card", "卡")),
            defaultReport("notify-card", "[左卡]"));
        // Each emoji takes two UTF-16 units, so 15 * 2 + 1 = 31 is over the limit although only 16
        // characters are visible.
        row("notify card counts UTF-16 units",
            pageWith(buyerMessage(QString::fromUtf8("😀").repeated(15) + "好") +
                     messageOfClass("notify-card", "卡")),
            defaultReport("notify-card", "[左卡]"));
        // The fallback to the preview works for the message before a card too, not just for a last
        // message.
        row("notify card after an empty buyer message", page([](ChatPage& p) {
                p.messages = buyerMessage("") + messageOfClass("notify-card", "卡");
                p.preview = "[图片]";
            }),
            defaultReport("notify-card", "[图片]"));
        row("notify card after a merchant message",
            pageWith(merchantMessage("亲") + messageOfClass("notify-card", "卡")),
            defaultReport("notify-card", "[中卡]"));
        // Each button writes its own index, so the check tells a press on the wrong button, or on
        // both in the wrong order, from the right one.
        row("order confirmation presses its second button",
            pageWith(question +
                     messageOfClass("order-confirm-card",
                                    "<div class=\"footer\"><div class=\"btn-wrapper\">"
                                    "<i onclick=\"window.pressed = 0\">改</i>"
                                    "<i onclick=\"window.pressed = 1\">确认</i></div></div>")),
            defaultReport("order-confirm-card", "[修址]"), NoNavigation, "window.pressed === 1");
        // With no second button nothing may be pressed, not even the first, which would set the
        // value to 0. The report is the same either way.
        row("order confirmation with one button",
            pageWith(question +
                     messageOfClass("order-confirm-card",
                                    "<div class=\"footer\"><div class=\"btn-wrapper\">"
                                    "<i onclick=\"window.pressed = 0\">改</i></div></div>")),
            defaultReport("order-confirm-card", "[修址]"), NoNavigation,
            "window.pressed === undefined");

        // The last message element.
        row("other class", pageWith(messageOfClass("goods-tip", "x")),
            defaultReport("goods-tip", "[未知]"));
        // The reader looks at the last child alone and does not go back to the question before it.
        row("last child holds no div", pageWith(question + "<p>旧消息</p>"),
            defaultReport("", "[未知]"));
        // The two spaces form a text node, which counts as the last child although it is no
        // element.
        row("last child is text", pageWith(question + "  "), defaultReport("", "[未知]"));
        row("empty message list", pageWith(""), defaultReport("", "[未知]"));

        // Tail and nickname.
        row("no countdown", page([&](ChatPage& p) {
                p.messages = question;
                p.countdown.clear();
            }),
            "[有信]<br>buyer-item<br>在吗<br>买家甲<br><br>1<br>1<br>0<br>0秒后超时");
        row("F8 offered", page([&](ChatPage& p) {
                p.messages = question;
                p.f8 = "<div class=\"paoding-msg-btn\">一键发送(F8)</div>";
            }),
            "[有信]<br>buyer-item<br>在吗<br>买家甲<br><br>1<br>1<br>1<br>118秒后超时");
        // The button's class is not enough; its label must contain (F8) for the flag to become 1.
        row("F8 button without (F8)", page([&](ChatPage& p) {
                p.messages = question;
                p.f8 = "<div class=\"paoding-msg-btn\">一键发送</div>";
            }),
            defaultReport("buyer-item", "在吗"));
        row("reply box text", page([&](ChatPage& p) {
                p.messages = question;
                p.draft = "亲，稍等";
            }),
            "[有信]<br>buyer-item<br>在吗<br>买家甲<br>亲，稍等<br>1<br>1<br>0<br>118秒后超时");
        // The page shows the nickname as the text 甲<br>乙, and it is joined into the report without
        // escaping. The report then splits into ten fields instead of nine, with everything after
        // the nickname one place further on.
        row("nickname with a separator shifts the fields", page([&](ChatPage& p) {
                p.messages = question;
                p.nick = "甲&lt;br&gt;乙";
            }),
            "[有信]<br>buyer-item<br>在吗<br>甲<br>乙<br><br>1<br>1<br>0<br>118秒后超时");
        // A reader that stops on a missing element has not read the page: a changed page.
        row("no reply box", page([&](ChatPage& p) {
                // The last message is readable, yet no partial report may come out: the reply box
                // text is one of the fields.
                p.messages = question;
                p.replyBox = false;
            }),
            "[页面异常]");
        row("no nickname", page([&](ChatPage& p) {
                p.messages = question;
                p.chatItem = false;
            }),
            "[页面异常]");
    }

    // Runs one row: serve the page, load it, run the probe once, then compare the report, the
    // navigation and the state left in the page.
    void reportsThePage() {
        QFETCH(QString, html);
        QFETCH(QString, report);
        QFETCH(int, navigation);
        QFETCH(QString, check);

        // Set before loading, since every row is served from the same address. The new load also
        // gives a new document, so window.pressed or window.adClosed from an earlier row cannot
        // leak into the checks.
        server->pages["/chat"] = html;
        QVERIFY(loadAndWait(web->view, FixtureServer::url("/previous")));
        QVERIFY(loadAndWait(web->view, FixtureServer::url("/chat")));

        const ProbeRun run = runScript(web->view, probe);
        QVERIFY(run.finished);
        // Comparing the whole list catches a second report as well as a wrong or missing one.
        QCOMPARE(run.reports, report.isEmpty() ? QStringList() : QStringList{report});
        // A run with a report ends with it; one without may stop on a missing element.
        if (!report.isEmpty())
            QVERIFY(run.completed);
        // A correct report is not enough: a probe that reports and then leaves the page must fail
        // too.
        switch (navigation) {
        case NoNavigation:
            QVERIFY(!run.navigated);
            break;
        case Reload:
            QVERIFY(run.navigated);
            QCOMPARE(run.landedOn, QStringLiteral("/chat reload"));
            break;
        case Back:
            QVERIFY(run.navigated);
            QCOMPARE(run.landedOn, QStringLiteral("/previous back_forward"));
            break;
        }
        // Evaluated after the navigation test, because the variables it reads exist only in the
        // document the probe ran in.
        if (!check.isEmpty())
            QVERIFY2(evaluate(web->view, check).toBool(), qPrintable(check));
    }

    // A countdown is read as the digits it shows, whatever stands between them.
    void countdownDigits_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("seconds");
        QTest::newRow("no countdown") << "0秒后超时" << 0;
        QTest::newRow("plain") << "118秒后超时" << 118;
        // The digits are joined, not understood as a time: 1, 2 and 0 give 120, not 62 seconds.
        QTest::newRow("digits around other chars") << "1分2秒0" << 120;
        QTest::newRow("leading zeros") << "007" << 7;
        QTest::newRow("many leading zeros") << "0000000000000005" << 5;
        // Only ASCII digits count, so of these three characters just the last is read.
        QTest::newRow("full-width digits skipped") << "１２3" << 3;
        QTest::newRow("empty") << "" << 0;
        // A number too large for a 32-bit signed int is held at its maximum rather than wrapping
        // or losing its value on the way back to C++.
        QTest::newRow("saturates") << "99999999999999999999" << 2147483647;
    }
    void countdownDigits() {
        QFETCH(QString, text);
        QFETCH(int, seconds);
        // Tests the probe's own digitsOf() by swapping the script's final call for a call to it.
        // The replaced text must match the script exactly; otherwise nothing is replaced and the
        // page is read as usual. The copy keeps the member unchanged for other tests.
        const QString body = QString(probe).replace(
            "return read();", "return digitsOf(" + scripts::stringLiteral(text) + ");");
        // The body ends in a return statement, which JavaScript allows only inside a function,
        // hence the wrapper. No page is loaded here, as the function works on the given text
        // alone.
        QCOMPARE(evaluate(web->view, "(function(){" + body + "})()").toInt(), seconds);
    }

    // Every run that finds the card last presses its button again and reports again.
    void orderConfirmationIsPressedOnEveryRun() {
        // The first button has no handler, so only presses of the second are counted. There is no
        // buyer's message, and the card is still reported as [修址].
        server->pages["/chat"] = pageWith(messageOfClass(
            "order-confirm-card", "<div class=\"footer\"><div class=\"btn-wrapper\"><i></i>"
                                  "<i onclick=\"window.presses = (window.presses || 0) + 1\"></i>"
                                  "</div></div>"));
        // Loaded once, outside the loop: a load between the runs would start a new document and
        // reset the counter.
        QVERIFY(loadAndWait(web->view, FixtureServer::url("/chat")));
        for (int i = 0; i < 2; ++i)
            QCOMPARE(runScript(web->view, probe).reports,
                     QStringList{defaultReport("order-confirm-card", "[修址]")});
        QCOMPARE(evaluate(web->view, "window.presses").toInt(), 2);
    }
};

// Both schemes are registered before the QApplication exists, since Qt WebEngine needs custom
// schemes to be known before it starts up. The view, the server and the handlers must then be in
// place before a test loads a page.
int main(int argc, char** argv) {
    sim::registerScheme();
    FixtureServer::registerScheme();
    QApplication app(argc, argv);
    WebFixture web;
    FixtureServer server;
    web.app.profile()->installUrlSchemeHandler(FixtureServer::kScheme, &server);
    sim::install(web.app.profile());

    // Declared after the fixtures they point to, so they are destroyed before them.
    ProbeScriptTest probeTest(&web, &server);
    TodayProbeTest todayTest(&web, &server);
    SimSiteTest simTest(&web);
    // The three suites run one after the other in the same view, and a failure in one does not
    // stop the next. The failures are added up, so a non-zero exit code reports them to the
    // caller.
    int failed = QTest::qExec(&probeTest, argc, argv);
    failed += QTest::qExec(&todayTest, argc, argv);
    failed += QTest::qExec(&simTest, argc, argv);
    return failed;
}

#include "test_script.moc"
