// Drawing of the chat workbench as it is today: the conversation list in four groups with a
// timer per row, buyers known by uid behind masked nicknames, every message row wrapped in
// "merchantMessage", and a reply box with its own send button.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var el = Sim.el;
    var append = Sim.append;

    // The groups in the order the list shows them; "holder" is the element around the "ul".
    var GROUPS = [
        { name: "fiveMinute", holder: "five-minute", title: "即将超时" },
        { name: "timeout", holder: "timeout-unreply", title: "已超时" },
        { name: "alreadyUnreply", holder: null, title: "买家再次咨询" },
        { name: "replied", holder: "replied-list", title: "已回复" }
    ];

    var TITLE = "聊天工作台";
    var listsShown = null; // what the list was last built from
    var timerNodes = {};   // uid -> the row's ".chat-time"
    var paneFor = null;    // uid the pane shows ("" for none)
    var listVersion = -1;  // version of the messages the pane shows

    // ---- conversation list -------------------------------------------------------------

    function groupList(name) { return Sim.find("[data-group='" + name + "']"); }

    function buildSide() {
        var side = document.getElementById("side");
        side.textContent = "";
        var box = el("div", "conversation-groups");
        GROUPS.forEach(function (group) {
            var list = el("ul", group.holder ? null : "already-unreply");
            list.dataset.group = group.name;
            var title = el("div", "group-title", group.title);
            box.appendChild(group.holder ? append(el("div", group.holder), [title, list])
                                         : append(el("div", "group-block"), [title, list]));
        });
        side.appendChild(box);
    }

    // Conversations in the order the list shows them, group by group.
    function displayOrder() {
        var shown = Sim.state.conversations.filter(function (c) {
            return c.visible && !c.transferred;
        });
        var ordered = [];
        GROUPS.forEach(function (group) {
            ordered = ordered.concat(shown.filter(function (c) {
                return Sim.groupOf(c) === group.name;
            }).sort(function (a, b) {
                return group.name === "replied" ? b.lastActivity - a.lastActivity
                                                : a.waitingSince - b.waitingSince;
            }));
        });
        return ordered;
    }

    function renderTimer(holder, conv) {
        var timer = Sim.waitTimer(conv);
        var span = holder.firstChild;
        if (!timer) {
            holder.textContent = "";
        } else if (span && span.className === Sim.cls(timer.className)) {
            if (span.textContent !== timer.text)
                span.textContent = timer.text;
        } else {
            holder.textContent = "";
            holder.appendChild(el("span", timer.className, timer.text));
        }
    }

    function row(conv, active) {
        var box = el("div", active ? "chat-item-box active" : "chat-item-box");
        box.setAttribute(Sim.attrOf("data-random"),
                         conv.uid + "-0-" + Sim.GROUP_NUMBERS[Sim.groupOf(conv)]);
        var time = el("div", "chat-time");
        renderTimer(time, conv);
        timerNodes[conv.uid] = { node: time, conv: conv };
        append(box, [
            Sim.avatar(conv.nick),
            append(el("div", "chat-detail"), [
                append(el("div", "chat-nickname"), [el("span", "nickname-span", conv.masked)]),
                append(el("div", "bottom-message"),
                       [el("p", "chat-message-content", Sim.previewOf(conv))])
            ]),
            time
        ]);
        return append(el("li", "chat-item"), [box]);
    }

    // The window title counts the buyers waiting, as the workbench's tab does: "(13) 聊天工作台".
    function renderTitle(order) {
        if (!Sim.state.titleCount)
            return;
        var waiting = order.filter(function (c) { return Sim.groupOf(c) !== "replied"; }).length;
        var title = (waiting > 0 ? "(" + waiting + ") " : "") + TITLE;
        if (document.title !== title)
            document.title = title;
    }

    function renderList() {
        var active = Sim.activeConversation();
        var order = displayOrder();
        renderTitle(order);
        var signature = JSON.stringify(order.map(function (c) {
            return [c.uid, c === active, c.version, Sim.groupOf(c), c.masked];
        }));
        if (signature === listsShown) {
            Object.keys(timerNodes).forEach(function (uid) {
                renderTimer(timerNodes[uid].node, timerNodes[uid].conv);
            });
            return;
        }
        listsShown = signature;
        timerNodes = {};
        GROUPS.forEach(function (group) { groupList(group.name).textContent = ""; });
        order.forEach(function (c) { groupList(Sim.groupOf(c)).appendChild(row(c, c === active)); });
    }

    // ---- message rows ------------------------------------------------------------------

    function buyerRow(conv, content) {
        var holder = el("div");
        holder.setAttribute(Sim.attrOf("currentuid"), conv.uid);
        holder.appendChild(content);
        return append(el("div", "buyer-item"), [Sim.avatar(conv.nick), holder]);
    }

    function textContent(className, text) {
        return append(el("div", className), [el("p", "msg-content-box", text || "")]);
    }

    function goodsCard(m) {
        return append(el("div", "msg-content good-card"), [
            el("div", "good-thumb"),
            append(el("div", "good-info"), [
                el("p", "good-name", m.text || "商品"),
                el("span", "good-id", "商品ID：" + (m.goodsId || "100000001")),
                el("span", "good-price", m.price || "¥29.90")
            ])
        ]);
    }

    // The element inside "div.merchantMessage" for a buyer's (or history) message, by kind.
    var BUYER_CONTENT = {
        text: function (m) { return textContent("msg-content", m.text); },
        image: function (m) {
            return append(el("div", "msg-content image-msg"), [Sim.img(Sim.pictureUrl(m.text))]);
        },
        emoji: function (m) {
            return append(el("div", "msg-content emoji-msg"), [Sim.img(Sim.smallEmojiUrl(m.text))]);
        },
        goodsCard: goodsCard,
        card: goodsCard,
        orderCard: function (m) {
            return append(el("div", "msg-content order-card"), [
                el("p", "order-title", "订单信息"),
                el("p", "order-id", "订单编号：" + (m.orderId || "250101-000000001")),
                el("p", "order-text", m.text || "")
            ]);
        }
    };

    var PAGE_ROWS = {
        system: function (m) { return el("div", "msg-system", m.text); },
        recall: function (m) { return el("div", "msg-system", m.text || "对方撤回了一条消息"); },
        notify: function (m) {
            return append(el("div", "notify-card"), [el("div", "title", m.text)]);
        }
    };

    function merchantRow(m) {
        var content;
        if (m.kind === "robot")
            content = el("div", "robot-text", m.text);
        else if (m.kind === "picture")
            content = append(el("div", "msg-content image-msg"),
                             [Sim.img(m.thumb || Sim.pictureUrl(m.width + "×" + m.height))]);
        else if (m.kind === "bigEmoji")
            content = append(el("div", "msg-content emoji-msg"), [Sim.img(Sim.bigEmojiUrl(m.index))]);
        else
            content = textContent("msg-content", m.text);
        var read = m.status === "isread" || m.kind === "robot";
        return append(el("div", "cs-item " + (read ? "isread" : "unread")),
                      [content, el("span", "read-state", read ? "已读" : "未读")]);
    }

    function messageRow(m, conv) {
        var wrapper = el("div", "merchantMessage");
        if (m.kind === "raw")
            wrapper.innerHTML = m.html || "";
        else if (m.side === "merchant")
            wrapper.appendChild(merchantRow(m));
        else if (BUYER_CONTENT[m.kind])
            wrapper.appendChild(buyerRow(conv, BUYER_CONTENT[m.kind](m)));
        else if (PAGE_ROWS[m.kind])
            wrapper.appendChild(PAGE_ROWS[m.kind](m));
        else
            wrapper.appendChild(Sim.classicBuilders[m.kind](m, conv));
        var item = append(el("li", "clearfix onemsg"), [wrapper]);
        item.id = Sim.idOf("middlePanel_list_" + m.msgId);
        return item;
    }

    // ---- conversation pane -------------------------------------------------------------

    function buildPane(pane, conv) {
        pane.textContent = "";
        var editable = Sim.state.replyBoxKind === "contenteditable";
        var textarea = el(editable ? "div" : "textarea", "custom-scroll");
        textarea.id = Sim.idOf("replyTextarea");
        if (editable)
            textarea.contentEditable = "true";
        else
            textarea.placeholder = "请输入回复内容";
        Sim.setBoxText(textarea, conv.draft);
        var upload = el("input", "image-upload");
        upload.type = "file";
        upload.accept = "image/*";
        upload.id = Sim.idOf("imageUpload");
        var list = el("ul", "msg-list");
        var container = append(el("div", "msg-list-container"), [list]);
        container.id = Sim.idOf("msgListContainer");
        append(pane, [
            append(el("div", "chat-header"), [el("span", "chat-title", conv.masked)]),
            container,
            append(el("div", "reply-box"), [
                append(el("div", "reply-toolbar"), [
                    el("i", "chat-icon-smile", "☺"),
                    el("div", "mark-chat", "标记"),
                    el("div", "transfer-chat-wrap", "转移会话")
                ]),
                el("div", "paoding-bar"),
                el("div", "suggest-slot"),
                append(el("div", "reply-input"), [textarea]),
                append(el("div", "reply-footer"), [
                    append(el("label", "upload-label"), [el("span", null, "图片"), upload]),
                    el("span", "send-hint", Sim.SEND_HINTS[Sim.state.sendKey]),
                    el("div", "send-btn", "发送")
                ])
            ])
        ]);
    }

    // The page's own sending state: for a while after a conversation opens, the reply box is
    // disabled and ".reply-box" shows "is-sending"; keys pressed meanwhile reach the page body.
    function busyForAWhile() {
        var ms = Sim.state.busyBoxMs;
        var box = Sim.byId("replyTextarea");
        var holder = Sim.find(".reply-box");
        if (!ms || !box || !holder)
            return;
        var editable = box.isContentEditable;
        box.disabled = true;
        if (editable)
            box.contentEditable = "false";
        holder.className = Sim.cls("reply-box is-sending");
        Sim.record("boxBusy", {});
        setTimeout(function () {
            box.disabled = false;
            if (editable)
                box.contentEditable = "true";
            holder.className = Sim.cls("reply-box");
            Sim.record("boxReady", {});
        }, ms);
    }

    function renderSuggestion(conv) {
        var slot = Sim.find(".suggest-slot");
        var wanted = conv.suggest || "";
        if (slot.dataset.shows !== wanted) {
            slot.dataset.shows = wanted;
            slot.textContent = "";
            if (conv.suggest)
                slot.appendChild(append(el("div", "gpt-suggest"), [
                    el("div", "gpt-suggest-title", "推荐话术"),
                    el("div", "gpt-suggest-text", conv.suggest)
                ]));
        }
        var label = conv.suggest ? "坚持发送" : "发送";
        var button = Sim.find(".reply-footer .send-btn");
        if (button.textContent !== label)
            button.textContent = label;
    }

    function renderPane() {
        var pane = document.getElementById("chatPane");
        var conv = Sim.activeConversation();
        if (!conv) {
            if (paneFor !== "") {
                pane.textContent = "";
                pane.appendChild(el("div", "pane-empty", "请在左侧选择一个会话"));
                paneFor = "";
            }
            return;
        }
        if (paneFor !== conv.uid) {
            Sim.closeEmojiPanel();
            buildPane(pane, conv);
            paneFor = conv.uid;
            listVersion = -1;
            busyForAWhile();
        }
        if (listVersion !== conv.version) {
            var list = Sim.find(".msg-list");
            list.textContent = "";
            conv.messages.forEach(function (m) { list.appendChild(messageRow(m, conv)); });
            var container = Sim.byId("msgListContainer");
            container.scrollTop = container.scrollHeight;
            listVersion = conv.version;
        }
        Sim.find(".mark-chat").className = Sim.cls(conv.marked ? "mark-chat active" : "mark-chat");
        Sim.renderRecommendation(conv);
        renderSuggestion(conv);
    }

    Sim.SEND_HINTS = { enter: "Enter 发送，Shift+Enter 换行", ctrlEnter: "Ctrl+Enter 发送",
                       button: "点击发送按钮发送" };

    Sim.TodayView = {
        build: buildSide,
        render: function () {
            renderList();
            renderPane();
        },
        renderClock: renderList,
        reset: function () {
            listsShown = null;
            timerNodes = {};
            paneFor = null;
            listVersion = -1;
        },
        displayOrder: displayOrder
    };
})();
