// Chat probe: reads the chat workbench and returns what it found as one object. PROFILE (the
// page profile: selectors per role and the texts to look for) and the shared page helpers
// (kelvarinPage) are defined before this body. Reading never navigates, reloads or steps back:
// a page it cannot read is reported as such ("pageChanged"), never as a page nobody waits on. Run as a function body in a world of its own, so
// that no page script can see or change it: the object is the script's result, and every
// text a buyer typed stays inside its own field.
//
// Result: {shape, marker, missing, waitingRows, answeredRows, ownRows} when there is no
// message to decide on, marker one of "nobodyWaiting", "loginExpired", "nothingOpen",
// "takenOver", "loggedOut", "offline", "covered" (a dialog of the platform lies over the
// workbench), "pageChanged"; else {shape, message, uid, messageId, waitingRows, answeredRows,
// merchantRows, ownRows}, message being
// {kind, rowClass, text, strip, nickname, replyBox, waiting, recommended, countdownSeconds}.
// kind says what the newest row is ("text": the buyer's words; "merchant", "card", "sticker",
// "goodsCard", "system", "addressChange", "unknown"). strip: text is the buyer's own words as
// the page shows them; the program strips their punctuation before matching (the rule tester
// does the same with typed sentences).

var TEXTS = PROFILE.texts;
var find = kelvarinPage.find;
var findAll = kelvarinPage.findAll;
var matchesAny = kelvarinPage.matchesAny;
var listOf = kelvarinPage.listOf;

function roles(shape) {
    return PROFILE.shapes[shape].roles;
}

function containsAny(text, needles) {
    for (var i = 0; i < needles.length; i++) {
        if (text.indexOf(needles[i]) >= 0)
            return true;
    }
    return false;
}

function marker(name, shape) {
    return {marker: name, shape: shape};
}

// The roles of a list the page does not show.
function missingOf(shape, names) {
    var r = roles(shape);
    var missing = [];
    for (var i = 0; i < names.length; i++) {
        if (!find(r[names[i]]))
            missing.push(names[i]);
    }
    return missing;
}

// The digits of a page text read as one number, as the page's countdowns are written.
function digitsOf(text) {
    var digits = String(text).replace(/[^0-9]/g, "").replace(/^0+/, "");
    if (digits == "")
        return 0;
    return digits.length > 10 ? 2147483647 : Math.min(parseInt(digits, 10), 2147483647);
}

// The session is gone or taken: nothing on the page may be acted on. Notices are read from
// their containers; the whole body only when there is no conversation to read (a buyer's
// message that quotes a notice must not stop the replies).
function sessionMarker(shape, noticeRoles, messageList) {
    var href = location.href;
    if (containsAny(href, listOf(TEXTS.loginUrl)))
        return marker("loggedOut", shape);
    var text = "";
    for (var i = 0; i < noticeRoles.length; i++) {
        var notices = findAll([noticeRoles[i]]);
        for (var j = 0; j < notices.length; j++)
            text += "\n" + notices[j].innerText;
    }
    if (!messageList && document.body)
        text += "\n" + document.body.innerText;
    if (containsAny(text, listOf(TEXTS.takenOverElsewhere)))
        return marker("takenOver", shape);
    if (containsAny(text, listOf(TEXTS.loginExpired)))
        return marker("loginExpired", shape);
    return null;
}

function firstNumber(pattern, text) {
    var match = new RegExp(pattern).exec(text);
    return match ? parseInt(match[1], 10) : -1;
}

// A row's timer: seconds left while counting down, minutes waited once over time.
function rowTimer(row, r) {
    var countdown = find(r.rowCountdown, row);
    var over = find(r.rowOverTime, row);
    var timer = {seconds: -1, overMinutes: -1};
    if (countdown)
        timer.seconds = firstNumber(TEXTS.countdown, countdown.innerText);
    if (over) {
        var minutes = firstNumber(TEXTS.overMinutes, over.innerText);
        var hours = firstNumber(TEXTS.overHours, over.innerText);
        timer.overMinutes = hours >= 0 ? hours * 60 : Math.max(minutes, 0);
    }
    return timer;
}

function todayAttribute(element, name) {
    return kelvarinPage.attribute(element, PROFILE.shapes.today.attributes[name]);
}

