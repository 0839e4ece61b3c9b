// Page actions: what the program needs to act on the chat workbench as it is today with
// input the page trusts. The program clicks and types itself (real mouse and key events);
// these functions only find where, check what the page shows, and fill the reply box.
// PROFILE (the page profile) is defined before this script. Runs in the program's own script
// world: page scripts can neither call nor change these functions.
var kelvarinActions = (function() {
    var roles = PROFILE.shapes.today.roles;
    var sentRows = 0; // merchant rows before the last send

    function find(selectors, index) {
        index = index || 0;
        for (var i = 0; i < selectors.length; i++) {
            var all = document.querySelectorAll(selectors[i]);
            if (all.length > index)
                return all[index];
        }
        return null;
    }

    function describe(element) {
        var text = (element.className && typeof element.className === "string")
                       ? "." + element.className.trim().split(/\s+/).join(".")
                       : element.tagName.toLowerCase();
        return text.substring(0, 80);
    }

    // Where a real click lands on element: the centre of its part inside the view, provided
    // nothing covers it there (a notice or an overlay means: do not act).
    function hitPoint(element, what) {
        var rect = element.getBoundingClientRect();
        if (rect.width < 1 || rect.height < 1)
            return {blocked: what + " 不可见"};
        var left = Math.max(rect.left, 0);
        var right = Math.min(rect.right, window.innerWidth);
        var top = Math.max(rect.top, 0);
        var bottom = Math.min(rect.bottom, window.innerHeight);
        if (right - left < 1 || bottom - top < 1)
            return {blocked: what + " 不在可见区域内"};
        var x = (left + right) / 2;
        var y = (top + bottom) / 2;
        var hit = document.elementFromPoint(x, y);
        if (!hit || (hit !== element && !element.contains(hit)))
            return {blocked: what + " 被遮挡（" + (hit ? describe(hit) : "页面外") + "）"};
        return {x: Math.round(x), y: Math.round(y)};
    }

    // Scrolled into view first; a panel that does not fit gets its nearest edge into view
    // and is looked at again before it is given up on.
    function pointOf(element, what) {
        if (!element)
            return {blocked: what + " 不存在"};
        element.scrollIntoView({block: "center", inline: "center"});
        var at = hitPoint(element, what);
        if (at.blocked) {
            element.scrollIntoView({block: "nearest", inline: "nearest"});
            at = hitPoint(element, what);
        }
        return at;
    }

    function replyBox() {
        return find(roles.replyBox);
    }

    function activeUid() {
        var row = find(roles.activeRow);
        return row ? (row.getAttribute("data-random") || "").split("-")[0] : "";
    }

    function merchantRows() {
        var list = find(roles.messageList);
        if (!list)
            return [];
        var rows = [];
        var items = list.querySelectorAll(roles.messageRow.join(","));
        for (var i = 0; i < items.length; i++) {
            for (var r = 0; r < roles.merchantRow.length; r++) {
                if (items[i].querySelector(roles.merchantRow[r]) ||
                    items[i].matches(roles.merchantRow[r])) {
                    rows.push(items[i]);
                    break;
                }
            }
        }
        return rows;
    }

    // The reply box as the page's own code sees it: through the native setter and an input
    // event, as typing would.
    function setBox(box, text) {
        var setter = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set;
        setter.call(box, text);
        box.dispatchEvent(new Event("input", {bubbles: true}));
    }

    return {
        openUid: activeUid,
        point: function(role, index) {
            return pointOf(find(roles[role] || [role], index), role);
        },
        rowPoint: function(uid) {
            var rows = document.querySelectorAll(roles.conversationRow.join(","));
            for (var i = 0; i < rows.length; i++) {
                if ((rows[i].getAttribute("data-random") || "").split("-")[0] === uid)
                    return pointOf(rows[i], "会话 " + uid);
            }
            return {blocked: "会话 " + uid + " 不在列表中"};
        },
        fill: function(text) {
            var box = replyBox();
            if (!box)
                return false;
            setBox(box, text);
            // Keys go to the focused element: the box, inside our own view only.
            box.focus();
            sentRows = merchantRows().length;
            return box.value === text;
        },
        // Sent: a new merchant row with the text, or (for what shows no text) the box emptied.
        delivered: function(text) {
            var rows = merchantRows();
            for (var i = sentRows; i < rows.length; i++) {
                if (text === "" || rows[i].innerText.indexOf(text.split("\n")[0]) >= 0)
                    return true;
            }
            var box = replyBox();
            return text !== "" && box !== null && box.value === "" && rows.length > sentRows;
        },
        markRows: function() {
            sentRows = merchantRows().length;
            return true;
        },
        anyNewMerchantRow: function() {
            return merchantRows().length > sentRows;
        },
        isOpen: function(uid) {
            return activeUid() === uid;
        },
        // A panel or popup that would swallow the send: where to close it, or nothing to do.
        popupClosePoint: function() {
            var selectors = roles.popupClose || [];
            for (var i = 0; i < selectors.length; i++) {
                var close = document.querySelector(selectors[i]);
                if (close && close.getBoundingClientRect().width > 0)
                    return pointOf(close, "关闭弹窗");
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
