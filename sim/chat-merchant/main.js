// Start-up of the simulated chat workbench and the JavaScript API that tests use
// (window.simLoadScenario, window.simLog, ...; see sim/README.md).
"use strict";

(function () {
    var TICK_MS = 250;

    // Same-origin JSON, read synchronously so the page is complete at its load end.
    function loadJson(path) {
        try {
            var request = new XMLHttpRequest();
            request.open("GET", path, false);
            request.send();
            if (request.status === 200)
                return JSON.parse(request.responseText);
        } catch (err) {
            console.error("sim: cannot read " + path, err);
        }
        return null;
    }

    function navigationType() {
        var entry = performance.getEntriesByType("navigation")[0];
        return entry ? entry.type : "navigate";
    }

    function boot() {
        var params = new URLSearchParams(location.search);
        var wanted = params.get("scenario");
        // "?restart=<token>" starts afresh once per token: a reload of the same address
        // goes on with the run it started.
        var token = params.get("restart");
        var resumed = Sim.restore() && (token === null || token === Sim.state.restartToken) &&
                      (!wanted || wanted === Sim.state.source);
        if (resumed) {
            Sim.pageLoaded();
        } else if (wanted) {
            var named = loadJson("/scenarios/" + encodeURIComponent(wanted) + ".json");
            if (!named)
                console.error("sim: no scenario " + wanted);
            Sim.start(named || {}, wanted);
        } else {
            var config = loadJson("/sim/config.json") || {};
            Sim.start(config.startScenario || {}, "start");
        }
        if (!resumed) {
            Sim.state.restartToken = token;
            Sim.save();
        }
        Sim.record("load", { type: navigationType() });
        Sim.wireEvents();
        Sim.render();
        setInterval(function () {
            if (Sim.advance())
                Sim.render();
            else
                Sim.renderClock();
        }, TICK_MS);
    }

    // A step back in the history is an action the page receives too.
    var historyBack = History.prototype.back;
    History.prototype.back = function () {
        if (Sim.state)
            Sim.record("historyBack", {});
        return historyBack.apply(this, arguments);
    };

    window.addEventListener("pageshow", function (event) {
        if (event.persisted && Sim.state)
            Sim.record("load", { type: "back_forward", restored: true });
    });

    // What tests read of the state (simState).
    function summary() {
        var s = Sim.state;
        if (!s)
            return null;
        return {
            scenario: s.name,
            active: Sim.activeConversation() ? s.active : null,
            waiting: Sim.waitingConversations().map(function (c) { return c.nick; }),
            shape: s.shape,
            conversations: s.conversations.map(function (c) {
                return {
                    nick: c.nick, uid: c.uid, masked: c.masked, group: Sim.groupOf(c),
                    visible: c.visible, waiting: Sim.isWaiting(c),
                    marked: c.marked, transferred: c.transferred, argue: c.argue,
                    secondsLeft: Sim.isWaiting(c) ? Sim.secondsLeft(c) : null,
                    draft: c.draft, pending: c.queue.length,
                    recommend: c.recommend ? c.recommend.text : null,
                    messages: c.messages.map(function (m) {
                        return { id: m.id, msgId: m.msgId, side: m.side, kind: m.kind,
                                 text: m.text === undefined ? null : m.text,
                                 status: m.status || null };
                    })
                };
            }),
            incidents: s.incidents.map(function (i) {
                return { kind: i.spec.kind, shown: i.shownAt !== null, closed: i.closed };
            })
        };
    }

    // ---- API for tests -----------------------------------------------------------------

    // Starts a scenario afresh (object or JSON text); the log starts empty.
    window.simLoadScenario = function (scenario) {
        if (typeof scenario === "string")
            scenario = JSON.parse(scenario);
        Sim.closeOverlays();
        Sim.resetView();
        Sim.start(scenario, "inline");
        Sim.render();
        return true;
    };

    window.simLog = function () { return JSON.parse(JSON.stringify(Sim.log)); };

    window.simClearLog = function () {
        Sim.clearLog();
        return true;
    };

    window.simState = summary;

    // Delivers a message at once (a buyer that does not exist yet is added); returns its id.
    window.simAddMessage = function (nick, message) {
        var conv = Sim.findBuyer(nick) || Sim.addConversation({ nick: nick });
        var delivered = Sim.deliverNow(conv, message || {});
        Sim.render();
        return delivered.id;
    };

    // The merchant answers on the phone: a merchant row in that conversation (open or not),
    // which answers what was waiting there; logged "phoneReply", never "text". Its message id,
    // or null when there is no such conversation.
    window.simPhoneReply = function (nick, text) {
        var conv = Sim.findBuyer(nick);
        if (!conv)
            return null;
        var message = Sim.merchantMessage(conv, { kind: "text", text: String(text),
                                                  sentHere: false });
        Sim.record("phoneReply", { buyer: conv.nick, uid: conv.uid, msgId: message.msgId,
                                   text: message.text });
        Sim.render();
        return message.msgId;
    };

    // Shows a page incident at once.
    window.simAddIncident = function (spec) {
        var incident = { id: Sim.state.incidents.length, spec: spec, shownAt: null,
                         closed: false };
        spec.at = Sim.now() - Sim.state.startedAt;
        Sim.state.incidents.push(incident);
        Sim.advance();
        Sim.render();
        return incident.id;
    };

    // The merchant logs in to another marketplace shop: the header shows its name.
    window.simSetShopName = function (name) {
        Sim.state.shopName = String(name || "");
        Sim.render();
        return true;
    };

    // Opens a listed conversation (by nickname or uid) as choosing it in the list does,
    // also in strict mode.
    window.simOpen = function (nickOrUid) {
        var conv = Sim.findBuyer(nickOrUid);
        if (!conv || !conv.visible || conv.transferred)
            return false;
        Sim.openConversation(conv.nick, Sim.state.shape === "today" ? "api" : "click");
        return true;
    };

    boot();
    window.simReady = true;
})();