// The buyer's uid a conversation row carries, as the profile says where and how to cut it.
function rowUid(row) {
    return todayAttribute(row, "rowUid");
}

// A count of waiting buyers the page shows beside its lists (a badge, the window title); 0
// when it shows none.
function waitingShown(r) {
    var badge = r.waitingBadge ? find(r.waitingBadge) : null;
    var count = badge ? digitsOf(badge.innerText) : 0;
    if (TEXTS.waitingTitle)
        count = Math.max(count, firstNumber(TEXTS.waitingTitle, document.title));
    return count;
}

// A dialog of the platform over the workbench: what it covers cannot be reached, and the
// merchant must close it. Its visible element, or null.
function coveringDialog(r, targets) {
    var dialogs = [];
    var selectors = listOf(r.overlays);
    for (var s = 0; s < selectors.length; s++)
        dialogs = dialogs.concat(findAll([selectors[s]]));
    for (var i = 0; i < dialogs.length; i++) {
        if (!kelvarinPage.isVisible(dialogs[i]))
            continue;
        for (var t = 0; t < targets.length; t++) {
            if (!targets[t] || !kelvarinPage.isVisible(targets[t]))
                continue;
            var top = kelvarinPage.coveredBy(targets[t]);
            if (top && (top === dialogs[i] || dialogs[i].contains(top)))
                return dialogs[i];
        }
    }
    return null;
}

function insideAny(element, holders) {
    for (var i = 0; i < holders.length; i++) {
        if (holders[i].contains(element))
            return true;
    }
    return false;
}

// The conversations the list shows in no waiting group: answered, their previews showing the
// newest row. A reply the merchant typed on the phone moves a buyer here, whichever
// conversation is open.
function answeredRows(r, waiting) {
    var rows = findAll(r.conversationRow);
    var answered = [];
    var listed = {};
    for (var i = 0; i < rows.length && answered.length < 500; i++) {
        var uid = rowUid(rows[i]);
        if (uid === "" || waiting[uid] || listed[uid])
            continue;
        listed[uid] = true;
        var preview = find(r.rowPreview, rows[i]);
        var nickname = find(r.rowNickname, rows[i]);
        answered.push({uid: uid, preview: preview ? preview.innerText : "",
                       nickname: nickname ? nickname.innerText : ""});
    }
    return answered;
}

// The rows Kelvarin's own sends left, as the page actions saw them appear ({uid, id}).
function ownRows() {
    return typeof kelvarinActions !== "undefined" && kelvarinActions.ownRows
               ? kelvarinActions.ownRows() : [];
}

