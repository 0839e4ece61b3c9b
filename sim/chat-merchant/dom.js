// DOM helpers shared by both layouts of the workbench: element building, our own drawings,
// the renamed classes of the redesigned layout, and the strict mode's trusted-event gate.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var RENAME_PREFIX = "v2-";

    // ---- names: the redesigned layout renames every class, id and buyer attribute -------

    Sim.renamed = function () {
        return !!(Sim.state && Sim.state.shape === "today" && Sim.state.layout === "redesign");
    };

    function rename(name) { return Sim.renamed() ? RENAME_PREFIX + name : name; }

    // "chat-item active" -> the class list the current layout uses.
    Sim.cls = function (classNames) {
        if (!Sim.renamed() || !classNames)
            return classNames;
        return classNames.split(/\s+/).filter(Boolean).map(rename).join(" ");
    };

    // A selector of classes and ids -> the one of the current layout.
    Sim.sel = function (selector) {
        if (!Sim.renamed())
            return selector;
        return selector.replace(/([.#])(-?[_a-zA-Z][\w-]*)/g, "$1" + RENAME_PREFIX + "$2");
    };

    Sim.idOf = function (id) {
        return Sim.state && Sim.state.keepIds && Sim.state.keepIds.indexOf(id) >= 0 ? id
                                                                                      : rename(id);
    };
    Sim.attrOf = rename;
    Sim.byId = function (id) { return document.getElementById(Sim.idOf(id)); };

    // The reply box's text, whether it is a textarea or a contenteditable element.
    Sim.boxText = function (box) {
        return box.isContentEditable ? box.innerText.replace(/\n$/, "") : box.value;
    };
    Sim.setBoxText = function (box, text) {
        if (box.isContentEditable) {
            box.textContent = "";
            String(text).split("\n").forEach(function (line, i) {
                if (i > 0)
                    box.appendChild(document.createElement("br"));
                box.appendChild(document.createTextNode(line));
            });
        } else
            box.value = text;
    };
    Sim.find = function (selector, root) { return (root || document).querySelector(Sim.sel(selector)); };
    Sim.findAll = function (selector, root) {
        return (root || document).querySelectorAll(Sim.sel(selector));
    };
    Sim.matches = function (node, selector) { return node.matches(Sim.sel(selector)); };

    // The redesigned layout gets the same look: every style rule again, renamed.
    Sim.renameStyles = function () {
        if (!Sim.renamed())
            return;
        Array.prototype.forEach.call(document.styleSheets, function (sheet) {
            if (sheet.renamed)
                return;
            Array.prototype.slice.call(sheet.cssRules).forEach(function (rule) {
                if (rule.selectorText)
                    sheet.insertRule(Sim.sel(rule.selectorText) + "{" + rule.style.cssText + "}",
                                     sheet.cssRules.length);
            });
            sheet.renamed = true;
        });
    };

    // ---- strict mode -------------------------------------------------------------------

    function describe(node) {
        if (!(node instanceof Element))
            return node === document ? "document" : String(node);
        return node.tagName.toLowerCase() + (node.id ? "#" + node.id : "") +
               (node.className && typeof node.className === "string"
                    ? "." + node.className.trim().split(/\s+/).join(".") : "");
    }

    // Whether the page reacts to event: in strict mode only to real input. An ignored
    // event is logged so that tests can see what was refused.
    Sim.accepts = function (event, target) {
        if (!Sim.state || !Sim.state.strict || event.isTrusted)
            return true;
        Sim.record("untrusted", { type: event.type, target: describe(target || event.target) });
        return false;
    };

    // ---- building elements -------------------------------------------------------------

    function el(tag, className, text) {
        var node = document.createElement(tag);
        if (className)
            node.className = Sim.cls(className);
        if (text !== undefined && text !== null)
            node.textContent = String(text);
        return node;
    }
    Sim.el = el;

    Sim.append = function (parent, children) {
        children.forEach(function (child) {
            if (child)
                parent.appendChild(child);
        });
        return parent;
    };

    Sim.img = function (src, className) {
        var node = el("img", className);
        node.src = src;
        return node;
    };

    // ---- our own drawings --------------------------------------------------------------

    Sim.BIG_EMOJI_COUNT = 20;

    function svgUrl(svg) {
        return "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
    }

    // Round faces in twenty colours and moods.
    Sim.bigEmojiUrl = function (index) {
        var hue = (index * 37) % 360;
        var mouths = ["M20 40 Q32 52 44 40", "M20 44 Q32 36 44 44", "M22 42 L42 42",
                      "M24 40 Q32 50 40 40 Z", "M26 42 Q32 46 38 42"];
        var eyes = index % 3 === 0 ? '<path d="M18 26 Q23 21 28 26 M36 26 Q41 21 46 26" ' +
                                         'stroke="#333" stroke-width="3" fill="none"/>'
                                   : '<circle cx="23" cy="26" r="4" fill="#333"/>' +
                                         '<circle cx="41" cy="26" r="4" fill="#333"/>';
        var svg = '<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64">' +
                  '<circle cx="32" cy="32" r="29" fill="hsl(' + hue + ',80%,65%)" ' +
                  'stroke="hsl(' + hue + ',60%,40%)" stroke-width="3"/>' + eyes +
                  '<path d="' + mouths[index % mouths.length] + '" stroke="#333" ' +
                  'stroke-width="3" fill="none"/>' +
                  '<text x="63" y="63" font-size="10" text-anchor="end" fill="#555">' +
                  (index + 1) + "</text></svg>";
        return svgUrl(svg);
    };

    Sim.smallEmojiUrl = function (seed) {
        var hue = (String(seed || "x").length * 53) % 360;
        return svgUrl('<svg xmlns="http://www.w3.org/2000/svg" width="28" height="28">' +
                      '<circle cx="14" cy="14" r="12" fill="hsl(' + hue + ',85%,60%)"/>' +
                      '<circle cx="10" cy="11" r="2" fill="#333"/><circle cx="18" cy="11" ' +
                      'r="2" fill="#333"/><path d="M8 17 Q14 23 20 17" stroke="#333" ' +
                      'stroke-width="2" fill="none"/></svg>');
    };

    Sim.pictureUrl = function (label) {
        return svgUrl('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="90">' +
                      '<rect width="120" height="90" rx="6" fill="#dfe9f5"/>' +
                      '<path d="M10 80 L45 40 L70 65 L85 50 L110 80 Z" fill="#8fb3de"/>' +
                      '<circle cx="90" cy="25" r="10" fill="#f5c451"/>' +
                      '<text x="8" y="16" font-size="11" fill="#456">' + (label || "") +
                      "</text></svg>");
    };

    function avatarColor(nick) {
        var sum = 0;
        for (var i = 0; i < nick.length; i++)
            sum = (sum * 31 + nick.charCodeAt(i)) % 360;
        return "hsl(" + sum + ",55%,60%)";
    }

    Sim.avatar = function (nick) {
        var node = el("span", "avatar");
        node.style.background = avatarColor(nick || "");
        return node;
    };
})();
