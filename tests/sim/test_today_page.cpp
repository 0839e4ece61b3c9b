// The simulated chat workbench as it is today: its DOM, the redesigned layout that matches
// none of it, strict mode that refuses synthetic events but takes a person's input, the send
// keys, the repeated-text interceptor, lost sends, and notices that cover the page.

#include "page_driver.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

constexpr int kSlow = 15000; // generous: a loaded two-core machine

// One conversation open with every kind of row, and one buyer in each list group.
QString showcase(const QString& layout, bool strict = false) {
    // Sunshine and Summer both have a countdown, but Summer also has an answered history, and the
    // selectors below expect that open row in the wrote-again group. The two overTime values, 5
    // and 75, lie on either side of an hour.
    return QString(R"({"shape": "today", "layout": "%1", "strict": %2, "open": "Summer",
        "readAfter": 300, "buyers": [
        {"nick": "Sunshine", "uid": "583920174", "countdown": 150,
         "messages": [{"kind": "text", "text": "在吗"}]},
        {"nick": "Momo", "uid": "583920175", "messages": [{"kind": "text", "text": "人呢", "overTime": 5}]},
        {"nick": "Lily", "uid": "583920176", "messages": [{"kind": "text", "text": "等好久", "overTime": 75}]},
        {"nick": "Summer", "uid": "583920177", "countdown": 170,
         "history": [{"kind": "text", "text": "到了"}, {"kind": "robot", "text": "亲，在的"},
                     {"kind": "merchant", "text": "好的亲"}],
         "messages": [{"kind": "text", "text": "还有吗"}, {"kind": "image"},
                      {"kind": "goodsCard", "text": "四件套", "goodsId": "347812001", "price": "¥129.00"},
                      {"kind": "orderCard", "text": "收货地址：一号路"},
                      {"kind": "system", "text": "买家已付款"}, {"kind": "notify", "text": "订单已发货", "suggest": "亲，有的哦"}]},
        {"nick": "老王", "uid": "583920178",
         "history": [{"kind": "text", "text": "谢谢"}, {"kind": "merchant", "text": "不客气"}]}]})")
        .arg(layout, strict ? "true" : "false");
}

// Two waiting buyers, the first one open, in strict mode with the given send key.
QString twoBuyers(const QString& sendKey, const QString& extra = QString()) {
    // extra lands between two keys of the object, so it must bring its own trailing comma, as in
    // "dropSends": [1, 3], while an empty one leaves the JSON valid.
    return QString(R"({"shape": "today", "strict": true, "sendKey": "%1", "open": "甲",
        "readAfter": 300, %2 "buyers": [
        {"nick": "甲", "uid": "700000001", "messages": [{"kind": "text", "text": "在吗"}]},
        {"nick": "乙", "uid": "700000002", "messages": [{"kind": "text", "text": "发货吗"}]}]})")
        .arg(sendKey, extra);
}

QString rowOf(const QString& uid) {
    // Matches the start of data-random, so a row is found whatever group number ends it:
    // 700000001-0-1 and 700000001-0-3 both fit. The selector contains double quotes, so scripts
    // that embed it put it in single quotes.
    return QString(R"(div.chat-item-box[data-random^="%1-0-"])").arg(uid);
}

} // namespace

// The tests share one page, so each begins by loading its own scenario and relies on nothing an
// earlier one left behind. Input goes in two ways: PageDriver posts Qt events, which the page
// handles some time later, so their effects are awaited with QTRY; js() dispatches synthetic
// events, whose handlers have run by the time it returns. Results are read from simLog() and
// simState() or from the DOM.
class TodayPageTest : public QObject {
    Q_OBJECT
public:
    // Keeps only the pointer; main() owns the fixture and declares it before the test, so it
    // outlives it.
    explicit TodayPageTest(WebFixture* web) : page{web} {}

private:
    PageDriver page;

    QVariant js(const QString& expression) { return page.js(expression); }

    // simState() names the open conversation by nick, so the uid is looked up from that. With no
    // conversation open the script gives null, which becomes an empty string here.
    QString activeUid() { return js("simState().conversations.filter(c => c.nick === "
                                    "simState().active).map(c => c.uid)[0] || null").toString(); }

private slots:
    // ---- the DOM ------------------------------------------------------------------------