// The chat workbench as it is today: rows wrapped alike, buyers known by uid.
function inspectToday() {
    var r = roles("today");
    var messageList = find(r.messageList);
    var session = sessionMarker("today", r.notices, messageList);
    if (session)
        return session;

    var waitingRows = [];
    var seen = {};
    var againGroups = findAll(r.againGroup);
    for (var g = 0; g < r.waitingGroups.length; g++) {
        var groups = findAll([r.waitingGroups[g]]);
        for (var k = 0; k < groups.length; k++) {
            var rows = findAll(r.conversationRow, groups[k]);
            // Entries in a waiting group that are no conversation rows: the rows changed.
            if (rows.length == 0 && groups[k].children.length > 0)
                return {marker: "pageChanged", shape: "today", missing: ["conversationRow"]};
            for (var n = 0; n < rows.length; n++) {
                var uid = rowUid(rows[n]);
                // A waiting row whose buyer cannot be told is a page that changed.
                if (uid === "")
                    return {marker: "pageChanged", shape: "today", missing: ["rowUid"]};
                if (seen[uid])
                    continue;
                seen[uid] = true;
                var timer = rowTimer(rows[n], r);
                var preview = find(r.rowPreview, rows[n]);
                var rowNick = find(r.rowNickname, rows[n]);
                waitingRows.push({uid: uid, group: g, seconds: timer.seconds,
                                  overMinutes: timer.overMinutes,
                                  preview: preview ? preview.innerText : "",
                                  nickname: rowNick ? rowNick.innerText : "",
                                  again: insideAny(rows[n], againGroups)});
            }
        }
    }
    var answered = answeredRows(r, seen);
    var active = find(r.activeRow);
    var dialog = coveringDialog(r, [find(r.conversationList), find(r.replyBox),
                                    find(r.messageList)]);
    if (dialog)
        return {marker: "covered", shape: "today", missing: [kelvarinPage.describe(dialog)]};
    // The page says buyers wait, yet no waiting row could be read: never "nobody waiting".
    if (waitingRows.length == 0 && waitingShown(r) > 0)
        return {marker: "pageChanged", shape: "today", missing: ["waitingGroups"]};
    if (!active && waitingRows.length == 0)
        return {marker: "nobodyWaiting", shape: "today", answeredRows: answered,
                ownRows: ownRows()};

    var missing = missingOf("today", PROFILE.shapes.today.requiredOpen);
    if (missing.length > 0) {
        // Nobody open yet but buyers waiting: the next step is to open one, not to alarm.
        if (!active && waitingRows.length > 0 && missing.indexOf("activeRow") >= 0 &&
            find(r.conversationRow))
            return {marker: "nothingOpen", shape: "today", waitingRows: waitingRows,
                    answeredRows: answered, ownRows: ownRows()};
        return {marker: "pageChanged", shape: "today", missing: missing};
    }

    var openUid = rowUid(active);
    if (openUid === "")
        return {marker: "pageChanged", shape: "today", missing: ["rowUid"]};
    // The pane must show the open row's buyer; while it still shows another, wait.
    var uidCells = findAll(r.buyerUid, messageList);
    for (var u = 0; u < uidCells.length; u++) {
        if (todayAttribute(uidCells[u], "openUid") != openUid)
            return {marker: "nothingOpen", shape: "today", waitingRows: waitingRows,
                    answeredRows: answered, ownRows: ownRows()};
    }

    // The newest row that someone wrote: system rows say nothing about who answered.
    var items = findAll(r.messageRow, messageList);
    var last = null;
    var lastKind = "";
    for (var i = items.length - 1; i >= 0; i--) {
        var item = items[i];
        // An order to confirm is the buyer's, whatever wraps it.
        if (matchesAny(item, r.buyerRow) || (r.orderConfirm && matchesAny(item, r.orderConfirm))) {
            last = item;
            lastKind = "buyer";
        } else if (matchesAny(item, r.merchantRow) || matchesAny(item, r.robotRow)) {
            last = item;
            lastKind = "merchant";
        } else {
            continue;
        }
        break;
    }

    var kind;
    var text = "";
    var rowClass;
    var strip = false;
    if (!last) {
        kind = "merchant"; // nothing to answer in this conversation
        rowClass = "";
    } else if (lastKind == "merchant") {
        kind = "merchant";
        rowClass = "cs-item";
    } else {
        rowClass = "buyer-item";
        var box = find(r.messageText, last);
        if (r.orderConfirm && matchesAny(last, r.orderConfirm))
            kind = "addressChange";
        else if (matchesAny(last, r.goodsCard))
            kind = "goodsCard";
        else if (box && box.innerText.trim() != "") {
            kind = "text";
            text = box.innerText;
            strip = true;
        }
        else if (matchesAny(last, r.pictureMessage))
            kind = "sticker";
        else
            kind = "unknown";
    }

    // The goods the conversation is about (its newest goods card), and its last few rows,
    // for answers that look beyond keywords.
    var goods = null;
    var recent = [];
    for (var j = items.length - 1; j >= 0; j--) {
        var isBuyer = matchesAny(items[j], r.buyerRow);
        var isMerchant = !isBuyer && matchesAny(items[j], r.merchantRow);
        if (!goods && isBuyer && r.goodsCardId && find(r.goodsCard, items[j])) {
            var idCell = find(r.goodsCardId, items[j]);
            var nameCell = r.goodsCardName ? find(r.goodsCardName, items[j]) : null;
            var idMatch = idCell ? /(\d{3,})/.exec(idCell.innerText) : null;
            if (idMatch)
                goods = {id: idMatch[1], name: nameCell ? nameCell.innerText : ""};
        }
        if (recent.length < 6 && (isBuyer || isMerchant)) {
            var said = find(r.messageText, items[j]);
            if (said && said.innerText.trim() != "")
                recent.unshift({buyer: isBuyer, text: said.innerText});
        }
    }

    // The merchant's rows (not the platform robot's), newest last: a reply typed on the phone
    // shows here whatever the newest row is.
    var merchantRows = [];
    for (var m = Math.max(0, items.length - 40); m < items.length; m++) {
        if (!matchesAny(items[m], r.merchantRow) || matchesAny(items[m], r.robotRow))
            continue;
        var words = find(r.messageText, items[m]);
        merchantRows.push({id: todayAttribute(items[m], "messageId"),
                           text: (words || items[m]).innerText});
    }

    var timer = rowTimer(active, r);
    var nickname = find(r.rowNickname, active);
    var replyBox = find(r.replyBox);
    var recommend = r.recommendButton ? find(r.recommendButton) : null;
    var messageId = last ? todayAttribute(last, "messageId") : "";
    return {
        shape: "today",
        message: {
            kind: kind,
            rowClass: rowClass,
            text: text,
            strip: strip,
            nickname: nickname ? nickname.innerText : "",
            replyBox: kelvarinPage.boxText(replyBox, PROFILE.shapes.today.replyBoxKind),
            waiting: waitingRows.length,
            recommended: !!(recommend && recommend.innerText == TEXTS.recommendLabel),
            countdownSeconds: timer.seconds >= 0 ? timer.seconds : 0
        },
        uid: openUid,
        messageId: messageId,
        goods: goods,
        recent: recent,
        waitingRows: waitingRows,
        answeredRows: answered,
        merchantRows: merchantRows,
        ownRows: ownRows()
    };
}

