// What today's chat workbench does when it is used: rows chosen by mouse press, ↑/↓ through
// the list, sending by the merchant's send key or the send button, the repeated-text
// interceptor, and sends that get lost on the way (to test delivery checks).
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var el = Sim.el;

    function box() { return Sim.replyBox(); }

    // ---- choosing a conversation -------------------------------------------------------

    function onMouseDown(event) {
        var row = event.target instanceof Element &&
                  event.target.closest(Sim.sel(".chat-item-box"));
        if (!row || !Sim.accepts(event, row))
            return;
        var uid = String(row.getAttribute(Sim.attrOf("data-random"))).split("-")[0];
        var conv = Sim.findBuyer(uid);
        if (conv)
            Sim.openConversation(conv.nick, "mousedown");
    }

    // ↑/↓: the previous or next row of the list as shown; from nothing open, the first or last.
    function step(delta) {
        var order = Sim.TodayView.displayOrder();
        var at = order.indexOf(Sim.activeConversation());
        var next = at < 0 ? order[delta > 0 ? 0 : order.length - 1] : order[at + delta];
        var via = delta > 0 ? "arrowDown" : "arrowUp";
        if (next) {
            Sim.openConversation(next.nick, via);
        } else {
            var from = Sim.activeConversation();
            Sim.record("switch", { via: via, from: from ? from.nick : null, to: null });
        }
    }

    // ---- sending -----------------------------------------------------------------------

    var repeat = null; // the interceptor shown: { popup, uid, text, via }

    function closeRepeatPopup() {
        if (repeat && repeat.popup.parentNode)
            repeat.popup.parentNode.removeChild(repeat.popup);
        repeat = null;
    }

    function lastSentText(conv) {
        for (var i = conv.messages.length - 1; i >= 0; i--) {
            var m = conv.messages[i];
            if (m.side === "merchant" && m.sentHere)
                return m.kind === "text" ? m.text : null;
        }
        return null;
    }

    // The message row appears at once and the box clears: that is how a sender sees it went.
    function deliver(conv, text, via, fields) {
        Sim.merchantMessage(conv, { kind: "text", text: text });
        conv.draft = "";
        if (box())
            Sim.setBoxText(box(), "");
        var entry = { text: text, via: via };
        for (var key in fields || {})
            entry[key] = fields[key];
        Sim.record("text", entry);
        Sim.render();
    }

    function showRepeatPopup(conv, text, via) {
        closeRepeatPopup();
        var popup = Sim.append(el("div", "repeat-interceptor-popup"), [
            Sim.append(el("div", "repeat-box"), [
                el("div", "repeat-title", "重复消息提醒"),
                el("p", "repeat-text", "您刚刚已发送过相同的内容，确定要再次发送吗？"),
                Sim.append(el("div", "repeat-buttons"),
                           [el("span", "btn-cancel", "取消"), el("span", "btn-ok", "继续发送")])
            ])
        ]);
        document.getElementById("overlays").appendChild(popup);
        repeat = { popup: popup, uid: conv.uid, text: text, via: via };
        Sim.record("repeatIntercepted", { text: text, via: via });
    }

    // Sends what the page last saw in the box (its model, not the element's value).
    function send(via) {
        var conv = Sim.activeConversation();
        if (!conv || conv.draft.trim() === "")
            return;
        var text = conv.draft;
        var attempt = ++Sim.state.sendAttempts;
        Sim.save();
        if (Sim.state.loseSends.indexOf(attempt) >= 0) {
            // The page took the text (the box empties) and the send was lost on its way.
            conv.draft = "";
            if (box())
                Sim.setBoxText(box(), "");
            Sim.record("sendDropped", { text: text, via: via, attempt: attempt, lost: true });
            Sim.render();
            return;
        }
        if (Sim.state.dropSends.indexOf(attempt) >= 0) {
            Sim.record("sendDropped", { text: text, via: via, attempt: attempt });
            return;
        }
        if (lastSentText(conv) === text) {
            showRepeatPopup(conv, text, via);
            return;
        }
        deliver(conv, text, via);
    }

    function confirmRepeat() {
        var pending = repeat;
        closeRepeatPopup();
        var conv = Sim.activeConversation();
        if (conv && conv.uid === pending.uid)
            deliver(conv, pending.text, pending.via, { repeated: true });
        else
            Sim.record("repeatCancelled", { text: pending.text });
    }

    function cancelRepeat() {
        var pending = repeat;
        closeRepeatPopup();
        Sim.record("repeatCancelled", { text: pending.text });
    }

    // A line break typed where Enter does not send: into the box and its model.
    function insertLineBreak() {
        var textarea = box();
        var conv = Sim.activeConversation();
        if (!textarea || !conv)
            return;
        if (textarea.isContentEditable)
            Sim.setBoxText(textarea, Sim.boxText(textarea) + "\n");
        else
            textarea.setRangeText("\n", textarea.selectionStart, textarea.selectionEnd, "end");
        conv.draft = Sim.boxText(textarea);
        Sim.save();
    }

    function nothing() {}

    // What a key does on today's workbench, or null.
    function keyAction(event, inReplyBox, plain) {
        var sendKey = Sim.state.sendKey;
        if (event.key === "Enter" && inReplyBox) {
            var ctrlOnly = event.ctrlKey && !event.shiftKey && !event.altKey && !event.metaKey;
            if (plain)
                return sendKey === "enter" ? function () { send("enter"); } : insertLineBreak;
            if (ctrlOnly)
                return sendKey === "ctrlEnter" ? function () { send("ctrlEnter"); } : nothing;
            return null;
        }
        var outsideReplyBox = !(event.target instanceof Element &&
                                event.target.closest(Sim.sel(".reply-box")));
        if (outsideReplyBox && plain && event.key === "ArrowUp")
            return function () { step(-1); };
        if (outsideReplyBox && plain && event.key === "ArrowDown")
            return function () { step(1); };
        return null;
    }

    Sim.Today = {
        // Checked before the clicks both layouts share (".btn-ok" is also the picture's).
        CLICKS: [
            [".repeat-interceptor-popup .btn-ok", confirmRepeat],
            [".repeat-interceptor-popup .btn-cancel", cancelRepeat],
            [".reply-footer .send-btn", function () { send("button"); }]
        ],
        keyAction: keyAction,
        onMouseDown: onMouseDown,
        closePopups: closeRepeatPopup
    };
})();
