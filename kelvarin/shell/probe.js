// Chat probe: reads the chat workbench and returns what it found as one object, or null when
// this run reports nothing. PROFILE (the page profile: selectors per role and the texts to
// look for) is defined before this body. Run as a function body in a world of its own, so
// that no page script can see or change it: the object is the script's result, and every
// text a buyer typed stays inside its own field.
//
// Result: {shape, marker, missing, waitingRows} when there is no message to decide on, marker
// one of "nobodyWaiting", "loginExpired", "nothingOpen", "takenOver", "loggedOut",
// "pageChanged"; else {shape, message, uid, messageId, waitingRows}, message being
// {kind, rowClass, text, strip, nickname, replyBox, waiting, recommended, countdownSeconds}.
// kind says what the newest row is ("text": the buyer's words; "merchant", "card", "sticker",
// "goodsCard", "system", "addressChange", "unknown"). strip: text is the buyer's own words as
// the page shows them; the program strips their punctuation before matching (the rule tester
// does the same with typed sentences).

var TEXTS = PROFILE.texts;

function listOf(value) {
    return typeof value === "string" ? [value] : value || [];
}

function roles(shape) {
    return PROFILE.shapes[shape].roles;
}

// The first element a role's selectors find (inside root, or the document).
function find(selectors, root) {
    root = root || document;
    for (var i = 0; i < selectors.length; i++) {
        var found = root.querySelector(selectors[i]);
        if (found)
            return found;
    }
    return null;
}

// Every element of the first selector of a role that finds any.
function findAll(selectors, root) {
    root = root || document;
    for (var i = 0; i < selectors.length; i++) {
        var found = root.querySelectorAll(selectors[i]);
        if (found.length > 0)
            return Array.prototype.slice.call(found);
    }
    return [];
}

