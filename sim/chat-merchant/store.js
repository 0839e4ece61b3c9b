// State of the simulated chat workbench: conversations, queued buyer messages, page
// incidents and the action log. Everything is kept in sessionStorage so that a reload or a
// step back in the history finds the same state.
"use strict";

var Sim = window.Sim || (window.Sim = {});

(function () {
    var STATE_KEY = "kelvarinSim.state";
    var LOG_KEY = "kelvarinSim.log";
    var LOG_LIMIT = 5000;
    // Message ids on today's workbench are numbers ("middlePanel_list_<id>").
    var MESSAGE_ID_BASE = 7300000000;

    // Defaults per message kind: does it leave the conversation waiting for an answer,
    // and what the chat list shows as its preview line.
    var KINDS = {
        text: { waits: true, preview: function (m) { return m.text; } },
        emoji: { waits: true, preview: function () { return ""; } },
        image: { waits: true, preview: function () { return "[图片]"; } },
        card: { waits: true, preview: function () { return "[商品]"; } },
        notify: { waits: true, preview: function (m) { return m.text; } },
        orderConfirm: { waits: true, preview: function () { return "[订单确认]"; } },
        system31: { waits: true, preview: function (m) { return m.text; } },
        system: { waits: false, preview: null },
        recall: { waits: false, preview: function () { return "对方撤回了一条消息"; } },
        doubleCard: { waits: false, preview: null },
        saleReturn: { waits: false, preview: null },
        merchant: { waits: false, preview: function (m) { return m.text; } },
        goodsCard: { waits: true, preview: function () { return "[商品]"; } },
        orderCard: { waits: true, preview: function () { return "[订单]"; } },
        robot: { waits: false, preview: function (m) { return m.text; } },
        raw: { waits: false, preview: null }
    };
    Sim.KINDS = KINDS;

    Sim.state = null;
    Sim.log = [];

    Sim.now = function () { return Date.now(); };

    // ---- persistence -------------------------------------------------------------------

    Sim.save = function () {
        try {
            sessionStorage.setItem(STATE_KEY, JSON.stringify(Sim.state));
        } catch (err) {
            console.error("sim: state not saved", err);
        }
    };

    function saveLog() {
        try {
            sessionStorage.setItem(LOG_KEY, JSON.stringify(Sim.log));
        } catch (err) {
            console.error("sim: log not saved", err);
        }
    }

    Sim.restore = function () {
        try {
            Sim.state = JSON.parse(sessionStorage.getItem(STATE_KEY) || "null");
            Sim.log = JSON.parse(sessionStorage.getItem(LOG_KEY) || "[]");
        } catch (err) {
            Sim.state = null;
            Sim.log = [];
        }
        return Sim.state !== null;
    };

    // Appends one entry to the action log: what the page received, in which conversation.
    Sim.record = function (action, fields) {
        var active = Sim.state ? Sim.activeConversation() : null;
        var entry = { seq: Sim.state ? Sim.state.nextSeq++ : 0, t: 0,
                      time: performance.timeOrigin + performance.now(), action: action,
                      buyer: active ? active.nick : null };
        if (active)
            entry.uid = active.uid;
        if (Sim.state)
            entry.t = Sim.now() - Sim.state.startedAt;
        for (var key in fields || {})
            entry[key] = fields[key];
        Sim.log.push(entry);
        if (Sim.log.length > LOG_LIMIT)
            Sim.log.splice(0, Sim.log.length - LOG_LIMIT);
        saveLog();
        Sim.save();
        return entry;
    };

    Sim.clearLog = function () {
        Sim.log = [];
        saveLog();
    };

    // ---- scenario start ----------------------------------------------------------------

    function newConversation(spec, index) {
        var nick = String(spec.nick || ("买家" + (index + 1)));
        return {
            nick: nick,
            uid: Sim.uidFor(spec, nick, Sim.state.conversations),
            masked: spec.masked !== undefined ? String(spec.masked) : Sim.maskOf(nick),
            group: spec.group || null,
            wroteAgain: false,
            arrive: Number(spec.arrive) || 0,
            countdown: spec.countdown === undefined ? 180 : Number(spec.countdown),
            argue: !!spec.argue,
            draft: String(spec.draft || ""),
            marked: false,
            transferred: false,
            visible: false,
            messages: [],
            queue: (spec.messages || []).slice(),
            lastDeliveredAt: null,
            repliedAt: null,
            waitingSince: null,
            recommend: null,
            suggest: null,
            lastActivity: 0,
            version: 0
        };
    }

    Sim.start = function (scenario, source) {
        scenario = scenario || {};
        var now = Sim.now();
        Sim.state = {
            source: source || "inline",
            name: String(scenario.name || source || "inline"),
            startedAt: now,
            agent: String(scenario.agent || "客服阿澄"),
            shopName: String(scenario.shopName || ""), // the shop logged in to, in the header
            agents: (scenario.agents || ["客服小麦", "客服大周", "客服老陈"]).map(String),
            readAfter: scenario.readAfter === undefined ? 1500 : Number(scenario.readAfter),
            conversations: [],
            active: null,
            incidents: (scenario.incidents || []).map(function (spec, i) {
                return { id: i, spec: spec, shownAt: null, closed: false };
            }),
            generator: scenario.generator || null,
            shape: scenario.shape === "today" ? "today" : "classic",
            layout: scenario.layout === "redesign" ? "redesign" : "standard",
            // A redesign may keep some old ids (the reply box's, say) while renaming the rest.
            keepIds: (scenario.keepIds || []).map(String),
            titleCount: !!scenario.titleCount,
            busyBoxMs: Number(scenario.busyBoxMs) || 0,
            replyBoxKind: scenario.replyBoxKind === "contenteditable" ? "contenteditable"
                                                                      : "textarea",
            strict: !!scenario.strict,
            sendKey: ["ctrlEnter", "button"].indexOf(scenario.sendKey) >= 0 ? scenario.sendKey
                                                                             : "enter",
            dropSends: (scenario.dropSends || []).map(Number),
            loseSends: (scenario.loseSends || []).map(Number),
            sendAttempts: 0,
            demo: null,
            nextSeq: 1,
            nextMessageId: 1
        };
        Sim.log = [];
        saveLog();
        (scenario.buyers || []).forEach(function (spec, i) {
            var conv = newConversation(spec, i);
            Sim.state.conversations.push(conv);
            (spec.history || []).forEach(function (m) { deliver(conv, m, now, true); });
        });
        if (scenario.open)
            Sim.state.active = String(scenario.open);
        if (Sim.Demo)
            Sim.Demo.init(Sim.state);
        Sim.record("start", { scenario: Sim.state.name });
        Sim.advance();
    };

    Sim.findConversation = function (nick) {
        var list = Sim.state ? Sim.state.conversations : [];
        for (var i = 0; i < list.length; i++) {
            if (list[i].nick === nick)
                return list[i];
        }
        return null;
    };

    // By nickname, else by uid.
    Sim.findBuyer = function (nickOrUid) {
        var key = String(nickOrUid);
        return Sim.findConversation(key) || (Sim.state ? Sim.state.conversations : [])
            .filter(function (c) { return c.uid === key; })[0] || null;
    };

    Sim.activeConversation = function () {
        var conv = Sim.state && Sim.findConversation(Sim.state.active);
        return conv && conv.visible && !conv.transferred ? conv : null;
    };

    Sim.addConversation = function (spec) {
        var conv = newConversation(spec, Sim.state.conversations.length);
        conv.arrive = Sim.now() - Sim.state.startedAt + (Number(spec.arrive) || 0);
        Sim.state.conversations.push(conv);
        return conv;
    };

    // ---- message flow ------------------------------------------------------------------

    function kindOf(message) {
        return KINDS[message.kind] ? message.kind : "text";
    }

    // Puts a buyer-side (or history) message into the conversation.
    function deliver(conv, spec, now, quiet) {
        var kind = kindOf(spec);
        var message = {};
        for (var key in spec)
            message[key] = spec[key];
        message.kind = kind;
        message.id = spec.id !== undefined ? String(spec.id)
                                            : conv.nick + "#" + Sim.state.nextMessageId;
        Sim.state.nextMessageId++;
        message.msgId = String(MESSAGE_ID_BASE + Sim.state.nextMessageId);
        message.side = kind === "merchant" || kind === "robot" ? "merchant" : "buyer";
        if (kind === "merchant")
            message.status = "isread";
        message.at = now;
        conv.messages.push(message);
        conv.visible = true;
        conv.lastActivity = now;
        conv.version++;
        var waits = spec.waits !== undefined ? !!spec.waits : KINDS[kind].waits;
        if (waits && !quiet) {
            if (conv.waitingSince === null) {
                // "overTime": the buyer has been waiting that many minutes already.
                conv.waitingSince = now - (Number(spec.overTime) || 0) * 60000;
                conv.wroteAgain = conv.messages.some(function (m) {
                    return m.side === "merchant" && m !== message;
                });
            }
            conv.repliedAt = null;
            conv.suggest = spec.suggest ? String(spec.suggest) : null;
            conv.recommend = spec.recommend ? { text: String(spec.recommend),
                                                label: String(spec.f8Label || "一键发送(F8)") }
                                            : null;
        }
        if (spec.materialPanel && !quiet)
            Sim.state.incidents.push({ id: Sim.state.incidents.length, shownAt: null, closed: false,
                                       spec: { kind: "materialPanel", until: "never",
                                               at: now - Sim.state.startedAt } });
        if (!quiet) {
            conv.lastDeliveredAt = now;
            Sim.record("incoming", { buyer: conv.nick, uid: conv.uid, id: message.id, kind: kind,
                                     text: message.text === undefined ? null : message.text,
                                     waits: waits });
        }
        return message;
    }

    Sim.deliverNow = function (conv, spec) {
        var message = deliver(conv, spec, Sim.now(), false);
        Sim.save();
        return message;
    };

    // When the head of a conversation's queue is due (epoch ms), or Infinity.
    function dueTime(conv) {
        var spec = conv.queue[0];
        var start = Sim.state.startedAt;
        if (spec.at !== undefined)
            return start + Number(spec.at);
        var delay = Number(spec.delay) || 0;
        if (spec.afterReply)
            return conv.repliedAt === null ? Infinity : conv.repliedAt + delay;
        var base = conv.lastDeliveredAt === null ? start + conv.arrive : conv.lastDeliveredAt;
        return base + delay;
    }

    // Brings the state up to now: due messages and incidents, read receipts.
    // Returns whether anything changed.
    Sim.advance = function () {
        if (!Sim.state)
            return false;
        var now = Sim.now();
        var changed = false;
        Sim.state.conversations.forEach(function (conv) {
            while (conv.queue.length && !conv.transferred && dueTime(conv) <= now) {
                deliver(conv, conv.queue.shift(), now, false);
                changed = true;
            }
            conv.messages.forEach(function (m) {
                if (m.side === "merchant" && m.status === "unread" &&
                    now - m.at >= Sim.state.readAfter) {
                    m.status = "isread";
                    conv.version++;
                    changed = true;
                }
            });
        });
        Sim.state.incidents.forEach(function (incident) {
            var spec = incident.spec;
            if (incident.closed)
                return;
            if (incident.shownAt === null && now >= Sim.state.startedAt + (Number(spec.at) || 0)) {
                incident.shownAt = now;
                Sim.record("incident", { kind: spec.kind, text: spec.text || spec.title || null });
                changed = true;
            }
            if (incident.shownAt !== null && typeof spec.until === "number" &&
                now >= incident.shownAt + spec.until) {
                incident.closed = true;
                changed = true;
            }
        });
        if (Sim.Demo && Sim.Demo.tick(Sim.state, now))
            changed = true;
        if (changed)
            Sim.save();
        return changed;
    };

    // A page load (first load, reload, history step): whatever lasts only until the next
    // load goes away.
    Sim.pageLoaded = function () {
        Sim.state.incidents.forEach(function (incident) {
            var until = incident.spec.until === undefined ? "reload" : incident.spec.until;
            if (incident.shownAt !== null && until === "reload")
                incident.closed = true;
        });
        Sim.state.conversations.forEach(function (conv) {
            var kept = conv.messages.filter(function (m) { return !m.untilReload; });
            if (kept.length !== conv.messages.length) {
                conv.messages = kept;
                conv.version++;
            }
        });
        Sim.save();
    };

    // ---- what the merchant does --------------------------------------------------------

    // A message of the merchant in the open conversation: it answers what is waiting.
    Sim.merchantMessage = function (conv, fields) {
        var now = Sim.now();
        var serial = Sim.state.nextMessageId++;
        var message = { side: "merchant", kind: fields.kind || "text", status: "unread",
                        at: now, id: "m" + serial, msgId: String(MESSAGE_ID_BASE + serial),
                        sentHere: true };
        for (var key in fields)
            message[key] = fields[key];
        conv.messages.push(message);
        conv.waitingSince = null;
        conv.recommend = null;
        conv.suggest = null;
        if (conv.repliedAt === null)
            conv.repliedAt = now;
        conv.lastActivity = now;
        conv.version++;
        Sim.save();
        return message;
    };

    Sim.isWaiting = function (conv) {
        return conv.visible && !conv.transferred && conv.waitingSince !== null;
    };

    // Seconds left to answer (negative once over time).
    Sim.secondsLeft = function (conv) {
        return conv.countdown - Math.floor((Sim.now() - conv.waitingSince) / 1000);
    };

    // Waiting conversations, the longest waiting first.
    Sim.waitingConversations = function () {
        return Sim.state.conversations.filter(Sim.isWaiting).sort(function (a, b) {
            return a.waitingSince - b.waitingSince;
        });
    };

    // Opens a conversation (each keeps its own reply box draft).
    Sim.open = function (nick) {
        Sim.state.active = nick;
        Sim.save();
    };
})();