    void domContract_data() {
        QTest::addColumn<QString>("selector");
        QTest::addColumn<QString>("text"); // pattern for the first match's text, or empty
        // The child combinators pin the nesting: one more wrapper between the li and the box would
        // fail the rows built on this.
        const QString row = "li.chat-item > div.chat-item-box[data-random]";
        QTest::newRow("counting group") << "div.five-minute > ul > " + row << "";
        QTest::newRow("over-time group") << "div.timeout-unreply > ul > " + row << "";
        QTest::newRow("wrote-again group") << "ul.already-unreply > " + row << "";
        QTest::newRow("answered group") << "div.replied-list > ul > " + row << "";
        // The text of the first match is what gets compared, so this expects Sunshine at the top
        // of the list: an S, some stars, an e. Summer would end in r.
        QTest::newRow("masked nickname")
            << row + " > div.chat-detail > div.chat-nickname > span.nickname-span" << "^S\\*+e$";
        QTest::newRow("preview")
            << row + " > div.chat-detail > div.bottom-message > p.chat-message-content" << "^.+$";
        // Only the form is checked, since the number falls while the test runs.
        QTest::newRow("countdown")
            << "div.five-minute div.chat-item-box div.chat-time > span.chat-unreply-time"
            << "^\\d+秒后超时$";
        QTest::newRow("over time")
            << "div.timeout-unreply div.chat-item-box div.chat-time > span.chat-unreply-over-time"
            << "^已等待\\d+(分钟|小时)$";
        QTest::newRow("open row") << "ul.already-unreply div.chat-item-box.active" << "";
        QTest::newRow("message row")
            << "#msgListContainer > ul.msg-list > li.clearfix.onemsg[id^=middlePanel_list_] > "
               "div.merchantMessage" << "";
        // The pattern names the oldest message of the history, not the new 还有吗, because the first
        // match in the document is the one read.
        QTest::newRow("buyer text")
            << "div.merchantMessage > div.buyer-item > div[currentuid=\"583920177\"] > "
               "div.msg-content > p.msg-content-box" << "^到了$";
        QTest::newRow("buyer picture")
            << "div.buyer-item > div[currentuid] > div.msg-content.image-msg > img" << "";
        QTest::newRow("goods name")
            << "div.buyer-item > div[currentuid] > div.msg-content.good-card p.good-name" << "^四件套$";
        // No anchors here: the id may stand beside other text in its span, as the address may in
        // the order card below, while the price has to fill its own.
        QTest::newRow("goods id") << "div.msg-content.good-card span.good-id" << "347812001";
        QTest::newRow("goods price") << "div.msg-content.good-card span.good-price" << "^¥129.00$";
        QTest::newRow("order card") << "div.buyer-item div.msg-content.order-card" << "一号路";
        QTest::newRow("merchant row")
            << "div.merchantMessage > div.cs-item.isread > div.msg-content > p.msg-content-box"
            << "^好的亲$";
        QTest::newRow("robot reply") << "div.merchantMessage > div.cs-item.isread > div.robot-text"
                                     << "^亲，在的$";
        QTest::newRow("system row") << "div.merchantMessage > div.msg-system" << "^买家已付款$";
        QTest::newRow("notify card") << "div.merchantMessage > div.notify-card > .title"
                                     << "^订单已发货$";
        QTest::newRow("reply box")
            << "div.reply-box div.reply-input textarea#replyTextarea.custom-scroll" << "";
        // textContent runs the label 推荐话术 and the suggested reply together, hence one pattern for
        // both.
        QTest::newRow("suggestion") << "div.reply-box .gpt-suggest" << "^推荐话术亲，有的哦$";
        // The label belongs to the suggestion: in sendKeys, whose buyers bring none, the same
        // button reads 发送.
        QTest::newRow("send button, suggestion shown")
            << "div.reply-box div.reply-footer .send-btn" << "^坚持发送$";
        QTest::newRow("picture file")
            << "div.reply-footer input[type=file]#imageUpload[accept=\"image/*\"]" << "";
        QTest::newRow("emoji") << ".chat-icon-smile" << "";
        QTest::newRow("mark") << ".mark-chat" << "";
        QTest::newRow("transfer") << ".transfer-chat-wrap" << "";
    }

    // Every selector matches today's page; the redesigned layout matches none of them.
    void domContract() {
        QFETCH(QString, selector);
        QFETCH(QString, text);
        QVERIFY(page.start(showcase("standard")));
        QVERIFY2(page.count(selector) > 0, qPrintable(selector));
        if (!text.isEmpty())
            QVERIFY2(QRegularExpression(text).match(page.textOf(selector)).hasMatch(),
                     qPrintable(page.textOf(selector)));
        // Loading the second scenario replaces the first on the same page, so one selector is
        // tried on both layouts within one data row.
        QVERIFY(page.start(showcase("redesign")));
        QCOMPARE(page.count(selector), 0);
        // ... and yet it is the same workbench, its texts and header still there.
        QCOMPARE(js("document.body.innerText.includes('订单已发货')").toBool(), true);
        QCOMPARE(page.textOf(".nickname"), QStringLiteral("客服阿澄"));
    }

