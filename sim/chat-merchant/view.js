// Rendering of the simulated chat workbench. The DOM carries the ids, classes and nesting
// that the assistant's scripts read: chat list, waiting lists, message list, countdown,
// reply box and toolbar. Message lists are built without whitespace text nodes, so the
// last child of ".msg-list" is always the last message.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var el = Sim.el;
    var append = Sim.append;
    var img = Sim.img;
    var avatar = Sim.avatar;
    var pictureUrl = Sim.pictureUrl;
    var smallEmojiUrl = Sim.smallEmojiUrl;

    // ---- messages ----------------------------------------------------------------------

    function buyerItem(conv, children) {
        return append(el("div", "buyer-item"), [avatar(conv.nick)].concat(children));
    }

    function contentBox(children) {
        return append(el("div", "msg-content-box"), children);
    }

    // The element inside ".onemsg" for one message, by kind.
    var BUILDERS = {
        text: function (m, conv) {
            return buyerItem(conv, [contentBox([document.createTextNode(m.text || "")])]);
        },
        emoji: function (m, conv) {
            return buyerItem(conv, [contentBox([img(smallEmojiUrl(m.text), "msg-emoji")])]);
        },
        image: function (m, conv) {
            return buyerItem(conv, [contentBox([img(pictureUrl(m.text), "msg-image")])]);
        },
        card: function (m, conv) {
            var card = append(el("div", "goods-card"), [
                el("div", "goods-thumb"),
                m.text !== undefined && m.text !== null ? el("p", "goods-title", m.text) : null,
                el("span", "goods-price", m.price || "¥29.90")
            ]);
            return buyerItem(conv, [card]);
        },
        notify: function (m) {
            return append(el("div", "notify-card"), [el("span", "notify-text", m.text)]);
        },
        orderConfirm: function (m) {
            var buttons = el("div", "btn-wrapper");
            ["修改地址", "确认无误"].forEach(function (label, index) {
                var button = el("i", null, label);
                button.dataset.index = index;
                button.dataset.message = m.id;
                buttons.appendChild(button);
            });
            return append(el("div", "order-confirm-card"), [
                el("div", "title", "请买家确认收货信息"),
                el("div", "content", m.text || "收货地址：演示市演示区一号路 8 号"),
                el("div", "state", m.confirmed ? "已确认" : "待确认"),
                append(el("div", "footer"), [buttons])
            ]);
        },
        system: function (m) { return el("div", "msg-system", m.text); },
        system31: function (m) { return el("div", "system-msg-31", m.text); },
        recall: function (m) {
            return append(el("div", "recall-tip"),
                          [el("span", "chat-message-content", m.text || "对方撤回了一条消息")]);
        },
        doubleCard: function (m) {
            return append(el("div", "stateful-double-column-card"),
                          [el("div", "left", m.text || "售后申请"), el("div", "right", "处理中")]);
        },
        saleReturn: function (m) {
            return el("div", "salereturn-success-box", m.text || "退货退款成功");
        },
        merchant: function (m) { return merchantItem(m); }
    };

    Sim.classicBuilders = BUILDERS;

    function merchantItem(m) {
        var bubble;
        if (m.kind === "picture")
            bubble = img(m.thumb || pictureUrl(m.width + "×" + m.height), "msg-image");
        else if (m.kind === "bigEmoji")
            bubble = img(Sim.bigEmojiUrl(m.index), "msg-big-emoji");
        else
            bubble = el("div", "cs-bubble", m.text);
        var className = "cs-item " + (m.status === "isread" ? "isread" : "unread");
        return append(el("div", className), [
            bubble, el("span", "read-state", m.status === "isread" ? "已读" : "未读")
        ]);
    }

    function messageNode(m, conv) {
        var item = el("div", "onemsg");
        if (m.kind === "raw") {
            item.innerHTML = m.html || "";
            return item;
        }
        var build = m.side === "merchant" ? merchantItem : BUILDERS[m.kind] || BUILDERS.text;
        item.appendChild(build(m, conv));
        return item;
    }

    function previewOf(conv) {
        for (var i = conv.messages.length - 1; i >= 0; i--) {
            var m = conv.messages[i];
            if (m.preview !== undefined)
                return String(m.preview);
            if (m.side === "merchant")
                return m.kind === "text" ? m.text : m.kind === "picture" ? "[图片]" : "[表情]";
            var kind = Sim.KINDS[m.kind];
            if (kind && kind.preview)
                return String(kind.preview(m) || "");
        }
        return "";
    }

    Sim.previewOf = previewOf;

    // ---- chat list and waiting lists ---------------------------------------------------

    function chatItem(conv, active) {
        var top = append(el("div", "chat-detail-top"),
                         [el("span", "nickname-span", conv.nick),
                          el("span", "chat-time", clock(conv.lastActivity))]);
        var detail = append(el("div", "chat-detail"),
                            [top, el("div", "bottom-message", previewOf(conv))]);
        var item = append(el("div", active ? "chat-item active" : "chat-item"),
                          [append(el("div", "chat-item-inner"), [avatar(conv.nick), detail])]);
        item.dataset.nick = conv.nick;
        if (Sim.isWaiting(conv))
            item.appendChild(el("span", "unread-dot"));
        return item;
    }

    function clock(ms) {
        if (!ms)
            return "";
        var d = new Date(ms);
        return ("0" + d.getHours()).slice(-2) + ":" + ("0" + d.getMinutes()).slice(-2);
    }

    var listsShown = null; // what the lists were last built from

    function renderLists() {
        var s = Sim.state;
        var active = Sim.activeConversation();
        var signature = JSON.stringify(s.conversations.map(function (c) {
            return [c.nick, c === active, c.visible && !c.transferred, c.version, c.argue,
                    Sim.isWaiting(c) ? c.waitingSince + (Sim.secondsLeft(c) > 0 ? "+" : "-") : 0];
        }));
        if (signature === listsShown)
            return;
        listsShown = signature;
        var shown = s.conversations.filter(function (c) { return c.visible && !c.transferred; });
        var waiting = Sim.waitingConversations();
        // The open conversation first, then the waiting ones, then the latest.
        shown.sort(function (a, b) {
            var rank = function (c) { return c === active ? 0 : Sim.isWaiting(c) ? 1 : 2; };
            if (rank(a) !== rank(b))
                return rank(a) - rank(b);
            if (rank(a) === 1)
                return a.waitingSince - b.waitingSince;
            return b.lastActivity - a.lastActivity;
        });
        var list = document.getElementById("chatList");
        list.textContent = "";
        shown.slice(0, 40).forEach(function (c) { list.appendChild(chatItem(c, c === active)); });

        var timeoutList = document.getElementById("timeoutList");
        var fiveMinuteList = document.getElementById("fiveMinuteList");
        timeoutList.textContent = "";
        fiveMinuteList.textContent = "";
        waiting.forEach(function (c) {
            var li = el("li", null, c.nick);
            li.dataset.nick = c.nick;
            if (c.argue)
                li.appendChild(el("span", "is-argue", "纠纷"));
            (Sim.secondsLeft(c) > 0 ? fiveMinuteList : timeoutList).appendChild(li);
        });
        document.getElementById("waitingTotal").textContent = String(waiting.length);
    }

    // ---- conversation pane -------------------------------------------------------------

    var paneFor = null;    // nick the pane shows
    var listVersion = -1;  // version of the messages it shows

    function buildPane(pane) {
        pane.textContent = "";
        var toolbar = append(el("div", "reply-toolbar"), [
            el("i", "chat-icon-smile", "☺"),
            el("div", "mark-chat", "标记"),
            el("div", "transfer-chat-wrap", "转移会话")
        ]);
        var textarea = el("textarea");
        textarea.id = "replyTextarea";
        textarea.placeholder = "输入回复，Enter 发送";
        append(pane, [
            append(el("div", "chat-header"), [el("span", "chat-title"), el("span", "countdown-slot")]),
            el("div", "msg-list"),
            append(el("div", "reply-box"), [
                toolbar,
                el("div", "paoding-bar"),
                textarea,
                el("div", "send-hint", "Enter 发送 · Shift+Tab 下一个会话 · F8 发送推荐回复")
            ])
        ]);
    }

    function renderCountdown(conv) {
        var slot = document.querySelector(".countdown-slot");
        if (!slot)
            return;
        var text = "", className = null;
        if (Sim.isWaiting(conv)) {
            var left = Sim.secondsLeft(conv);
            className = left > 0 ? "chat-unreply-time" : "chat-unreply-over-time";
            text = left > 0 ? left + "秒后超时" : "已超时" + -left + "秒";
        }
        var current = slot.firstChild;
        if (current && current.className === className) {
            if (current.textContent !== text)
                current.textContent = text;
            return;
        }
        slot.textContent = "";
        if (className)
            slot.appendChild(el("span", className, text));
    }

    function renderRecommendation(conv) {
        var bar = Sim.find(".paoding-bar");
        var rec = conv.recommend;
        var wanted = rec ? rec.label + "|" + rec.text : "";
        if (bar.dataset.shows === wanted)
            return;
        bar.dataset.shows = wanted;
        bar.textContent = "";
        if (rec)
            append(bar, [el("span", "paoding-msg-text", "推荐回复：" + rec.text),
                         el("div", "paoding-msg-btn", rec.label)]);
    }

    Sim.renderRecommendation = renderRecommendation;

    function renderPane() {
        var pane = document.getElementById("chatPane");
        var conv = Sim.activeConversation();
        if (!conv) {
            if (paneFor !== "" || !pane.firstChild) {
                pane.textContent = "";
                pane.appendChild(el("div", "pane-empty", "请在左侧选择一个会话"));
                paneFor = "";
            }
            return;
        }
        var switched = paneFor !== conv.nick;
        if (!document.getElementById("replyTextarea"))
            buildPane(pane);
        if (switched) {
            paneFor = conv.nick;
            listVersion = -1;
            document.getElementById("replyTextarea").value = conv.draft;
            Sim.closeEmojiPanel();
        }
        document.querySelector(".chat-title").textContent = conv.nick;
        if (listVersion !== conv.version) {
            var list = document.querySelector(".msg-list");
            list.textContent = "";
            conv.messages.forEach(function (m) { list.appendChild(messageNode(m, conv)); });
            list.scrollTop = list.scrollHeight;
            listVersion = conv.version;
        }
        var mark = document.querySelector(".mark-chat");
        mark.className = conv.marked ? "mark-chat active" : "mark-chat";
        renderCountdown(conv);
        renderRecommendation(conv);
    }

    // The older layout's side bar as the page was served: put back when a scenario in that
    // shape follows one in today's shape.
    var classicSide = document.getElementById("side").innerHTML;

    Sim.ClassicView = {
        render: function () {
            renderLists();
            renderPane();
        },
        // Only the parts that change with the clock.
        renderClock: function () {
            var conv = Sim.activeConversation();
            if (conv)
                renderCountdown(conv);
            renderLists();
        },
        reset: function () {
            paneFor = null;
            listVersion = -1;
            listsShown = null;
            document.getElementById("side").innerHTML = classicSide;
            document.getElementById("chatPane").textContent = "";
        }
    };
})();
