// What the simulated chat workbench does when it is used: keys in the reply box, clicks on
// its buttons and panels, a pasted picture. Every action is written to the action log.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var el = Sim.el;

    var TRANSFER_REASONS = ["确认转移", "物流咨询", "售后咨询", "买家要求换人", "专业问题",
                            "大额订单", "投诉处理", "退款问题", "发票问题", "商品咨询",
                            "活动咨询", "其他"];
    var SMALL_EMOJI = ["[微笑]", "[开心]", "[爱心]", "[握手]", "[鼓掌]", "[OK]", "[玫瑰]",
                       "[抱抱]", "[加油]", "[谢谢]", "[再见]", "[害羞]"];

    function textarea() { return Sim.byId("replyTextarea"); }
    Sim.replyBox = textarea;

    function indexIn(list, node) { return Array.prototype.indexOf.call(list, node); }

    function activeNick() {
        var conv = Sim.activeConversation();
        return conv ? conv.nick : null;
    }

    // ---- reply box ---------------------------------------------------------------------

    // Like a Vue v-model: the page knows the box's text from its "input" events only.
    function onInput(event) {
        var conv = Sim.activeConversation();
        if (conv && event.target === textarea()) {
            conv.draft = Sim.boxText(event.target);
            Sim.save();
        }
    }

    function sendDraft() {
        var conv = Sim.activeConversation();
        if (!conv || conv.draft.trim() === "")
            return;
        var text = conv.draft;
        Sim.merchantMessage(conv, { kind: "text", text: text });
        conv.draft = "";
        Sim.setBoxText(textarea(), "");
        Sim.record("text", { text: text });
        Sim.render();
    }

    // ---- conversations -----------------------------------------------------------------

    // Today's workbench leaves the focus where it was: its reply box is not focused.
    function openConversation(nick, via) {
        var from = Sim.activeConversation();
        Sim.open(nick);
        Sim.record("switch", { via: via, from: from ? from.nick : null, to: nick,
                               fromUid: from ? from.uid : null,
                               toUid: Sim.findConversation(nick).uid });
        Sim.render();
        if (textarea() && Sim.state.shape === "classic")
            textarea().focus();
    }
    Sim.openConversation = openConversation;

    // Shift+Tab: the longest waiting conversation other than the open one.
    function openNextWaiting() {
        var from = activeNick();
        var next = Sim.waitingConversations().filter(function (c) { return c.nick !== from; })[0];
        if (next) {
            openConversation(next.nick, "shiftTab");
        } else {
            Sim.record("switch", { via: "shiftTab", from: from, to: null });
        }
    }
    Sim.openNextWaiting = openNextWaiting;

    // ---- recommended reply (F8) --------------------------------------------------------

    function sendRecommendation() {
        var conv = Sim.activeConversation();
        if (!conv || !conv.recommend)
            return;
        var text = conv.recommend.text;
        Sim.merchantMessage(conv, { kind: "text", text: text });
        Sim.record("f8", { text: text });
        Sim.render();
    }

    // ---- mark and transfer -------------------------------------------------------------

    function toggleMark() {
        var conv = Sim.activeConversation();
        if (!conv)
            return;
        conv.marked = !conv.marked;
        Sim.save();
        Sim.record("mark", { marked: conv.marked });
        Sim.render();
    }

    var transfer = null; // { panel, openedFor, selectIndex }

    function closeTransferPanel() {
        if (transfer && transfer.panel.parentNode)
            transfer.panel.parentNode.removeChild(transfer.panel);
        transfer = null;
    }

    function openTransferPanel() {
        if (transfer)
            return;
        var panel = el("div", "transfer-panel");
        panel.appendChild(el("div", "transfer-title", "转移会话给"));
        Sim.state.agents.forEach(function (agent) {
            var row = el("div", "item-btn-transfer transfer-agent");
            row.appendChild(el("span", "agent-name", agent));
            row.appendChild(el("span", "item-btn-transfer", "选择"));
            var reasons = el("div", "transfer-reasons");
            TRANSFER_REASONS.forEach(function (reason) {
                reasons.appendChild(el("span", "submit-span", reason));
            });
            panel.appendChild(row);
            panel.appendChild(reasons);
        });
        panel.appendChild(el("div", "transfer-cancel", "取消"));
        document.getElementById("overlays").appendChild(panel);
        transfer = { panel: panel, openedFor: activeNick(), selectIndex: null };
        Sim.record("transferPanel", {});
    }

    function selectAgent(node) {
        var index = indexIn(Sim.findAll(".item-btn-transfer"), node);
        transfer.selectIndex = index;
        Sim.record("transferSelect", { index: index, agent: Sim.state.agents[index >> 1] });
    }

    // The conversation open at this moment goes to the agent of the chosen reason.
    function submitTransfer(node) {
        var index = indexIn(Sim.findAll(".submit-span"), node);
        var conv = Sim.activeConversation();
        var fields = { openedFor: transfer.openedFor, selectIndex: transfer.selectIndex,
                       submitIndex: index, agent: Sim.state.agents[Math.floor(index / 12)],
                       reason: TRANSFER_REASONS[index % 12] };
        closeTransferPanel();
        Sim.record("transfer", fields);
        if (conv) {
            conv.transferred = true;
            conv.waitingSince = null;
            Sim.state.active = null;
            Sim.save();
        }
        Sim.render();
    }

    // ---- emoji panel -------------------------------------------------------------------

    Sim.closeEmojiPanel = function () {
        var panel = Sim.find(".emoji-panel");
        if (panel)
            panel.parentNode.removeChild(panel);
    };

    function showEmojiTab(panel, tab) {
        var body = Sim.find(".emoji-body", panel);
        body.textContent = "";
        panel.dataset.tab = tab;
        if (tab === 1) {
            for (var i = 0; i < Sim.BIG_EMOJI_COUNT; i++) {
                var item = el("div", "chicken-item");
                var image = el("img");
                image.src = Sim.bigEmojiUrl(i);
                item.appendChild(image);
                body.appendChild(item);
            }
        } else {
            SMALL_EMOJI.forEach(function (name) {
                body.appendChild(el("span", "emoji-small-item", name));
            });
        }
    }

    // The panel exists only while it is open, like the real page's.
    function toggleEmojiPanel() {
        if (Sim.find(".emoji-panel")) {
            Sim.closeEmojiPanel();
            return;
        }
        var panel = el("div", "emoji-panel");
        var tabs = el("div", "emoji-tabs");
        tabs.appendChild(el("span", "icon-item", "默认"));
        tabs.appendChild(el("span", "icon-item", "大表情"));
        panel.appendChild(tabs);
        panel.appendChild(el("div", "emoji-body"));
        Sim.find(".reply-box").appendChild(panel);
        showEmojiTab(panel, 0);
    }

    function sendBigEmoji(image) {
        var index = indexIn(Sim.findAll(".chicken-item>img"), image);
        var conv = Sim.activeConversation();
        Sim.closeEmojiPanel();
        if (!conv)
            return;
        Sim.merchantMessage(conv, { kind: "bigEmoji", index: index });
        Sim.record("emoji", { index: index });
        Sim.render();
    }

    function insertSmallEmoji(name) {
        var box = textarea();
        Sim.setBoxText(box, Sim.boxText(box) + name);
        box.dispatchEvent(new Event("input", { bubbles: true }));
        Sim.closeEmojiPanel();
    }

    // ---- page incidents ----------------------------------------------------------------

    function closeIncident(node, action) {
        var holder = node.closest("[data-incident]");
        var incident = holder && Sim.state.incidents[Number(holder.dataset.incident)];
        if (!incident)
            return;
        incident.closed = true;
        Sim.save();
        Sim.record(action, { kind: incident.spec.kind });
        Sim.render();
    }

    function pressOrderButton(node) {
        var conv = Sim.activeConversation();
        var index = Number(node.dataset.index);
        var message = conv && conv.messages.filter(function (m) {
            return m.id === node.dataset.message;
        })[0];
        if (message && index === 1 && !message.confirmed) {
            message.confirmed = true;
            conv.version++;
            Sim.save();
        }
        Sim.record("orderConfirm", { id: node.dataset.message, button: index });
        Sim.render();
    }

    // ---- event wiring ------------------------------------------------------------------

    // Clicks by selector in both layouts; the first match (from the clicked element
    // outwards, then in table order) wins.
    var CLICKS = [
        [".chicken-item>img", sendBigEmoji],
        [".icon-item", function (node) {
            showEmojiTab(node.closest(Sim.sel(".emoji-panel")),
                         indexIn(Sim.findAll(".icon-item"), node));
        }],
        [".emoji-small-item", function (node) { insertSmallEmoji(node.textContent); }],
        [".chat-icon-smile", toggleEmojiPanel],
        [".mark-chat", toggleMark],
        [".transfer-chat-wrap", openTransferPanel],
        [".item-btn-transfer", selectAgent],
        [".submit-span", submitTransfer],
        [".transfer-cancel", closeTransferPanel],
        [".paoding-msg-btn", sendRecommendation],
        [".order-confirm-card>.footer>.btn-wrapper>i", pressOrderButton],
        [".btn-ok", function () { Sim.Pictures.confirm(); }],
        [".btn-cancel", function () { Sim.Pictures.cancel(); }],
        [".ICN_outerWrapper_290", function (node) { closeIncident(node, "advertClosed"); }],
        [".box-ok", function (node) { closeIncident(node, "messageBoxClosed"); }],
        [".material-close", function (node) { closeIncident(node, "materialPanelClosed"); }]
    ];

    // The older layout opens a conversation by a click on its entry.
    var CLASSIC_CLICKS = [
        [".chat-item", function (node) { openConversation(node.dataset.nick, "click"); }],
        [".waiting-box li", function (node) { openConversation(node.dataset.nick, "click"); }]
    ];

    function clickTable() {
        return Sim.state.shape === "today" ? Sim.Today.CLICKS.concat(CLICKS)
                                           : CLICKS.concat(CLASSIC_CLICKS);
    }

    function onClick(event) {
        if (!Sim.state || !(event.target instanceof Element))
            return;
        var table = clickTable();
        for (var node = event.target; node && node !== document; node = node.parentNode) {
            for (var i = 0; i < table.length; i++) {
                if (Sim.matches(node, table[i][0])) {
                    if (Sim.accepts(event, node))
                        table[i][1](node);
                    return;
                }
            }
        }
    }

    function inReplyBox(event) { return event.target === textarea(); }

    function plainKey(event) {
        return !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey;
    }

    // What a key does in the older layout, or null.
    function classicKey(event) {
        if (event.key === "Enter" && inReplyBox(event) && !event.shiftKey && !event.ctrlKey &&
            !event.altKey)
            return sendDraft;
        return null;
    }

    // What a key does in either layout, or null when the page leaves it alone.
    function keyAction(event) {
        if (event.isComposing)
            return null;
        if (event.key === "Enter" && inReplyBox(event) && Sim.materialPanelOpen())
            return function () { Sim.record("enterSwallowed", {}); };
        if (event.key === "Escape" && Sim.materialPanelOpen())
            return closeMaterialPanels;
        var own = Sim.state.shape === "today" ? Sim.Today.keyAction(event, inReplyBox(event),
                                                                    plainKey(event))
                                              : classicKey(event);
        if (own)
            return own;
        if (event.key === "Tab" && event.shiftKey)
            return openNextWaiting;
        if (event.key === "F8")
            return sendRecommendation;
        return null;
    }

    function onKeyDown(event) {
        if (!Sim.state)
            return;
        var action = keyAction(event);
        if (!action || !Sim.accepts(event))
            return;
        event.preventDefault();
        action(event);
    }

    function closeMaterialPanels() {
        Sim.state.incidents.forEach(function (incident) {
            if (incident.spec.kind === "materialPanel" && incident.shownAt !== null &&
                !incident.closed) {
                incident.closed = true;
                Sim.record("materialPanelClosed", { kind: "materialPanel" });
            }
        });
        Sim.save();
        Sim.render();
    }

    Sim.wireEvents = function () {
        document.addEventListener("input", onInput, true);
        document.addEventListener("keydown", onKeyDown, true);
        document.addEventListener("click", onClick);
        document.addEventListener("mousedown", function (event) {
            if (Sim.state && Sim.state.shape === "today")
                Sim.Today.onMouseDown(event);
        });
        Sim.Pictures.wire();
    };

    Sim.closeOverlays = function () {
        closeTransferPanel();
        Sim.Pictures.close();
        Sim.Today.closePopups();
        Sim.closeEmojiPanel();
    };
})();
