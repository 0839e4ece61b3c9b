// Page actions: what the program needs to act on the chat workbench as it is today with
// input the page trusts. The program clicks and types itself (real mouse and key events);
// these functions only find where, check what the page shows, and fill the reply box.
// PROFILE (the page profile) and the shared page helpers (kelvarinPage) are defined before
// this script. Runs in the program's own script
// world: page scripts can neither call nor change these functions.
var kelvarinActions = (function() {
    var today = PROFILE.shapes.today;
    var roles = today.roles;
    var find = kelvarinPage.find;
    var sentRows = 0; // merchant rows before the last send
    var filled = null; // the reply last put in the box
    var ownRows = []; // {uid, id} of the rows Kelvarin's sends left, oldest first

    function replyBox() {
        return find(roles.replyBox);
    }

    function activeUid() {
        return kelvarinPage.attribute(find(roles.activeRow), today.attributes.rowUid);
    }

    function merchantRows() {
        var list = find(roles.messageList);
        if (!list)
            return [];
        var rows = [];
        var items = kelvarinPage.findAll(roles.messageRow, list);
        for (var i = 0; i < items.length; i++) {
            if (kelvarinPage.matchesAny(items[i], roles.merchantRow))
                rows.push(items[i]);
        }
        return rows;
    }

    // The row a send left is Kelvarin's: its message id is kept for the probe, so that a
    // merchant row with another id (a reply on the phone) is never taken for Kelvarin's.
    function noteOwn(row) {
        var id = kelvarinPage.attribute(row, today.attributes.messageId);
        if (id === "")
            return;
        for (var i = 0; i < ownRows.length; i++) {
            if (ownRows[i].id === id)
                return;
        }
        ownRows.push({uid: activeUid(), id: id});
        if (ownRows.length > 100)
            ownRows.shift();
    }

    function boxText(box) {
        return kelvarinPage.boxText(box, today.replyBoxKind);
    }

    // A box that takes text: enabled, writable, and the page not showing its own sending state.
    function boxReady() {
        var box = replyBox();
        if (!box || box.disabled || box.readOnly || box.getAttribute("aria-disabled") === "true")
            return false;
        if (today.replyBoxKind === "contenteditable" && !box.isContentEditable)
            return false;
        var busy = find(roles.sendingState);
        return !(busy && kelvarinPage.isVisible(busy));
    }

    // The reply box as the page's own code sees it: through the native setter and an input
    // event, as typing would; a contenteditable box gets its text as one text node.
    function setBox(box, text) {
        var kind = today.replyBoxKind;
        if (kind === "contenteditable") {
            // Line by line, a line break between: what a person typing there leaves.
            box.textContent = "";
            var lines = text.split("\n");
            for (var i = 0; i < lines.length; i++) {
                if (i > 0)
                    box.appendChild(document.createElement("br"));
                box.appendChild(document.createTextNode(lines[i]));
            }
        } else {
            var proto = kind === "input" ? HTMLInputElement.prototype : HTMLTextAreaElement.prototype;
            Object.getOwnPropertyDescriptor(proto, "value").set.call(box, text);
        }
        box.dispatchEvent(new Event("input", {bubbles: true}));
    }

    return {
        openUid: activeUid,
        point: function(role, index) {
            if (!roles[role])
                return {blocked: role + " 未在页面配置中"};
            return kelvarinPage.clickTarget(find(roles[role], null, index), role);
        },
        rowPoint: function(uid) {
            var rows = kelvarinPage.findAll(roles.conversationRow);
            for (var i = 0; i < rows.length; i++) {
                if (kelvarinPage.attribute(rows[i], today.attributes.rowUid) === uid)
                    return kelvarinPage.clickTarget(rows[i], "会话 " + uid);
            }
            return {blocked: "会话 " + uid + " 不在列表中"};
        },
        boxReady: boxReady,
        // The send key goes only to a box that is ready, has the focus and holds exactly the
        // reply.
        fill: function(text) {
            var box = replyBox();
            if (!box || !boxReady())
                return false;
            setBox(box, text);
            filled = text;
            // Keys go to the focused element: the box, inside our own view only.
            box.focus();
            sentRows = merchantRows().length;
            return boxText(box) === text && document.activeElement === box;
        },
        // The page took the reply: the box let go of it, or a new merchant row shows.
        taken: function(text) {
            var box = replyBox();
            return merchantRows().length > sentRows || !box || boxText(box) !== text;
        },
        // A reply the box did not take is taken out again (Kelvarin fills only an empty box),
        // unless the merchant has typed there since.
        restoreBox: function() {
            var box = replyBox();
            if (box && filled !== null && boxText(box) === filled)
                setBox(box, "");
            filled = null;
            return true;
        },
        // Sent: a new merchant row with the text, or (for what shows no text) the box emptied.
        delivered: function(text) {
            var rows = merchantRows();
            for (var i = sentRows; i < rows.length; i++) {
                if (text === "" || rows[i].innerText.indexOf(text.split("\n")[0]) >= 0) {
                    noteOwn(rows[i]);
                    return true;
                }
            }
            var box = replyBox();
            return text !== "" && box !== null && boxText(box) === "" && rows.length > sentRows;
        },
        markRows: function() {
            sentRows = merchantRows().length;
            return true;
        },
        anyNewMerchantRow: function() {
            var rows = merchantRows();
            if (rows.length <= sentRows)
                return false;
            noteOwn(rows[sentRows]);
            return true;
        },
        // The rows Kelvarin's sends left, for the probe.
        ownRows: function() {
            return ownRows.slice();
        },
        // A suggestion for the merchant: into the box only while it is empty, without taking
        // the keyboard focus, never sent.
        suggest: function(text) {
            var box = replyBox();
            if (!box || boxText(box) !== "")
                return false;
            setBox(box, text);
            return boxText(box) === text;
        },
        isOpen: function(uid) {
            return activeUid() === uid;
        },
        // A panel or popup that would swallow the send: where to close it, or nothing to do.
        popupClosePoint: function() {
            var selectors = roles.popupClose || [];
            for (var i = 0; i < selectors.length; i++) {
                var close = find([selectors[i]]);
                if (close && close.getBoundingClientRect().width > 0)
                    return kelvarinPage.clickTarget(close, "关闭弹窗");
            }
            return {skip: true};
        },
        // Arrow keys move between conversations only from outside the reply box.
        leaveReplyBox: function() {
            var box = replyBox();
            if (box && document.activeElement === box)
                box.blur();
            return true;
        }
    };
})();