// The older layout of the chat workbench: read as it has always been read.
function inspectClassic() {
    var r = roles("classic");
    var first = function(role) { return find(r[role]); };
    var connectFail = first("connectFail");
    var alertBox = first("alertBox");
    var messageBoxTitle = first("messageBoxTitle");
    var countdown = first("countdown");
    var overTime = first("overTime");

    if (containsAny(location.href, listOf(TEXTS.loginUrl)))
        return marker("loggedOut", "classic");

    // Notices of the page come before any conversation: they say whether it can be read. The
    // page is never reloaded from here: the merchant is told, and the next probe reads again.
    if (connectFail)
        return marker("offline", "classic");
    if (alertBox) {
        var alertBody = find(r.alertBody, alertBox);
        if (alertBody && alertBody.innerText == TEXTS.networkProblem)
            return marker("offline", "classic");
        if (alertBody && alertBody.innerText == TEXTS.classicElsewhere)
            return marker("takenOver", "classic");
        return {marker: "covered", shape: "classic", missing: ["alertBox"]};
    }
    if (messageBoxTitle) {
        if (messageBoxTitle.innerText == TEXTS.classicExpired)
            return marker("loginExpired", "classic");
        var wrapper = first("messageBoxWrapper");
        if (!wrapper)
            return {marker: "covered", shape: "classic", missing: ["messageBoxTitle"]};
        // A notice box of the platform with a wrapper of its own is taken off the page, and
        // the page read as it shows then.
        wrapper.parentNode.removeChild(wrapper);
    }

    // An advertisement covers the reply box until it is closed.
    var advert = first("advertClose");
    if (advert)
        advert.click();

    // Who is waiting; a conversation in dispute shows in both lists and counts half in each.
    var x = 0;
    for (var w = 0; w < r.waitingRows.length; w++)
        x += findAll([r.waitingRows[w]]).length;
    x -= findAll(r.argueBadge).length / 2;
    if (x <= 0)
        return marker("nobodyWaiting", "classic");
    var msgList = first("messageList");
    if (!msgList)
        return marker("nothingOpen", "classic");

    // What the dispatcher decides with besides the message: the merchant's draft, the
    // waiting count, the recommended reply and the time left to answer.
    var paodingButton = first("recommendButton");
    var recommended = !!(paodingButton && paodingButton.innerText == TEXTS.recommendLabel);
    var countdownSeconds = countdown ? digitsOf(countdown.innerText) : 0;
    var replyBoxText = first("replyBox").value;

    // The conversation's nickname, for the caption and the log.
    var userName = first("conversationNickname").innerText;

    // The newest message: its row's first element tells who wrote it.
    var lastMessage = null;
    var className = "";
    try {
        lastMessage = msgList.lastChild.getElementsByTagName("div")[0];
        className = lastMessage.className;
    } catch (err) {
        console.error(err);
    }

    // The buyer's text, or the kind of row that holds no buyer text.
    var kind = "text";
    var content = "";
    var strip = false;
    switch (className) {
    case "buyer-item":
        var contentBox = find(r.messageText, lastMessage);
        if (contentBox) {
            content = buyerText(contentBox.innerText);
        } else {
            // A card sent by the buyer: its paragraph, if it has one.
            var holder = lastMessage.lastElementChild;
            var paragraph = holder ? holder.getElementsByTagName("p")[0] : null;
            if (paragraph)
                content = paragraph.innerText;
            else
                kind = "card";
        }
        break;
    case "stateful-double-column-card":
    case "salereturn-success-box":
    case "cs-item isread":
    case "cs-item unread":
    case "cs-item unread callback":
        kind = "merchant";
        break;
    case "msg-system":
        // Another agent has taken the conversation (or the platform wrote last): nothing to
        // answer here.
        kind = "merchant";
        break;
    case "system-msg-31":
        var notices = findAll(r.systemNotice);
        var systemText = notices[notices.length - 1].innerText;
        kind = "system";
        if (systemText.indexOf("请") >= 0 || systemText.indexOf("机器人") >= 0) {
            // The buyer's message just before the notice, unchanged.
            var messages = findAll(r.messageRow);
            var before = messages.length >= 2 ? messages[messages.length - 2].lastElementChild
                                              : null;
            if (before && before.className == "buyer-item") {
                kind = "text";
                content = before.innerText;
            }
        }
        break;
    case "notify-card":
        var items = findAll(r.messageRow);
        kind = "goodsCard";
        if (items.length >= 2) {
            var previous = items[items.length - 2].lastElementChild;
            if (previous && previous.className == "buyer-item") {
                var previousText = previous.innerText;
                if (previousText.length > 30) {
                    kind = "card";
                } else {
                    kind = "text";
                    content = buyerText(previousText);
                }
            }
        }
        break;
    case "order-confirm-card":
        var confirm = find(r.orderConfirmButtons, null, 1);
        if (confirm)
            confirm.click();
        kind = "addressChange";
        break;
    default:
        kind = "unknown";
    }

    return {
        shape: "classic",
        message: {
            kind: kind,
            rowClass: className,
            text: kind == "text" ? content : "",
            strip: strip,
            nickname: userName,
            replyBox: replyBoxText,
            waiting: x,
            recommended: recommended,
            countdownSeconds: countdownSeconds
        }
    };

    // A buyer's raw text (to be stripped); an empty text falls back to the chat list preview
    // line, which is taken unchanged; an empty preview is a sticker.
    function buyerText(text) {
        if (text == "") {
            var preview = first("conversationPreview").innerText;
            if (preview == "")
                kind = "sticker";
            return preview;
        }
        strip = true;
        return text;
    }
}