    // Each buyer sits in one group, known by uid behind a masked nickname that may collide.
    void groupsAndBuyerIdentity() {
        QVERIFY(loadAndWait(page.view(),
                            QUrl(sim::siteOrigin() + "/chat-merchant/?scenario=today-busy&restart=ids")));
        const QVariantList conversations = js("simState().conversations").toList();
        QMap<QString, int> perGroup;
        // Where each group's rows hang in the DOM, keyed by the group name that simState()
        // reports.
        const QMap<QString, QString> holders{{"fiveMinute", "div.five-minute > ul"},
                                             {"timeout", "div.timeout-unreply > ul"},
                                             {"alreadyUnreply", "ul.already-unreply"},
                                             {"replied", "div.replied-list > ul"}};
        // The number that ends data-random for each group; a row in timeout reads its uid followed
        // by -0-2.
        const QMap<QString, int> numbers{
            {"fiveMinute", 1}, {"timeout", 2}, {"alreadyUnreply", 3}, {"replied", 0}};
        for (const QVariant& v : conversations) {
            const QVariantMap c = v.toMap();
            const QString uid = c.value("uid").toString();
            const QString group = c.value("group").toString();
            QVERIFY2(QRegularExpression("^\\d{9}$").match(uid).hasMatch(), qPrintable(uid));
            ++perGroup[group];
            // One row in the whole page and, on the next line, one inside the expected list:
            // together they rule out a second copy in another group.
            QCOMPARE(page.count(rowOf(uid)), 1);
            QCOMPARE(page.count(holders.value(group) + " > li.chat-item > " + rowOf(uid)), 1);
            QCOMPARE(js(QString("document.querySelector('%1').dataset.random").arg(rowOf(uid)))
                         .toString(),
                     QString("%1-0-%2").arg(uid).arg(numbers.value(group)));
            // The row shows the masked name; the full nick is known here only through simState().
            QCOMPARE(page.textOf(rowOf(uid) + " span.nickname-span"), c.value("masked").toString());
            // Answered buyers show no timer. textOf() also gives an empty string when the element
            // does not exist, so either form passes.
            if (group == "replied")
                QCOMPARE(page.textOf(rowOf(uid) + " div.chat-time"), QString());
        }
        // The scenario must be busy enough for the loop to mean something: twelve or more waiting
        // buyers, and below, at least one in each group so that no entry of the two maps goes
        // untried.
        QVERIFY(perGroup.value("fiveMinute") + perGroup.value("timeout") +
                    perGroup.value("alreadyUnreply") >= 12);
        QVERIFY(perGroup.value("fiveMinute") > 0 && perGroup.value("timeout") > 0 &&
                perGroup.value("alreadyUnreply") > 0 && perGroup.value("replied") > 0);

        // Timers from the time waited: minutes, then hours from an hour on.
        auto overTimeOf = [&](const QString& nick) {
            // The row carries no plain nick to search by, so the nick is first turned into a uid
            // and the row found by that.
            const QString uid = js(QString("simState().conversations.find(c => c.nick === '%1').uid")
                                       .arg(nick)).toString();
            return page.textOf(rowOf(uid) + " div.chat-time > span.chat-unreply-over-time");
        };
        QCOMPARE(overTimeOf("momo"), QStringLiteral("已等待30分钟"));
        QCOMPARE(overTimeOf("向日葵"), QStringLiteral("已等待1小时"));

        // Two buyers behind the same masked nickname; the uid tells them apart.
        const QStringList twins = js("simState().conversations.filter(c => c.masked === "
                                     "'S*******n').map(c => c.uid)").toStringList();
        // The stars in the name are literal characters compared with ===, not a pattern.
        QCOMPARE(twins.size(), 2);
        QVERIFY(twins[0] != twins[1]);
        for (const QString& uid : twins) {
            QVERIFY(js(QString("simOpen('%1')").arg(uid)).toBool());
            QCOMPARE(activeUid(), uid);
            QCOMPARE(page.count(rowOf(uid) + ".active"), 1);
            // Counts active rows in the whole list, so opening the second twin must also have
            // taken the mark off the first.
            QCOMPARE(page.count("div.chat-item-box.active"), 1);
            // The message pane has to change along with the list: it holds one message block, and
            // that block carries this twin's uid.
            QCOMPARE(page.count(QString("div.buyer-item > div[currentuid=\"%1\"]").arg(uid)), 1);
            QCOMPARE(page.lastOf("switch").value("toUid").toString(), uid);
        }
    }

