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

    function textarea() { return document.getElementById("replyTextarea"); }

    function indexIn(list, node) { return Array.prototype.indexOf.call(list, node); }

    function activeNick() {
        var conv = Sim.activeConversation();
        return conv ? conv.nick : null;
    }

    // ---- reply box ---------------------------------------------------------------------

    // Like a Vue v-model: the page knows the box's text from its "input" events only.
    function onInput(event) {
        var conv = Sim.activeConversation();
        if (event.target === textarea() && conv) {
            conv.draft = event.target.value;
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
        textarea().value = "";
        Sim.record("text", { text: text });
        Sim.render();
    }

    // ---- conversations -----------------------------------------------------------------

    function openConversation(nick, via) {
        var from = activeNick();
        Sim.open(nick);
        Sim.record("switch", { via: via, from: from, to: nick });
        Sim.render();
        if (textarea())
            textarea().focus();
    }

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
        var index = indexIn(document.getElementsByClassName("item-btn-transfer"), node);
        transfer.selectIndex = index;
        Sim.record("transferSelect", { index: index, agent: Sim.state.agents[index >> 1] });
    }

    // The conversation open at this moment goes to the agent of the chosen reason.
    function submitTransfer(node) {
        var index = indexIn(document.getElementsByClassName("submit-span"), node);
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
        var panel = document.querySelector(".emoji-panel");
        if (panel)
            panel.parentNode.removeChild(panel);
    };

    function showEmojiTab(panel, tab) {
        var body = panel.querySelector(".emoji-body");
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
        if (document.querySelector(".emoji-panel")) {
            Sim.closeEmojiPanel();
            return;
        }
        var panel = el("div", "emoji-panel");
        var tabs = el("div", "emoji-tabs");
        tabs.appendChild(el("span", "icon-item", "默认"));
        tabs.appendChild(el("span", "icon-item", "大表情"));
        panel.appendChild(tabs);
        panel.appendChild(el("div", "emoji-body"));
        document.querySelector(".reply-box").appendChild(panel);
        showEmojiTab(panel, 0);
    }

    function sendBigEmoji(image) {
        var index = indexIn(document.querySelectorAll(".chicken-item>img"), image);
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
        box.value += name;
        box.dispatchEvent(new Event("input", { bubbles: true }));
        Sim.closeEmojiPanel();
    }

    // ---- pasted pictures ---------------------------------------------------------------

    var picture = null; // { dialog, openedFor, info, ready }

    function closePictureDialog() {
        if (picture && picture.dialog.parentNode)
            picture.dialog.parentNode.removeChild(picture.dialog);
        picture = null;
    }

    // Size and a small thumbnail of the picture (the thumbnail survives a reload).
    function describePicture(file) {
        var info = { type: file.type, size: file.size, width: null, height: null, thumb: null };
        var ready = createImageBitmap(file).then(function (bitmap) {
            info.width = bitmap.width;
            info.height = bitmap.height;
            var scale = Math.min(1, 160 / Math.max(bitmap.width, bitmap.height));
            var canvas = document.createElement("canvas");
            canvas.width = Math.max(1, Math.round(bitmap.width * scale));
            canvas.height = Math.max(1, Math.round(bitmap.height * scale));
            canvas.getContext("2d").drawImage(bitmap, 0, 0, canvas.width, canvas.height);
            info.thumb = canvas.toDataURL("image/jpeg", 0.7);
            return info;
        }).catch(function () { return info; });
        return { info: info, ready: ready };
    }

    function onPaste(event) {
        var items = event.clipboardData ? event.clipboardData.items : [];
        var file = null;
        for (var i = 0; i < items.length && !file; i++) {
            if (items[i].kind === "file" && items[i].type.indexOf("image/") === 0)
                file = items[i].getAsFile();
        }
        if (!file)
            return;
        event.preventDefault();
        if (!Sim.activeConversation()) {
            Sim.record("paste", { type: file.type, size: file.size, ignored: true });
            return;
        }
        closePictureDialog();
        var described = describePicture(file);
        var preview = el("img", "picture-preview");
        preview.src = URL.createObjectURL(file);
        var dialog = el("div", "picture-confirm");
        var box = el("div", "picture-box");
        box.appendChild(el("div", "picture-title", "发送图片"));
        box.appendChild(preview);
        var buttons = el("div", "picture-buttons");
        buttons.appendChild(el("span", "btn-cancel", "取消"));
        buttons.appendChild(el("span", "btn-ok", "发送"));
        box.appendChild(buttons);
        dialog.appendChild(box);
        document.getElementById("overlays").appendChild(dialog);
        picture = { dialog: dialog, openedFor: activeNick(), info: described.info,
                    ready: described.ready };
        Sim.record("paste", { type: file.type, size: file.size });
    }

    // The picture goes into the conversation open when the button is pressed.
    function confirmPicture() {
        var pending = picture;
        closePictureDialog();
        pending.ready.then(function (info) {
            var conv = Sim.activeConversation();
            var fields = { openedFor: pending.openedFor, type: info.type, size: info.size,
                           width: info.width, height: info.height };
            if (conv) {
                Sim.merchantMessage(conv, { kind: "picture", thumb: info.thumb,
                                            width: info.width, height: info.height });
            }
            Sim.record("picture", fields);
            Sim.render();
        });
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

    // Clicks by selector, the first match (from the clicked element outwards) wins.
    var CLICKS = [
        [".chicken-item>img", sendBigEmoji],
        [".icon-item", function (node) {
            showEmojiTab(node.closest(".emoji-panel"),
                         indexIn(document.getElementsByClassName("icon-item"), node));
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
        [".btn-ok", confirmPicture],
        [".btn-cancel", function () {
            closePictureDialog();
            Sim.record("pictureCancelled", {});
        }],
        [".ICN_outerWrapper_290", function (node) { closeIncident(node, "advertClosed"); }],
        [".box-ok", function (node) { closeIncident(node, "messageBoxClosed"); }],
        [".chat-item", function (node) { openConversation(node.dataset.nick, "click"); }],
        [".waiting-box li", function (node) { openConversation(node.dataset.nick, "click"); }]
    ];

    function onClick(event) {
        if (!Sim.state || !(event.target instanceof Element))
            return;
        for (var node = event.target; node && node !== document; node = node.parentNode) {
            for (var i = 0; i < CLICKS.length; i++) {
                if (node.matches(CLICKS[i][0])) {
                    CLICKS[i][1](node);
                    return;
                }
            }
        }
    }

    function onKeyDown(event) {
        if (!Sim.state)
            return;
        if (event.key === "Enter" && event.target === textarea() && !event.shiftKey &&
            !event.ctrlKey && !event.altKey && !event.isComposing) {
            event.preventDefault();
            sendDraft();
        } else if (event.key === "Tab" && event.shiftKey) {
            event.preventDefault();
            openNextWaiting();
        } else if (event.key === "F8") {
            event.preventDefault();
            sendRecommendation();
        }
    }

    Sim.wireEvents = function () {
        document.addEventListener("input", onInput, true);
        document.addEventListener("keydown", onKeyDown, true);
        document.addEventListener("click", onClick);
        document.addEventListener("paste", onPaste, true);
    };

    Sim.closeOverlays = function () {
        closeTransferPanel();
        closePictureDialog();
        Sim.closeEmojiPanel();
    };
})();
