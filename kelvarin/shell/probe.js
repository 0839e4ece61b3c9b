// Chat probe: inspects the open conversation of the chat workbench and reports it with one
// alert() as its very last action (or reports nothing). Run as a function body: an element
// that is read without a test first throws, which ends the run without a report.
//
// Message report: nine fields joined by "<br>":
//   [有信], class of the last message, buyer text or marker, nickname, reply box text,
//   waiting count, 1, F8 flag, countdown text.
// Special reports: "[无人]", "[过期]", "[无信]".

// Characters removed from a buyer's text before it is matched against the rules.
var STRIP_CHARS = " !\"#$%&()*+,-/:;<=>?@[\\]^_`{|}~、。！，？";

function stripText(text) {
    var out = "";
    for (var i = 0; i < text.length; i++) {
        if (STRIP_CHARS.indexOf(text.charAt(i)) < 0)
            out += text.charAt(i);
    }
    return out;
}

// A buyer's raw text as field 3: an empty text falls back to the chat list preview line.
function buyerText(text) {
    if (text == "") {
        var preview = document.querySelector(".chat-item>div>.chat-detail>.bottom-message").innerText;
        return preview == "" ? "[表情]" : preview;
    }
    return stripText(text);
}

function firstOfClass(name) {
    return document.getElementsByClassName(name)[0];
}

function lastOfClass(name) {
    var all = document.getElementsByClassName(name);
    return all[all.length - 1];
}

// Reads the page; returns the report, or null when this run reports nothing.
function inspectPage() {
    // Everything the run looks at, read once before anything changes the page.
    var sid = 1;
    var nicknameCount = document.getElementsByClassName("nickname").length;
    var connectFail = firstOfClass("connectFail");
    var alertBox = firstOfClass("alert");
    var messageBoxTitle = firstOfClass("el-message-box__title");
    var recallNote = firstOfClass("chat-message-content");
    var countdown = firstOfClass("chat-unreply-time");
    var overTime = firstOfClass("chat-unreply-over-time");

    // No conversation list means the chat workbench is not showing: go back to it.
    if (nicknameCount == 0)
        window.history.back();

    // A recalled message leaves the conversation without a countdown until the page is
    // loaded again.
    if (recallNote && !countdown && recallNote.innerText == "对方撤回了一条消息" && !overTime)
        window.location.reload();

    // Notices of the page come before any conversation: they say whether it can be read.
    if (connectFail) {
        window.location.reload();
        return null;
    }
    if (alertBox) {
        var alertBody = alertBox.getElementsByClassName("body")[0];
        if (alertBody && alertBody.innerText == "网络出现问题，请检查后刷新")
            window.location.reload();
        else if (alertBody && alertBody.innerText == "账户在别处登录,请刷新。")
            return "[无人]";
        return null;
    }
    if (messageBoxTitle) {
        if (document.querySelector(".el-message-box__title").innerText == "登录过期")
            return "[过期]";
        var wrapper = firstOfClass("el-message-box__wrapper");
        if (wrapper)
            wrapper.parentNode.removeChild(wrapper);
        else
            window.location.reload();
        return null;
    }

    // An advertisement covers the reply box until it is closed.
    var advert = firstOfClass("ICN_outerWrapper_290 ICN_type-close_290");
    if (advert)
        advert.click();

    // Who is waiting; a conversation in dispute shows in both lists and counts half in each.
    var x = document.querySelectorAll(".timeout-unreply>ul>li").length +
            document.querySelectorAll(".five-minute>ul>li").length -
            document.getElementsByClassName("is-argue").length / 2;
    if (x <= 0)
        return "[无人]";
    var msgList = firstOfClass("msg-list");
    if (!msgList)
        return "[无信]";

    // What the dispatcher decides with besides the message: the merchant's draft, the
    // waiting count, the recommended reply and the time left to answer.
    var paodingButton = firstOfClass("paoding-msg-btn");
    var isPaodingMsg = paodingButton && paodingButton.innerText == "一键发送(F8)" ? 1 : 0;
    var countdownSec = countdown ? countdown.innerText : "0秒后超时";
    var tail = document.querySelector("#replyTextarea").value + "<br>" + x + "<br>" + sid + "<br>" +
               isPaodingMsg + "<br>" + countdownSec;

    // The conversation's nickname, for the caption and the log.
    var userName = document.querySelector(".chat-item>div>.chat-detail>div>.nickname-span").innerText;

    // The newest message: its row's first element tells who wrote it.
    var lastMessage = null;
    var className = "";
    try {
        lastMessage = msgList.lastChild.getElementsByTagName("div")[0];
        className = lastMessage.className;
    } catch (err) {
        console.error(err);
    }

    var head = "[有信]<br>" + className;

    // Field 3: the buyer's text, or a marker for what is no buyer text.
    var content;
    switch (className) {
    case "buyer-item":
        var contentBox = lastMessage.getElementsByClassName("msg-content-box")[0];
        if (contentBox) {
            content = buyerText(contentBox.innerText);
        } else {
            // A card sent by the buyer: its paragraph, if it has one.
            var paragraph = lastMessage.lastChild.getElementsByTagName("p")[0];
            content = paragraph ? paragraph.innerText : "[左卡]";
        }
        break;
    case "stateful-double-column-card":
    case "salereturn-success-box":
    case "cs-item isread":
    case "cs-item unread":
    case "cs-item unread callback":
        content = "[客服]";
        break;
    case "msg-system":
        // Another agent has taken the conversation: reload and report nothing.
        if (lastOfClass("msg-system").innerText.indexOf("正在处理此对话") >= 0) {
            window.location.reload();
            return null;
        }
        content = "[客服]";
        break;
    case "system-msg-31":
        var systemText = lastOfClass("system-msg-31").innerText;
        content = "[系统]";
        if (systemText.indexOf("请") >= 0 || systemText.indexOf("机器人") >= 0) {
            // The buyer's message just before the notice, unchanged.
            var messages = document.querySelectorAll(".onemsg");
            var before = messages[messages.length - 2].lastElementChild;
            if (before.className == "buyer-item")
                content = before.innerText;
        }
        break;
    case "notify-card":
        var items = document.querySelectorAll(".onemsg");
        content = "[中卡]";
        if (items.length >= 2) {
            var previous = items[items.length - 2].lastElementChild;
            if (previous.className == "buyer-item") {
                var previousText = previous.innerText;
                content = previousText.length > 30 ? "[左卡]" : buyerText(previousText);
            }
        }
        break;
    case "order-confirm-card":
        document.querySelectorAll(".order-confirm-card>.footer>.btn-wrapper>i")[1].click();
        content = "[修址]";
        break;
    default:
        content = "[未知]";
    }

    return head + "<br>" + content + "<br>" + userName + "<br>" + tail;
}

// The report goes out last; nothing follows it.
var report = inspectPage();
if (report !== null)
    alert(report);