// Which layout the page shows decides how it is read: a shape is the page's only when every
// role it requires is there. The older layout is read only on a page that shows nothing of
// today's; a page that is neither fully has changed.
function inspectPage() {
    var todayMissing = missingOf("today", PROFILE.shapes.today.required);
    if (todayMissing.length == 0)
        return inspectToday();
    var classicMissing = missingOf("classic", PROFILE.shapes.classic.required);
    if (classicMissing.length == 0 && !find(PROFILE.shapes.today.detect))
        return inspectClassic();
    var session = sessionMarker("unknown", roles("today").notices, null);
    if (session)
        return session;
    return {marker: "pageChanged", shape: "unknown",
            missing: find(PROFILE.shapes.today.detect) ? todayMissing
                                                       : todayMissing.concat(classicMissing)};
}

// The marketplace shop the workbench is logged in to, as its header names it; empty on a
// page that does not show it (the role is optional).
function shopNameShown() {
    var selectors = roles("today").shopName;
    var name = selectors ? find(selectors) : null;
    return name ? String(name.innerText || "").trim() : "";
}

// A reader that throws, or a selector this browser refuses, has not read the page.
function read() {
    var report;
    try {
        report = inspectPage();
    } catch (err) {
        return {marker: "pageChanged", shape: "unknown", missing: ["probe: " + err]};
    }
    var refused = kelvarinPage.refused();
    if (refused.length > 0)
        return {marker: "pageChanged", shape: report ? report.shape : "unknown",
                missing: refused};
    report.shopName = shopNameShown();
    return report;
}

return read();