function matchesAny(element, selectors) {
    for (var i = 0; i < selectors.length; i++) {
        if (element.matches(selectors[i]) || element.querySelector(selectors[i]))
            return true;
    }
    return false;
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
        var notices = document.querySelectorAll(noticeRoles[i]);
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

function rowUid(row) {
    var random = row.getAttribute("data-random") || "";
    return random.split("-")[0];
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
    for (var g = 0; g < r.waitingGroups.length; g++) {
        var groups = document.querySelectorAll(r.waitingGroups[g]);
        for (var k = 0; k < groups.length; k++) {
            var rows = findAll(r.conversationRow, groups[k]);
            for (var n = 0; n < rows.length; n++) {
                var uid = rowUid(rows[n]);
                if (seen[uid])
                    continue;
                seen[uid] = true;
                var timer = rowTimer(rows[n], r);
                var preview = find(r.rowPreview, rows[n]);
                var rowNick = find(r.rowNickname, rows[n]);
                waitingRows.push({uid: uid, group: g, seconds: timer.seconds,
                                  overMinutes: timer.overMinutes,
                                  preview: preview ? preview.innerText : "",
                                  nickname: rowNick ? rowNick.innerText : ""});
            }
        }
    }
    var active = find(r.activeRow);
    if (!active && waitingRows.length == 0 && find(r.conversationRow))
        return marker("nobodyWaiting", "today");

    var missing = [];
    var required = PROFILE.shapes.today.required;
    for (var q = 0; q < required.length; q++) {
        if (!find(r[required[q]]))
            missing.push(required[q]);
    }
    if (missing.length > 0) {
        // Nobody open yet but buyers waiting: the next step is to open one, not to alarm.
        if (!active && waitingRows.length > 0 && missing.indexOf("activeRow") >= 0 &&
            find(r.conversationRow))
            return {marker: "nothingOpen", shape: "today", waitingRows: waitingRows};
        return {marker: "pageChanged", shape: "today", missing: missing};
    }

    var openUid = rowUid(active);
    // The pane must show the open row's buyer; while it still shows another, wait.
    var uidCells = findAll(r.buyerUid, messageList);
    for (var u = 0; u < uidCells.length; u++) {
        if (uidCells[u].getAttribute("currentuid") != openUid)
            return {marker: "nothingOpen", shape: "today", waitingRows: waitingRows};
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

    var timer = rowTimer(active, r);
    var nickname = find(r.rowNickname, active);
    var replyBox = find(r.replyBox);
    var recommend = r.recommendButton ? find(r.recommendButton) : null;
    var messageId = last && last.id ? last.id.replace(/^middlePanel_list_/, "") : "";
    return {
        shape: "today",
        message: {
            kind: kind,
            rowClass: rowClass,
            text: text,
            strip: strip,
            nickname: nickname ? nickname.innerText : "",
            replyBox: replyBox.value,
            waiting: waitingRows.length,
            recommended: !!(recommend && recommend.innerText == TEXTS.recommendLabel),
            countdownSeconds: timer.seconds >= 0 ? timer.seconds : 0
        },
        uid: openUid,
        messageId: messageId,
        goods: goods,
        recent: recent,
        waitingRows: waitingRows
    };
}

// The older layout of the chat workbench: read as it has always been read.
function inspectClassic() {
    var r = roles("classic");
    var first = function(role) { return find(r[role]); };
    var agentNames = findAll(r.agentName).length;
    var connectFail = first("connectFail");
    var alertBox = first("alertBox");
    var messageBoxTitle = first("messageBoxTitle");
    var recallNote = first("recallNote");
    var countdown = first("countdown");
    var overTime = first("overTime");

    if (containsAny(location.href, listOf(TEXTS.loginUrl)))
        return marker("loggedOut", "classic");

    // No agent name means the chat workbench is not showing: go back to it.
    if (agentNames == 0)
        window.history.back();

    // A recalled message leaves the conversation without a countdown until the page is
    // loaded again.
    if (recallNote && !countdown && recallNote.innerText == TEXTS.recalled && !overTime)
        window.location.reload();

    // Notices of the page come before any conversation: they say whether it can be read.
    if (connectFail) {
        window.location.reload();
        return null;
    }
    if (alertBox) {
        var alertBody = find(r.alertBody, alertBox);
        if (alertBody && alertBody.innerText == TEXTS.networkProblem)
            window.location.reload();
        else if (alertBody && alertBody.innerText == TEXTS.classicElsewhere)
            return marker("takenOver", "classic");
        return null;
    }
    if (messageBoxTitle) {
        if (messageBoxTitle.innerText == TEXTS.classicExpired)
            return marker("loginExpired", "classic");
        var wrapper = first("messageBoxWrapper");
        if (wrapper)
            wrapper.parentNode.removeChild(wrapper);
        else
            window.location.reload();
        return null;
    }

    // An advertisement covers the reply box until it is closed.
    var advert = first("advertClose");
    if (advert)
        advert.click();

    // Who is waiting; a conversation in dispute shows in both lists and counts half in each.
    var x = 0;
    for (var w = 0; w < r.waitingRows.length; w++)
        x += document.querySelectorAll(r.waitingRows[w]).length;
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
            var paragraph = lastMessage.lastChild.getElementsByTagName("p")[0];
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
        // Another agent has taken the conversation: reload and report nothing.
        var systemRows = findAll(r.systemRow);
        if (systemRows[systemRows.length - 1].innerText.indexOf(TEXTS.anotherAgent) >= 0) {
            window.location.reload();
            return null;
        }
        kind = "merchant";
        break;
    case "system-msg-31":
        var notices = findAll(r.systemNotice);
        var systemText = notices[notices.length - 1].innerText;
        kind = "system";
        if (systemText.indexOf("请") >= 0 || systemText.indexOf("机器人") >= 0) {
            // The buyer's message just before the notice, unchanged.
            var messages = findAll(r.messageRow);
            var before = messages[messages.length - 2].lastElementChild;
            if (before.className == "buyer-item") {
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
            if (previous.className == "buyer-item") {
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
        document.querySelectorAll(".order-confirm-card>.footer>.btn-wrapper>i")[1].click();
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

// Which layout the page shows decides how it is read; a page of neither kind has changed.
function inspectPage() {
    if (find(PROFILE.shapes.today.detect))
        return inspectToday();
    if (find(PROFILE.shapes.classic.detect))
        return inspectClassic();
    var session = sessionMarker("unknown", roles("today").notices, null);
    if (session)
        return session;
    return {marker: "pageChanged", shape: "unknown", missing: ["detect"]};
}

return inspectPage();
