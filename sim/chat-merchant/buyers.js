// Who a buyer is on today's chat workbench and where its row is listed: a numeric uid (the
// masked nicknames shown there can collide), the masked nickname, and the list group.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    // The number each group carries at the end of a row's "data-random".
    Sim.GROUP_NUMBERS = { fiveMinute: 1, timeout: 2, alreadyUnreply: 3, replied: 0 };

    // A stable 9-digit uid from the nickname (FNV-1a), so a scenario need not give one.
    function uidOf(nick) {
        var hash = 0x811c9dc5;
        for (var i = 0; i < nick.length; i++) {
            hash ^= nick.charCodeAt(i);
            hash = Math.imul(hash, 0x01000193) >>> 0;
        }
        return String(100000000 + hash % 900000000);
    }

    // The uid a new conversation gets: the given one, else derived; never one in use.
    Sim.uidFor = function (spec, nick, conversations) {
        var taken = {};
        conversations.forEach(function (c) { taken[c.uid] = true; });
        if (spec.uid !== undefined)
            return String(spec.uid);
        var uid = uidOf(nick);
        while (taken[uid])
            uid = String(Number(uid) % 999999999 + 1);
        return uid;
    };

    // "Sunshine" -> "S******e": first and last character, the rest hidden.
    Sim.maskOf = function (nick) {
        var chars = Array.from(nick);
        if (chars.length <= 1)
            return chars.join("") + "*";
        return chars[0] + "*".repeat(Math.max(1, chars.length - 2)) + chars[chars.length - 1];
    };

    Sim.groupOf = function (conv) {
        if (!Sim.isWaiting(conv))
            return "replied";
        if (conv.group && conv.group !== "replied" && Sim.GROUP_NUMBERS[conv.group] !== undefined)
            return conv.group;
        if (conv.wroteAgain)
            return "alreadyUnreply";
        return Sim.secondsLeft(conv) > 0 ? "fiveMinute" : "timeout";
    };

    // The row's timer: null when not waiting, else its class and text.
    Sim.waitTimer = function (conv) {
        if (!Sim.isWaiting(conv))
            return null;
        var left = Sim.secondsLeft(conv);
        if (left > 0)
            return { className: "chat-unreply-time", text: left + "秒后超时" };
        var minutes = Math.floor((Sim.now() - conv.waitingSince) / 60000);
        return { className: "chat-unreply-over-time",
                 text: minutes >= 60 ? "已等待" + Math.floor(minutes / 60) + "小时"
                                     : "已等待" + minutes + "分钟" };
    };
})();