    // ---- strict mode --------------------------------------------------------------------

    void strictModeTakesOnlyRealInput_data() {
        QTest::addColumn<QString>("target");   // what is clicked, synthetic then for real
        QTest::addColumn<QString>("action");   // the log entry a real click makes
        // The confirmation button exists only once a picture has been pasted, so that row needs an
        // extra step before its target can be clicked.
        QTest::addColumn<bool>("pastePicture");
        QTest::newRow("conversation row") << rowOf("583920174") << "switch" << false;
        QTest::newRow("send button") << ".send-btn" << "text" << false;
        QTest::newRow("picture confirmation") << ".picture-confirm .btn-ok" << "picture" << true;
        QTest::newRow("mark") << ".mark-chat" << "mark" << false;
    }

    void strictModeTakesOnlyRealInput() {
        QFETCH(QString, target);
        QFETCH(QString, action);
        QFETCH(bool, pastePicture);
        QVERIFY(page.start(showcase("standard", true)));
        // Done for each target, though only the send button needs it: with an empty box a click
        // there would log nothing even when accepted.
        page.typeIntoBox("亲，在的");
        if (pastePicture) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::red);
            QGuiApplication::clipboard()->setImage(image);
            // 0x16 is the control character that Ctrl+V stands for, V being the 22nd letter; it
            // goes along as the key's text.
            page.key(Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
            QTRY_COMPARE_WITH_TIMEOUT(page.count(target), 1, kSlow);
        }
        // Fires press, release, click and Enter one after another, so whichever of them the target
        // listens for is covered. They bubble, so handlers placed on an ancestor see them too.
        js(QString(R"((function () {
            var node = document.querySelector('%1');
            ["mousedown", "mouseup"].forEach(function (type) {
                node.dispatchEvent(new MouseEvent(type, {bubbles: true}));
            });
            node.click();
            node.dispatchEvent(new KeyboardEvent("keydown", {key: "Enter", bubbles: true}));
        })())").arg(target));
        // Shows that the events did reach the page and were refused; without it, an empty action
        // log could just mean that nothing had arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!page.logOf("untrusted").isEmpty(), kSlow);
        // The absence of an entry cannot be waited for, so a late one gets 300 ms to show up.
        QTest::qWait(300);
        QCOMPARE(page.logOf(action).size(), 0);
        // Reduces the selector to the class of its last element. The row's
        // div.chat-item-box[data-random^=...] loses the bracket and gives chat-item-box;
        // .picture-confirm .btn-ok keeps its last part and gives btn-ok.
        QVERIFY(page.lastOf("untrusted").value("target").toString().contains(
            target.section(' ', -1).section('[', 0, 0).section('.', 1, 1)));

        QVERIFY(page.press(target));
        // Exactly one entry: press() posts a move, a press and a release, and together they must
        // count as a single action.
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf(action).size(), 1, kSlow);
        const QVariantMap done = page.lastOf(action);
        // The mark has no branch: for it the single log entry is the whole check.
        if (action == "switch") {
            QCOMPARE(done.value("via").toString(), QStringLiteral("mousedown"));
            QCOMPARE(done.value("toUid").toString(), QStringLiteral("583920174"));
        } else if (action == "text") {
            QCOMPARE(done.value("text").toString(), QStringLiteral("亲，在的"));
            QCOMPARE(done.value("via").toString(), QStringLiteral("button"));
            // The reply goes to Summer, the open conversation, as the draft was typed there.
            QCOMPARE(done.value("uid").toString(), QStringLiteral("583920177"));
        } else if (action == "picture") {
            QCOMPARE(done.value("via").toString(), QStringLiteral("paste"));
            // The width of the image put on the clipboard, so it was this picture that went out.
            QCOMPARE(done.value("width").toInt(), 40);
        }
    }

    // Rows answer to a mouse press only; a click, even a real one elsewhere, does nothing.
    void rowsOpenOnMousePressNotClick() {
        // Strict mode is off, so synthetic events are accepted and the two steps differ only in
        // the kind of event.
        QVERIFY(page.start(showcase("standard", false)));
        js(QString("document.querySelector('%1').click()").arg(rowOf("583920174")));
        QTest::qWait(200);
        QCOMPARE(page.logOf("switch").size(), 0);
        js(QString("document.querySelector('%1').dispatchEvent(new MouseEvent('mousedown', "
                   "{bubbles: true}))").arg(rowOf("583920174")));
        // No wait is needed: dispatchEvent runs the page's handlers before it returns.
        QCOMPARE(activeUid(), QStringLiteral("583920174"));
        QCOMPARE(page.lastOf("switch").value("via").toString(), QStringLiteral("mousedown"));
    }

    // ↑/↓ walk the list as shown, but not from inside the reply box.
    void arrowKeysWalkTheList() {
        QVERIFY(page.start(showcase("standard", true)));
        // Read from the DOM, so it is the order on screen; the uid is the part of data-random
        // before the first dash.
        const QStringList order = js("Array.from(document.querySelectorAll('div.chat-item-box'))"
                                     ".map(n => n.dataset.random.split('-')[0])").toStringList();
        QCOMPARE(order.size(), 5);
        const int open = order.indexOf("583920177");
        // The test steps one row down and one row up from the open one, so that row needs a
        // neighbour on both sides.
        QVERIFY(open > 0 && open < order.size() - 1);

        // Leaves the focus in the reply box, where the Down that follows must not change the
        // conversation.
        page.typeIntoBox("草稿");
        page.key(Qt::Key_Down);
        QTest::qWait(300);
        QCOMPARE(activeUid(), order[open]);

        // Without this the key would go to the reply box again.
        page.focusDocument();
        page.key(Qt::Key_Down);
        QTRY_COMPARE_WITH_TIMEOUT(activeUid(), order[open + 1], kSlow);
        // Two steps up from open + 1 pass over the starting row: with open at 3 the selection goes
        // 4, 3, 2. That shows Up moves on from the current row and not from the one first opened.
        page.key(Qt::Key_Up);
        page.key(Qt::Key_Up);
        QTRY_COMPARE_WITH_TIMEOUT(activeUid(), order[open - 1], kSlow);
        QCOMPARE(page.lastOf("switch").value("via").toString(), QStringLiteral("arrowUp"));

        // A scripted arrow key is refused like the clicks: it is logged as untrusted and the
        // selection stays.
        js("document.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowDown', bubbles: true}))");
        QCOMPARE(page.lastOf("untrusted").value("type").toString(), QStringLiteral("keydown"));
        QCOMPARE(activeUid(), order[open - 1]);
    }

    // ---- sending ------------------------------------------------------------------------

    void sendKeys_data() {
        QTest::addColumn<QString>("sendKey");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("keySentVia"); // empty: the key does not send
        // The draft the page holds once the key is handled, which is also the text the button then
        // sends.
        QTest::addColumn<QString>("modelAfterKey");
        QTest::addColumn<bool>("buttonSends");
        // Kept as int because QTest compares the type of each value with its column, and the
        // column is declared int.
        const int none = Qt::NoModifier, ctrl = Qt::ControlModifier;
        QTest::newRow("enter: Enter") << "enter" << "好的" << none << "enter" << "" << false;
        QTest::newRow("enter: Ctrl+Enter") << "enter" << "好的" << ctrl << "" << "好的" << true;
        QTest::newRow("ctrlEnter: Ctrl+Enter")
            << "ctrlEnter" << "好的" << ctrl << "ctrlEnter" << "" << false;
        // Enter is not the send key here, so it types a line break: 好的 becomes 好的 plus a newline,
        // and the button sends it with the newline. Ctrl+Enter, where it does not send, leaves the
        // draft unchanged.
        QTest::newRow("ctrlEnter: Enter") << "ctrlEnter" << "好的" << none << "" << "好的\n" << true;
        QTest::newRow("button: Enter") << "button" << "好的" << none << "" << "好的\n" << true;
        QTest::newRow("button: Ctrl+Enter") << "button" << "好的" << ctrl << "" << "好的" << true;
        // Enter is the send key here, yet two spaces are not sent, by the key or by the button,
        // and they stay in the box.
        QTest::newRow("enter: blank") << "enter" << "  " << none << "" << "  " << false;
    }

    void sendKeys() {
        QFETCH(QString, sendKey);
        QFETCH(QString, text);
        QFETCH(int, modifiers);
        QFETCH(QString, keySentVia);
        QFETCH(QString, modelAfterKey);
        QFETCH(bool, buttonSends);
        QVERIFY(page.start(twoBuyers(sendKey)));
        // The draft as the page's own state has it, which shows that the typed text went beyond
        // the textarea. Index 0 is 甲, the conversation that is open.
        const QString draft = "simState().conversations[0].draft";
        page.typeIntoBox(text);
        page.enter(Qt::KeyboardModifiers(modifiers));
        if (!keySentVia.isEmpty()) {
            QTRY_COMPARE_WITH_TIMEOUT(page.logOf("text").size(), 1, kSlow);
            QCOMPARE(page.lastOf("text").value("via").toString(), keySentVia);
            QCOMPARE(page.lastOf("text").value("text").toString(), text);
            QCOMPARE(page.lastOf("text").value("uid").toString(), QStringLiteral("700000001"));
            // Sent means: a merchant row at the end at once, unread, then read; the box empty.
            QCOMPARE(page.textOf("ul.msg-list > li:last-child div.cs-item p.msg-content-box"), text);
            QCOMPARE(js("document.getElementById('replyTextarea').value").toString(), QString());
            // The row starts unread and gets isread only after the scenario's readAfter of 300, so
            // this one is awaited where the checks above are not.
            QTRY_COMPARE_WITH_TIMEOUT(page.count("ul.msg-list > li:last-child div.cs-item.isread"),
                                      1, kSlow);
            // The reply takes 甲 off the waiting list and leaves 乙, who got none.
            QCOMPARE(js("simState().waiting").toStringList(), QStringList{"乙"});
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(js(draft).toString(), modelAfterKey, kSlow);
        // Where the key leaves the draft as it was, the wait above passes before the key is even
        // handled. This pause gives the key its time, so that the empty log means something.
        QTest::qWait(300);
        QCOMPARE(page.logOf("text").size(), 0);
        // The send button sends whatever the key setting; a blank box sends nothing.
        QCOMPARE(page.textOf(".send-btn"), QStringLiteral("发送"));
        QVERIFY(page.press(".send-btn"));
        if (buttonSends) {
            QTRY_COMPARE_WITH_TIMEOUT(page.logOf("text").size(), 1, kSlow);
            QCOMPARE(page.lastOf("text").value("via").toString(), QStringLiteral("button"));
            QCOMPARE(page.lastOf("text").value("text").toString(), modelAfterKey);
        } else {
            QTest::qWait(500);
            QCOMPARE(page.logOf("text").size(), 0);
            // No merchant row either: these buyers have no history, so any cs-item would be
            // something sent now.
            QCOMPARE(page.count("div.cs-item"), 0);
        }
    }

    // The same text twice in a row waits for the merchant's confirmation.
    void repeatedTextWaitsForConfirmation() {
        QVERIFY(page.start(twoBuyers("enter")));
        page.typeIntoBox("亲，在的");
        page.enter();
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf("text").size(), 1, kSlow);
        // The box was emptied by the first send, so the same text has to be typed again.
        page.typeIntoBox("亲，在的");
        page.enter();
        QTRY_COMPARE_WITH_TIMEOUT(page.count("div.repeat-interceptor-popup .btn-ok"), 1, kSlow);
        // The second text is held back, not sent: the log and the message list still have one, and
        // the box keeps its text.
        QCOMPARE(page.logOf("text").size(), 1);
        QCOMPARE(page.count("div.cs-item"), 1);
        QCOMPARE(js("document.getElementById('replyTextarea').value").toString(),
                 QStringLiteral("亲，在的"));
        // These buyers are in strict mode, so a scripted click must not count as the merchant's
        // confirmation.
        js("document.querySelector('.repeat-interceptor-popup .btn-ok').click()");
        QTest::qWait(300);
        QCOMPARE(page.logOf("text").size(), 1);

        QVERIFY(page.press(".repeat-interceptor-popup .btn-ok"));
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf("text").size(), 2, kSlow);
        // The page marks the confirmed text in its log, which tells a deliberate repeat from a
        // first send.
        QCOMPARE(page.lastOf("text").value("repeated").toBool(), true);
        QCOMPARE(page.count("div.cs-item"), 2);
        QCOMPARE(page.count("div.repeat-interceptor-popup"), 0);
        // The box is emptied only now, after the confirmation.
        QCOMPARE(js("document.getElementById('replyTextarea').value").toString(), QString());
    }

    // A lost send leaves no row and the text in the box; the next attempt gets through.
    void droppedSendsLeaveNoTrace() {
        // The numbers count send attempts from 1, whichever way they are made: the first Enter is
        // lost, the second gets through, and the button press is lost as the third.
        QVERIFY(page.start(twoBuyers("enter", R"("dropSends": [1, 3],)")));
        page.typeIntoBox("第一句");
        page.enter();
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf("sendDropped").size(), 1, kSlow);
        QCOMPARE(page.lastOf("sendDropped").value("attempt").toInt(), 1);
        QCOMPARE(page.count("div.cs-item"), 0);
        QCOMPARE(js("document.getElementById('replyTextarea').value").toString(),
                 QStringLiteral("第一句"));
        // A lost send answers nobody: both buyers are still waiting.
        QCOMPARE(js("simState().waiting.length").toInt(), 2);

        // The text and the focus are still in the box, so Enter alone is enough.
        page.enter(); // the retry: attempt 2 arrives
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf("text").size(), 1, kSlow);
        QCOMPARE(page.textOf("ul.msg-list > li:last-child p.msg-content-box"),
                 QStringLiteral("第一句"));
        page.typeIntoBox("第二句");
        QVERIFY(page.press(".send-btn")); // attempt 3 is lost too
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf("sendDropped").size(), 2, kSlow);
        // The one row is 第一句; the lost second text added none.
        QCOMPARE(page.count("div.cs-item"), 1);
    }

    // An open material panel swallows Enter until it is closed.
    void materialPanelSwallowsEnter() {
        QVERIFY(page.start(twoBuyers("enter")));
        // The flag on the buyer's message is what opens the panel, and the buyer is addressed by
        // nick.
        js(R"(simAddMessage("甲", {"kind": "text", "text": "发个链接", "materialPanel": true}))");
        QTRY_COMPARE_WITH_TIMEOUT(page.count("div.material-panel"), 1, kSlow);
        page.typeIntoBox("好的");
        page.enter();
        // This entry proves that the key reached the page; only then does the empty text log below
        // show that the panel stopped it.
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf("enterSwallowed").size(), 1, kSlow);
        QCOMPARE(page.logOf("text").size(), 0);
        QVERIFY(page.press(".material-panel .material-close"));
        QTRY_COMPARE_WITH_TIMEOUT(page.count("div.material-panel"), 0, kSlow);
        // The press on the close button can take the focus out of the box, and a key goes to
        // whatever has it. The draft typed earlier is still there to be sent.
        js("document.getElementById('replyTextarea').focus()");
        page.enter();
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf("text").size(), 1, kSlow);
    }

    // A picture chosen through the file input goes into the open conversation at once.
    void pictureFromTheFileInput() {
        QVERIFY(page.start(twoBuyers("enter")));
        // A script cannot give a file input a path, but it can assign a FileList, which
        // DataTransfer builds. Assigning one fires no change event, so that is dispatched by hand.
        // The page accepts it in strict mode as well, unlike synthetic clicks and keys.
        js(R"((function () {
            var canvas = document.createElement("canvas");
            canvas.width = 24; canvas.height = 18;
            canvas.toBlob(function (blob) {
                var files = new DataTransfer();
                files.items.add(new File([blob], "a.png", {type: "image/png"}));
                var input = document.getElementById("imageUpload");
                input.files = files.files;
                input.dispatchEvent(new Event("change", {bubbles: true}));
            }, "image/png");
        })())");
        // toBlob delivers the picture through a callback, after js() has returned, so the log
        // entry has to be awaited.
        QTRY_COMPARE_WITH_TIMEOUT(page.logOf("picture").size(), 1, kSlow);
        const QVariantMap sent = page.lastOf("picture");
        QCOMPARE(sent.value("via").toString(), QStringLiteral("file"));
        // The canvas was 24 wide, so the entry is about this picture.
        QCOMPARE(sent.value("width").toInt(), 24);
        QCOMPARE(sent.value("uid").toString(), QStringLiteral("700000001"));
        QCOMPARE(page.count("ul.msg-list > li:last-child div.cs-item div.image-msg > img"), 1);
    }

    // ---- notices ------------------------------------------------------------------------

    void noticesCoverThePage_data() {
        QTest::addColumn<QString>("kind");
        // The element that must lie on top of the page. An empty text in the next column skips the
        // check of the wording.
        QTest::addColumn<QString>("cover");
        QTest::addColumn<QString>("text");
        QTest::newRow("logged in elsewhere") << "elsewhere" << ".layer-box" << "账户在别处登录 请刷新重登。";
        QTest::newRow("login expired") << "expired" << ".layer-box" << "登录已过期";
        QTest::newRow("dialog") << "dialog" << ".el-dialog__wrapper" << "";
        QTest::newRow("modal") << "modal" << ".v-modal" << "";
    }

    void noticesCoverThePage() {
        QFETCH(QString, kind);
        QFETCH(QString, cover);
        QFETCH(QString, text);
        QVERIFY(page.start(showcase("standard", true)));
        js(QString(R"(simAddIncident({"kind": "%1"}))").arg(kind));
        QTRY_COMPARE_WITH_TIMEOUT(page.count(cover), 1, kSlow);
        if (!text.isEmpty())
            QCOMPARE(page.textOf("div.layer-box > p"), text);
        // Whatever a person would point at lies under the notice.
        const QString covered =
            QString("Array.from(document.querySelectorAll('div.chat-item-box, .send-btn, "
                    "textarea')).every(function (node) {"
                    "  var r = node.getBoundingClientRect();"
                    "  var top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);"
                    "  return top !== null && top.closest('%1') !== null; })")
                .arg(cover);
        // elementFromPoint gives the topmost element at each centre, which must be the cover or
        // lie inside it. A centre outside the viewport gives null and counts as uncovered.
        QVERIFY(js(covered).toBool());
        // The events carry coordinates, not an element, so the browser hands them to whatever is
        // topmost there: the notice and not the row beneath it.
        const QPointF row = page.centreOf(rowOf("583920174"));
        QWidget* target = page.inputTarget();
        for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QApplication::postEvent(target, new QMouseEvent(type, row, target->mapToGlobal(row),
                                                            Qt::LeftButton, Qt::LeftButton,
                                                            Qt::NoModifier));
        QTest::qWait(500);
        // The same press switches conversations in strictModeTakesOnlyRealInput, so the empty log
        // here is the notice's doing.
        QCOMPARE(page.logOf("switch").size(), 0);
    }

    // "Connecting" shows until a conversation opens; a log-out leaves for the login page.
    void connectingAndLoggedOut() {
        // No buyer is marked open, and the incident's "until" is "never", so the connecting text
        // stays until the test opens a conversation itself.
        QVERIFY(page.start(R"({"shape": "today", "buyers": [{"nick": "甲",
            "messages": [{"kind": "text", "text": "在吗"}]}],
            "incidents": [{"kind": "connecting", "until": "never"}]})"));
        QTRY_COMPARE_WITH_TIMEOUT(page.textOf("div.connecting"), QStringLiteral("正在连接服务器..."),
                                  kSlow);
        QCOMPARE(page.count("#replyTextarea"), 0);
        // simOpen() takes a nick here and a uid in groupsAndBuyerIdentity; this buyer was given no
        // uid.
        QVERIFY(js("simOpen('甲')").toBool());
        QCOMPARE(page.count("div.connecting"), 0);

        // Created before the log-out so that it records the login page's load even when that ends
        // while the address is still being polled.
        QSignalSpy loads(page.view(), &BrowserView::loadFinished);
        js(R"(simAddIncident({"kind": "loggedOut"}))");
        QTRY_VERIFY_WITH_TIMEOUT(page.view()->url().path().startsWith("/login"), kSlow);
        // The address can change before the page has loaded, so the text is read only after a load
        // has finished.
        QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty(), kSlow);
        QVERIFY(js("document.body.innerText").toString().contains(QStringLiteral("登录")));
    }

    // ---- shipped scenarios --------------------------------------------------------------

    void shippedScenarios_data() {
        QTest::addColumn<QString>("name");
        // The value the scenario's own JSON must carry; the page itself is not asked for it.
        QTest::addColumn<bool>("strict");
        QTest::newRow("demo") << "demo" << false;
        QTest::newRow("today") << "today" << true;
        QTest::newRow("today-busy") << "today-busy" << true;
    }

    void shippedScenarios() {
        QFETCH(QString, name);
        QFETCH(bool, strict);
        // Text that fails to parse gives an empty object, and the shape comparison below then
        // fails.
        const QJsonObject scenario = QJsonDocument::fromJson(sim::shippedScenario(name)).object();
        QCOMPARE(scenario.value("shape").toString(), QStringLiteral("today"));
        QCOMPARE(scenario.value("strict").toBool(), strict);
        QVERIFY(loadAndWait(page.view(), QUrl(sim::siteOrigin() + "/chat-merchant/?scenario=" +
                                              name + "&restart=shipped-" + name)));
        QCOMPARE(js("simState().shape").toString(), QStringLiteral("today"));
        QTRY_VERIFY_WITH_TIMEOUT(page.count("div.chat-item-box[data-random]") > 0, kSlow);
        // find() gives undefined when no entry matches, so opening a shipped scenario must not by
        // itself cause a refused event.
        QCOMPARE(js("typeof simLog().find(e => e.action === 'untrusted')").toString(),
                 QStringLiteral("undefined"));
    }
};

int main(int argc, char** argv) {
    // Comes before QApplication because Qt WebEngine needs custom URL schemes registered before
    // the application object exists.
    sim::registerScheme();
    QApplication app(argc, argv);
    WebFixture web;
    // The simulated site is put on the profile before the first test loads a page from it.
    sim::install(web.app.profile());
    TodayPageTest test(&web);
    // The exit code is the number of failed tests, so zero means success.
    return QTest::qExec(&test, argc, argv);
}

#include "test_today_page.moc"
