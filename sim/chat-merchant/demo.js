// The scenario "generator": new buyers with everyday questions keep arriving, for the demo
// run. Its random numbers come from a seed kept in the state, so a reload goes on with the
// same sequence.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    // mulberry32: small, good enough, and its whole state is one number.
    function nextRandom(demo) {
        demo.seed = (demo.seed + 0x6D2B79F5) | 0;
        var t = demo.seed;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    }

    function pick(demo, list) { return list[Math.floor(nextRandom(demo) * list.length)]; }

    function between(demo, range) {
        if (typeof range === "number")
            return range;
        return range[0] + Math.floor(nextRandom(demo) * (range[1] - range[0] + 1));
    }

    Sim.Demo = {
        init: function (state) {
            var g = state.generator;
            if (!g)
                return;
            state.demo = { seed: Number(g.seed) || 20240601, count: 0,
                           next: state.startedAt + (Number(g.firstAfter) || 0) };
        },

        // Adds the buyers that are due; true when it added one.
        tick: function (state, now) {
            var g = state.generator, demo = state.demo;
            if (!g || !demo || now < demo.next || !(g.flows || []).length)
                return false;
            // "until" (ms from the start): no new buyers after it.
            if (g.until !== undefined && now - state.startedAt >= Number(g.until))
                return false;
            demo.count++;
            demo.next = now + between(demo, g.every || [5000, 9000]);
            var flow = pick(demo, g.flows).map(function (m) {
                var copy = {};
                for (var key in m)
                    copy[key] = m[key];
                return copy;
            });
            var names = g.names || ["买家"];
            var conv = Sim.addConversation({
                nick: pick(demo, names) + "_" + (1000 + demo.count),
                countdown: g.countdown === undefined ? 180 : g.countdown,
                argue: false,
                messages: flow
            });
            prune(state, Number(g.maxConversations) || 25);
            return true;
        }
    };

    // Keeps the list short in a long run: the oldest answered conversations go.
    function prune(state, limit) {
        var idle = state.conversations.filter(function (c) {
            return c.nick !== state.active && !Sim.isWaiting(c) && !c.queue.length;
        }).sort(function (a, b) { return a.lastActivity - b.lastActivity; });
        var excess = state.conversations.length - limit;
        for (var i = 0; i < excess && i < idle.length; i++)
            state.conversations.splice(state.conversations.indexOf(idle[i]), 1);
    }
})();
