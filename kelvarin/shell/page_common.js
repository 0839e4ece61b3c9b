// Page helpers shared by every script the program injects into the chat workbench (the probe,
// the page actions, the page watch): finding a role's element through its selectors and their
// fallbacks, reading an attribute as the page profile says, visibility and where a click
// lands. PROFILE (the page profile) is defined before this script. Nothing here changes the
// page or moves it: no navigation, no reload, no step back in history.
var kelvarinPage = (function() {
    // Selectors the page's engine refused: a profile that passed the program's check but
    // not this browser's. Whoever reads the page reports them as a changed page.
    var refused = [];

    function query(root, selector, all) {
        try {
            return all ? root.querySelectorAll(selector) : root.querySelector(selector);
        } catch (err) {
            if (refused.indexOf(selector) < 0)
                refused.push(selector);
            return all ? [] : null;
        }
    }

    function listOf(value) {
        return typeof value === "string" ? [value] : value || [];
    }

    // The first element a role's selectors find (inside root, or the document); with index,
    // the index-th element of the first selector that finds that many.
    function find(selectors, root, index) {
        root = root || document;
        index = index || 0;
        selectors = listOf(selectors);
        for (var i = 0; i < selectors.length; i++) {
            if (index == 0) {
                var one = query(root, selectors[i], false);
                if (one)
                    return one;
            } else {
                var some = query(root, selectors[i], true);
                if (some.length > index)
                    return some[index];
            }
        }
        return null;
    }

    // Every element of the first selector of a role that finds any.
    function findAll(selectors, root) {
        root = root || document;
        selectors = listOf(selectors);
        for (var i = 0; i < selectors.length; i++) {
            var found = query(root, selectors[i], true);
            if (found.length > 0)
                return Array.prototype.slice.call(found);
        }
        return [];
    }

    // Whether element is, or holds, what any of the selectors find.
    function matchesAny(element, selectors) {
        selectors = listOf(selectors);
        for (var i = 0; i < selectors.length; i++) {
            try {
                if (element.matches(selectors[i]) || element.querySelector(selectors[i]))
                    return true;
            } catch (err) {
                if (refused.indexOf(selectors[i]) < 0)
                    refused.push(selectors[i]);
            }
        }
        return false;
    }

    // An attribute as the profile describes it: {name, pattern}; the pattern's first group
    // is the value (the whole attribute without a pattern). "" when absent or not matching.
    function attribute(element, spec) {
        if (!element || !spec)
            return "";
        var raw = spec.name === "id" ? element.id : element.getAttribute(spec.name);
        if (raw === null || raw === undefined)
            return "";
        if (!spec.pattern)
            return String(raw);
        var match = new RegExp(spec.pattern).exec(String(raw));
        return match && match[1] !== undefined ? match[1] : "";
    }

    function isVisible(element) {
        if (!element)
            return false;
        var rect = element.getBoundingClientRect();
        if (rect.width < 1 || rect.height < 1)
            return false;
        var style = window.getComputedStyle(element);
        return style.visibility !== "hidden" && style.display !== "none";
    }

    function describe(element) {
        var text = (element.className && typeof element.className === "string")
                       ? "." + element.className.trim().split(/\s+/).join(".")
                       : element.tagName.toLowerCase();
        return text.substring(0, 80);
    }

    // What covers the centre of element, or null when a click there reaches it.
    function coveredBy(element) {
        var rect = element.getBoundingClientRect();
        var top = document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2);
        return top && (top === element || element.contains(top)) ? null : top || document.body;
    }

    // Where a real click lands on element: its centre, once scrolled into view, provided
    // nothing covers it there (a notice or an overlay means: do not act).
    function clickTarget(element, what) {
        if (!element)
            return {blocked: what + " 不存在"};
        element.scrollIntoView({block: "center", inline: "center"});
        var rect = element.getBoundingClientRect();
        if (rect.width < 1 || rect.height < 1)
            return {blocked: what + " 不可见"};
        var top = coveredBy(element);
        if (top)
            return {blocked: what + " 被遮挡（" + describe(top) + "）"};
        return {x: Math.round(rect.left + rect.width / 2), y: Math.round(rect.top + rect.height / 2)};
    }

    // The text a reply box holds, whatever its kind.
    function boxText(box, kind) {
        if (!box)
            return "";
        return kind === "contenteditable" ? box.innerText.replace(/\n$/, "") : box.value;
    }

    return {
        listOf: listOf,
        find: find,
        findAll: findAll,
        matchesAny: matchesAny,
        attribute: attribute,
        isVisible: isVisible,
        describe: describe,
        coveredBy: coveredBy,
        clickTarget: clickTarget,
        boxText: boxText,
        refused: function() { return refused.slice(); }
    };
})();
