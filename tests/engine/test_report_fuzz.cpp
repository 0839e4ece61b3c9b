// Random and mutated probe results through the whole deciding side: the report parser, the
// decision and the page steps of both page shapes. Whatever the page hands back, nothing
// crashes, every wait is bounded (0 to 60 s), and every text that goes into a script comes
// out of it unchanged: each script is run in a JavaScript engine against a recording stand-in
// for the page, which sees exactly the reply text and buyer ids, never code smuggled in
// through them.
//
// A fixed seed and a time bound keep a run short and repeatable; KELVARIN_FUZZ_SECONDS and
// KELVARIN_FUZZ_SEED run it longer or on other inputs.

#include "chat_report.h"
#include "dispatcher.h"
#include "index_wait.h"
#include "page_steps.h"
#include "reply.h"
#include "reply_notation.h"
#include "rule_dictionary.h"
#include "rule_matcher.h"
#include "settings.h"
#include "today_steps.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJSEngine>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace kelvarin;
using Kind = PageStep::Kind;

namespace {

// Pieces of texts: markers and the words of the rules below, numbers of every kind, and
// whatever could break out of a JavaScript string literal.
const QStringList& pieces() {
    static const QStringList list{"",
                                  "0",
                                  "1",
                                  "2",
                                  "3.5",
                                  "-1",
                                  "1e9",
                                  "1e309",
                                  "NaN",
                                  "99999999999999999999",
                                  "118秒后超时",
                                  "０秒",
                                  "[有信]",
                                  "[无人]",
                                  "[掉线]",
                                  "[无信]",
                                  "[过期]",
                                  "[客服]",
                                  "[左卡]",
                                  "[修址]",
                                  "[未知]",
                                  "[表情]",
                                  "价格",
                                  "发货",
                                  "转人工",
                                  "收藏",
                                  "图",
                                  "表情",
                                  "退款",
                                  "无",
                                  "图片",
                                  "转移",
                                  "###",
                                  "#",
                                  "<br>",
                                  "\"",
                                  "'",
                                  "`",
                                  "${x}",
                                  "\\",
                                  "\\n",
                                  "\\\\n",
                                  "\\u0041",
                                  "\n",
                                  "\r",
                                  "\t",
                                  QString(QChar(0x2028)),
                                  QString(QChar(0x2029)),
                                  QString(QChar(0)),
                                  QString(QChar(0x1b)),
                                  QString(QChar(0xD800)),
                                  QString(QChar(0xDC00)),
                                  "😀",
                                  "</script>",
                                  "<!--",
                                  "%1",
                                  "%2",
                                  "a.jpg",
                                  "../a.jpg",
                                  "\");kelvarinInjected();(\"",
                                  "\\\");kelvarinInjected();//",
                                  "\"+kelvarinInjected()+\"",
                                  QString(QChar(0x2028)) + "kelvarinInjected();//"};
    return list;
}

// Makes all random input from one generator, so the seed fixes the whole sequence. Each draw moves
// the generator on, and adding or reordering a draw therefore changes everything after it for the
// same seed.
class Fuzz {
public:
    explicit Fuzz(quint32 seed) : m_rng(seed) {}

    // Both ends are included: bounded() excludes its limit, hence the + 1, and pick(0, 4) draws
    // from five values. low must not be above high, so callers that index a list need a list with
    // at least one entry.
    int pick(int low, int high) { return low + int(m_rng.bounded(quint32(high - low + 1))); }
    // Compares a draw from 1 to 100, so chance(30) holds for the thirty values 1 to 30.
    bool chance(int percent) { return pick(1, 100) <= percent; }

    // Joins up to four pieces without a separator, so markers, escapes and quotes can run into
    // each other. With no piece the text is empty, and repeating leaves it so.
    QString text() {
        QString t;
        for (int n = pick(0, 4); n > 0; --n)
            t += pieces().at(pick(0, int(pieces().size()) - 1));
        if (chance(3))
            t = t.repeated(pick(50, 400)); // long
        return t;
    }

    // Two draws in five take an edge value, among them 59999, 60000 and 60001 around the longest
    // wait the checks allow. The others are 32 random bits read as a signed number, so negative
    // values are common.
    qint32 anyInt() {
        static const qint32 edges[] = {0,
                                       1,
                                       -1,
                                       2,
                                       59999,
                                       60000,
                                       60001,
                                       std::numeric_limits<qint32>::max(),
                                       std::numeric_limits<qint32>::min()};
        if (chance(40))
            return edges[pick(0, int(std::size(edges)) - 1)];
        return qint32(m_rng.generate());
    }

    // Lists and maps are cases 6 and 7, which are drawn only at depths 0 and 1. From depth 2 on
    // the draw ends at 5, which stops the recursion. Starting at 1 thus allows one level of
    // nesting, and starting at 2 gives plain values. Text owns two cases and comes up twice as
    // often as the other plain kinds.
    QVariant anyValue(int depth = 0) {
        switch (pick(0, depth > 1 ? 5 : 7)) {
        case 0:
            return QVariant();
        case 1:
            return anyInt();
        case 2: {
            // Values that no 32-bit integer can hold, or that are not numbers at all, test the
            // conversions wherever the parser expects a whole number.
            static const double doubles[] = {0.5,
                                             -3.5,
                                             1e300,
                                             -1e300,
                                             std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity()};
            return doubles[pick(0, int(std::size(doubles)) - 1)];
        }
        case 3:
            return chance(50);
        case 4:
        case 5:
            return text();
        case 6: {
            QVariantList list;
            for (int n = pick(0, 10); n > 0; --n)
                list << anyValue(depth + 1);
            return list;
        }
        default: {
            QVariantMap map;
            for (int n = pick(0, 4); n > 0; --n)
                map.insert(text(), anyValue(depth + 1));
            return map;
        }
        }
    }

    // A result as the probe makes it: a message report, or a marker alone.
    QVariantMap probeResult() {
        static const QStringList markers{"nobodyWaiting", "offline",   "nothingOpen",
                                         "loginExpired",  "loggedOut", "takenOver",
                                         "pageChanged"};
        static const QStringList kinds{"merchant", "card",          "sticker", "goodsCard",
                                       "system",   "addressChange", "unknown"};
        // Most of these contain a keyword from initTestCase, such as 发货 in 发货了吗, so that runs get
        // as far as rules and replies. Random text alone would seldom match one.
        static const QStringList messages{"[客服]",   "价格",   "发货了吗", "要转人工",
                                          "收藏一下", "来张图", "发表情"};
        QVariantMap result;
        // A marker result has no message entry at all. The two are combined only by a later
        // mutation, which fuzzOnce relies on to test that the parser keeps them apart.
        if (chance(15)) {
            result.insert("marker", markers.at(pick(0, int(markers.size()) - 1)));
        } else {
            const bool words = chance(60);
            result.insert(
                "message",
                QVariantMap{
                    {"kind",
                     words ? QStringLiteral("text") : kinds.at(pick(0, int(kinds.size()) - 1))},
                    {"rowClass", "buyer-item"},
                    {"text", chance(70) ? messages.at(pick(0, int(messages.size()) - 1)) : text()},
                    {"strip", chance(50)},
                    {"nickname", text()},
                    {"replyBox", chance(70) ? QString() : text()},
                    {"waiting", pick(0, 5)},
                    {"recommended", chance(50)},
                    {"countdownSeconds", pick(0, 300)}});
        }
        // The second draw happens only when the first fails, so about 60 % are "today", 20 %
        // "classic" and 20 % "unknown".
        result.insert("shape", chance(60) ? "today" : chance(50) ? "classic" : "unknown");
        // Just ten regular ids exist, and the rows below draw from the same ten. The open
        // conversation therefore often turns up among the waiting ones, which nextWaitingUid must
        // leave out.
        result.insert("uid", chance(80) ? QString::number(100000000 + pick(0, 9)) : text());
        result.insert("messageId", chance(80) ? QString::number(pick(1, 99)) : text());
        QVariantList rows;
        for (int n = pick(0, 6); n > 0; --n)
            rows << QVariantMap{
                {"uid", chance(80) ? QString::number(100000000 + pick(0, 9)) : text()},
                {"group", pick(0, 3)},
                {"seconds", chance(50) ? pick(-1, 180) : -1},
                {"overMinutes", chance(50) ? pick(-1, 90) : -1}};
        result.insert("waitingRows", rows);
        return result;
    }

    // A few changes of any kind to a result.
    QVariant mutated(QVariantMap result) {
        // The changes pile up: a key drawn twice is changed again from its changed value. The map
        // came by value, so the caller's clean result stays as it was.
        for (int n = pick(1, 4); n > 0; --n) {
            // "missing" is a key the probe does not make, so it adds an entry the parser has to
            // cope with. "message" can likewise be added to a result that so far had only a
            // marker.
            static const QStringList keys{"message",   "shape",   "uid",
                                          "messageId", "missing", "waitingRows"};
            const QString key = keys.at(pick(0, int(keys.size()) - 1));
            QVariant value = result.value(key);
            // A list is mostly damaged in one place and otherwise kept, so that the parser meets
            // good rows beside a bad one. The remaining times it is replaced whole, like any other
            // value.
            if (value.typeId() == QMetaType::QVariantList && chance(70)) {
                QVariantList list = value.toList();
                // For an empty list the position is 0, where inserting is allowed. Replacing and
                // removing need an existing entry and check for one.
                const int at = list.isEmpty() ? 0 : pick(0, int(list.size()) - 1);
                switch (pick(0, 2)) {
                case 0:
                    if (!list.isEmpty())
                        list[at] = list.at(at).typeId() == QMetaType::QVariantMap && chance(50)
                                       ? QVariant(mutatedRow(list.at(at).toMap()))
                                       : anyValue(1);
                    break;
                case 1:
                    list.insert(at, anyValue(1));
                    break;
                default:
                    if (!list.isEmpty())
                        list.removeAt(at);
                }
                value = list;
            } else {
                value = anyValue(1);
            }
            result.insert(key, value);
        }
        if (chance(5))
            return anyValue(); // not even a map
        return result;
    }

    // Puts a plain value under one of the four known keys, so the row stays a map with the other
    // entries intact. Depth 2 keeps lists and maps out of it.
    QVariantMap mutatedRow(QVariantMap row) {
        static const QStringList keys{"uid", "group", "seconds", "overMinutes"};
        row.insert(keys.at(pick(0, int(keys.size()) - 1)), anyValue(2));
        return row;
    }

    // Settings not drawn here keep their defaults. The reply texts come from the same pieces as
    // the page's texts, so text that must not turn into code also arrives by way of the
    // configuration.
    Settings settings() {
        Settings s = Settings::defaults();
        s.defaultReply = text();
        s.pictureReply = text();
        s.unknownReply = text();
        s.awayReply = text();
        s.forceReplyBelowSeconds = chance(50) ? pick(0, 300) : anyInt();
        s.stopWhenReplyBoxFilled = chance(30);
        s.stopWhenUnmatched = chance(30);
        s.preferRecommendedReply = chance(30);
        s.playSound = chance(50);
        return s;
    }

private:
    QRandomGenerator m_rng;
};

// A page stand-in in a JavaScript engine: scripts run against it as they would in the chat
// page, and it records every call they make with its arguments.
class PageSandbox {
public:
    PageSandbox() {
        // The value setter turns filling a box into a recorded call. setTimeout runs its function
        // at once, so delayed code is checked within the same run. kelvarinActions answers to
        // whatever method name a script uses: names ending in Point, and point itself, return
        // coordinates, the others true, which lets scripts go on down their successful path. Lists
        // have length 0 but give an element at every whole-number index, so both a test for
        // emptiness and a direct access work.
        const QJSValue prelude = m_js.evaluate(QStringLiteral(R"(
            var calls = [];
            var injected = false;
            function kelvarinInjected() { injected = true; }
            function record(name, args) {
                calls.push([name].concat(Array.prototype.slice.call(args)));
            }
            function FakeElement() {}
            Object.defineProperty(FakeElement.prototype, "value", {
                get: function() { return this.text || ""; },
                set: function(v) { record("setValue", [v]); this.text = v; }
            });
            FakeElement.prototype.focus = function() { record("focus", arguments); };
            FakeElement.prototype.click = function() { record("click", arguments); };
            FakeElement.prototype.dispatchEvent = function(e) { record("dispatch", [e.type]); };
            // Any element asked for is there; a list reads as empty (no mark, no panel open)
            // but has an element at every index.
            function list() {
                return new Proxy([], { get: function(target, key) {
                    if (key === "length")
                        return 0;
                    return typeof key === "string" && /^-?[0-9]+$/.test(key) ? new FakeElement()
                                                                          : target[key];
                }});
            }
            var document = {
                getElementById: function() { record("getElementById", arguments); return new FakeElement(); },
                getElementsByClassName: function() { record("getElementsByClassName", arguments); return list(); },
                querySelector: function() { record("querySelector", arguments); return new FakeElement(); },
                querySelectorAll: function() { record("querySelectorAll", arguments); return list(); }
            };
            function Event(type) { this.type = type; }
            function setTimeout(f, ms) { record("setTimeout", [ms]); f(); }
            var console = { log: function() {} };
            var kelvarinActions = new Proxy({}, { get: function(target, name) {
                return function() {
                    record(name, arguments);
                    return /Point$|^point$/.test(name) ? { x: 1, y: 1 } : true;
                };
            }});
            function reset() { calls = []; injected = false; }
        )"));
        m_ready = !prelude.isError();
    }
    bool isReady() const { return m_ready; }

    struct Run {
        bool ok = false;
        QString error;
        QVariantList calls;
        // Becomes true when kelvarinInjected is called, which happens only if text from the fuzzer
        // has run as code.
        bool injected = false;
    };

    // Runs script as the browser does, as a function body.
    Run run(QString script) {
        // This engine predates a catch without a binding, which the page's engine takes.
        script.replace(QStringLiteral("catch{"), QStringLiteral("catch(e){"));
        // One engine serves all runs, so the calls and the flag of the last script must be cleared
        // first. Otherwise this script would be judged by them too.
        m_js.evaluate(QStringLiteral("reset()"));
        // The function body allows a script to use return. The line break before the closing brace
        // keeps a line comment at the script's end from swallowing it.
        const QJSValue result =
            m_js.evaluate(QStringLiteral("(function(){") + script + QStringLiteral("\n})()"));
        Run r;
        // A script that does not parse and one that throws both come back as an error value. In
        // that case the string below is the error's message, otherwise just the script's result.
        r.ok = !result.isError();
        r.error = result.toString();
        // Each entry is a list with the name first and the arguments after it, so call.value(1) in
        // checkSteps is the first argument.
        r.calls = m_js.globalObject().property("calls").toVariant().toList();
        r.injected = m_js.globalObject().property("injected").toBool();
        return r;
    }

private:
    QJSEngine m_js;
    bool m_ready = false;
};

// The text a stored reply puts on the page: the two characters backslash and "n" are a line
// break.
QString onPage(const QString& stored) {
    // Works on a copy, since replace() changes the string in place. A stored 十元\n包邮 becomes two
    // lines.
    return QString(stored).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// A text for a failure message: short, and with what a terminal would not show escaped.
QString shown(const QString& text) {
    QString out;
    for (const QChar c : text.left(160)) {
        if (c.unicode() < 0x20 || c.isSurrogate() || c.unicode() == 0x2028 || c.unicode() == 0x2029)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return text.size() > 160 ? out + QStringLiteral("...(%1)").arg(text.size()) : out;
}

QString describe(const PageSteps& steps) {
    QStringList lines;
    for (const PageStep& s : steps)
        lines << QStringLiteral("%1 ms=%2 ").arg(int(s.kind)).arg(s.ms) + shown(s.text);
    return lines.join('\n');
}

} // namespace

// QVERIFY2 with a message made only when the check fails: the messages describe whole step
// lists, and making them for every check would take most of the run's time.
#define FUZZ_VERIFY(condition, message)                                                            \
    do {                                                                                           \
        if (!(condition))                                                                          \
            QFAIL(qPrintable(QStringLiteral(#condition "\n") + (message)));                        \
    } while (false)

class ReportFuzzTest : public QObject {
    Q_OBJECT
    QTemporaryDir pictures;
    // Declared before the matcher that is built on it, so it is destroyed after the matcher.
    RuleDictionary dictionary;
    std::unique_ptr<RuleMatcher> matcher;
    PageSandbox page;
    // What the runs reached, so that a run that reaches nothing fails.
    QHash<QString, int> reached;

    // Checks one list of steps; expectedText: the reply text as the page must get it (none
    // when the steps carry none), uids: the buyer ids the scripts may name.
    void checkSteps(const PageSteps& steps, const std::optional<QString>& expectedText,
                    const QSet<QString>& uids, const QString& context) {
        // Set once a script has put the text into the box, and asked for at the end. Comparing
        // texts alone would not notice a list that forgets to fill the box.
        bool textReached = false;
        for (int i = 0; i < steps.size(); ++i) {
            const PageStep& s = steps.at(i);
            auto where = [&] {
                return context + QStringLiteral("\nstep %1 of\n").arg(i) + describe(steps);
            };
            switch (s.kind) {
            case Kind::Wait:
                FUZZ_VERIFY(s.ms >= 0 && s.ms <= 60000, where());
                ++reached["wait"];
                break;
            // A bounded wait for a condition needs some time to look, so 0 is refused here, while
            // a plain wait may be 0.
            case Kind::AwaitTrue:
            case Kind::AwaitReady:
                FUZZ_VERIFY(s.ms > 0 && s.ms <= 60000, where());
                break;
            case Kind::Status:
                FUZZ_VERIFY(i == steps.size() - 1, "a status ends the list\n" + where());
                ++reached["status"];
                break;
            default:
                // Other kinds carry no time. A value here would be a delay that escapes the bounds
                // checked above.
                FUZZ_VERIFY(s.ms == 0, where());
            }
            // Only these kinds hold JavaScript in their text. The rest is done with once its time
            // or place in the list has been checked.
            if (s.kind != Kind::Script && s.kind != Kind::Require && s.kind != Kind::Click &&
                s.kind != Kind::AwaitTrue && s.kind != Kind::AwaitReady)
                continue;

            const PageSandbox::Run run = page.run(s.text);
            FUZZ_VERIFY(run.ok, run.error + "\n" + where());
            FUZZ_VERIFY(!run.injected, "code from a text ran\n" + where());
            ++reached["script"];
            for (const QVariant& c : run.calls) {
                const QVariantList call = c.toList();
                const QString name = call.value(0).toString();
                // This comes before the general check of boxFree, which would compare the empty
                // argument with the expected text and fail for replies that send a picture or an
                // emoji.
                if (name == "boxFree" && call.value(1).toString().isEmpty()) {
                    // Whether the box is free, before a reply that puts no text in it.
                    continue;
                } else if (name == "setValue" || name == "fill" || name == "boxFree" ||
                           name == "delivered" || name == "taken") {
                    // The reply box is filled (or checked free, the delivery looked for)
                    // with the reply text exactly.
                    FUZZ_VERIFY(expectedText && call.value(1).toString() == *expectedText,
                                name + " got " + shown(call.value(1).toString()) + " for " +
                                    shown(expectedText.value_or("<none>")) + "\n" + where());
                    // Filling counts as arrival. boxFree, delivered and taken merely look at the
                    // page, so they must name the right text but do not prove that it was put
                    // there.
                    textReached |= name == "setValue" || name == "fill";
                } else if (name == "isOpen" || name == "rowPoint") {
                    // The classic lists are checked with an empty set, so any script of theirs
                    // that names a buyer fails. For the other lists an id must survive the way
                    // into the script unchanged, quotes and line ends included.
                    FUZZ_VERIFY(uids.contains(call.value(1).toString()),
                                name + " got " + shown(call.value(1).toString()) + " for " +
                                    shown(QStringList(uids.values()).join(" or ")) + "\n" +
                                    where());
                    ++reached["uid"];
                } else if (name == "point") {
                    // A role of the page profile and a place in its list.
                    const QString role = call.value(1).toString();
                    const double index = call.value(2).toDouble();
                    // Latin-1 and UTF-8 agree only for ASCII text: "é" is one byte in the first
                    // and two in the second. A role must therefore be plain ASCII, which the
                    // buyer's Chinese text would not be. The index must be a whole number from 0
                    // up; NaN fails the first comparison.
                    FUZZ_VERIFY(
                        !role.isEmpty() && role.toLatin1() == role.toUtf8() && index >= 0 &&
                            index == std::floor(index),
                        QStringLiteral("point(%1, %2)\n").arg(role, QString::number(index)) +
                            where());
                }
            }
        }
        // A reply that goes out as text must reach the reply box, unless the list says at its
        // end why nothing was sent.
        const bool refused = !steps.isEmpty() && steps.last().kind == Kind::Status;
        // An empty list passes without the text, as does one that ends in a status. The counter
        // below therefore stands for replies that really reached the box.
        if (expectedText && !refused && !steps.isEmpty()) {
            FUZZ_VERIFY(textReached,
                        "the text never reached the box\n" + context + "\n" + describe(steps));
            ++reached["text"];
        }
    }

    // The reply text a token puts on the page, if it sends one.
    static std::optional<QString> expectedTextOf(const Reply& reply) {
        // With an action the text goes along whatever the kind of the reply; without one, only a
        // text reply has any. An empty box text still counts as a text that is expected, which
        // differs from expecting none.
        const bool text = !reply.sendsNothing() &&
                          (reply.action != Reply::Action::None || reply.kind == Reply::Kind::Text);
        return text ? std::optional<QString>(onPage(reply.boxText())) : std::nullopt;
    }

    void fuzzOnce(Fuzz& fuzz, const QString& context) {
        // Three runs in ten keep the result as the probe would make it, so that the ordinary paths
        // are reached as well as the error handling.
        const QVariantMap clean = fuzz.probeResult();
        const QVariant result = fuzz.chance(70) ? fuzz.mutated(clean) : QVariant(clean);
        const ChatReport report = ChatReport::fromScriptResult(result);
        // A report is either a message or a marker. Mutation can put both into one result, and the
        // parser must still settle on one.
        FUZZ_VERIFY(!(report.isMessageReport() && report.marker != PageMarker::None), context);
        FUZZ_VERIFY(report.countdownSeconds() >= 0, context);

        const Settings settings = fuzz.settings();
        const DispatchDecision d =
            decideChatReport(report, settings, *matcher,
                             fuzz.chance(50) ? settings.defaultReply : settings.awayReply);
        using Action = DispatchDecision::Action;
        // A decision not to reply must hold an empty reply, so that a caller who overlooks the
        // action has nothing to send.
        FUZZ_VERIFY(d.action == Action::Reply || d.reply == Reply{}, context);
        // The sound and the waiting count belong to an actual message, so a marker or a damaged
        // result must not set them.
        FUZZ_VERIFY(report.isMessageReport() || (!d.chime && !d.waitingCount), context);
        ++reached[d.action == Action::Reply ? "reply" : "no reply"];
        if (d.rule)
            ++reached["rule"];

        // Whatever the decision, and tokens straight from the rules and the page as well.
        const Reply reply = d.action == Action::Reply ? d.reply
                            : fuzz.chance(50)
                                ? test::replyFrom(fuzz.text())
                                : matcher->replyFor(fuzz.text()).value_or(test::replyFrom(""));
        // Worked out from the reply itself and not from the steps, so it is an independent measure
        // for both page shapes.
        const std::optional<QString> expected = expectedTextOf(reply);
        const QString where = context + "\ntoken " + shown(test::tokenOf(reply));

        ReplyContext classic{fuzz.anyInt(), fuzz.chance(50) ? fuzz.pick(0, 3) : fuzz.anyInt(),
                             fuzz.chance(50) ? fuzz.pick(0, 4) : fuzz.anyInt(), pictures.path(),
                             ClassicParts()};
        checkSteps(replySteps(reply, classic), expected, {}, where);
        // Moving on and pressing the recommended reply carry no text and no buyer id, so a script
        // of theirs that fills the box or names a buyer fails.
        checkSteps(nextConversationSteps(), std::nullopt, {}, where);
        checkSteps(pressRecommended(), std::nullopt, {}, where);

        // A random part of the waiting buyers is marked as passed over. As ids repeat among the
        // rows, skipping one row skips each row with the same id.
        QSet<QString> skipped;
        for (const WaitingRow& row : report.waitingRows)
            if (fuzz.chance(30))
                skipped.insert(row.uid);
        const QString next =
            nextWaitingUid(report, [&](const QString& uid) { return skipped.contains(uid); });
        // An empty answer means that nobody is left to turn to. Any other must come from the list,
        // differ from the open conversation and not be skipped.
        if (!next.isEmpty()) {
            bool listed = false;
            for (const WaitingRow& row : report.waitingRows)
                listed |= row.uid == next;
            FUZZ_VERIFY(listed && next != report.uid && !skipped.contains(next), where);
        }
        TodayReplyContext today;
        // The id may have been mutated into any text, so it tests the escaping in the scripts just
        // as the reply does.
        today.uid = report.uid;
        today.nextUid = next;
        today.sendKey = sendKeyFrom(fuzz.chance(80) ? fuzz.pick(0, 2) : fuzz.anyInt());
        // Page delay and pacing take the full integer range, negative values included. The steps
        // must bring them into 0 to 60000 ms, which checkSteps then demands.
        today.pageDelayMs = fuzz.anyInt();
        today.transferAgent = fuzz.chance(50) ? fuzz.pick(0, 4) : fuzz.anyInt();
        today.pictureDirectory = pictures.path();
        today.pacingMs = fuzz.anyInt();
        today.pictureByFile = fuzz.chance(50);
        // Answering here can also open the next conversation, so two ids are allowed: the one
        // being answered and the next one, which is empty when there is none.
        checkSteps(todayReplySteps(reply, today), expected, {report.uid, next}, where);
        // An arbitrary text as the id, independent of the report, gives the pieces with quotes and
        // line ends a direct way into the script that opens a conversation.
        const QString uid = fuzz.text();
        checkSteps(openConversationSteps(uid), std::nullopt, {uid}, where);
        checkSteps(nextConversationByKeySteps(), std::nullopt, {}, where);
    }

private slots:
    void initTestCase() {
        QVERIFY(page.isReady());
        QFile picture(pictures.filePath("a.jpg")); // the steps only look whether it is there
        QVERIFY(picture.open(QIODevice::WriteOnly) && picture.write("jpeg") == 4);
        // Rules that the generated messages reach, with every kind of reply, good and bad.
        const QList<RuleFields> replies{{"包含", "十元\\n包邮", "", "", ""},
                                        {"精准", "好的", "", "3", ""},
                                        {"包含", "", "a.jpg", "", ""},
                                        {"包含", "", "../a.jpg", "", ""},
                                        {"包含", "", "", "3a", ""},
                                        {"包含", "", "", "-1", ""},
                                        {"包含", "稍等\"", "", "", "转移"},
                                        {"包含", "", "a.jpg", "", "收藏"},
                                        {"包含", "\\\\n</script>", "", "", ""},
                                        {"包含", "x", "", "99999999999", ""}};
        // Paired with the replies above by position, so the list must not be longer than theirs:
        // 来张图 gets the path ../a.jpg, and 转人工 the transfer. Priorities fall from 100 to 91 while
        // ids rise from 1 to 10, so no two rules tie.
        const QStringList keys{"价格#发货", "发货",   "图",   "来张图", "表情",
                               "发表情",    "转人工", "收藏", "\\n",    "###"};
        for (int i = 0; i < keys.size(); ++i)
            dictionary.insertOrReplace(keys.at(i), replies.at(i), 100 - i, i + 1);
        matcher = std::make_unique<RuleMatcher>(dictionary);
        // With the index current before the first run, answers do not depend on when it gets
        // finished, and a seed gives the same course each time.
        QVERIFY(test::waitForCurrentIndex(*matcher));
    }

    void randomAndMutatedReportsThroughDecisionAndSteps() {
        // A value that is not a number reads as 0. For the seed that is merely another input, but
        // for the seconds it ends the loop at once, and the minimum number of runs below then
        // fails.
        const quint32 seed = qEnvironmentVariableIsSet("KELVARIN_FUZZ_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("KELVARIN_FUZZ_SEED"))
                                 : 20261216u;
        const int seconds = qEnvironmentVariableIsSet("KELVARIN_FUZZ_SECONDS")
                                ? qEnvironmentVariableIntValue("KELVARIN_FUZZ_SECONDS")
                                : 3;
        Fuzz fuzz(seed);
        QElapsedTimer clock;
        clock.start();
        int runs = 0;
        // The clock decides how many runs there are, not what is in them: run 500 of a seed has
        // the same input on a slow machine, if it is reached. Repeating a failure needs the seed
        // from the message and enough seconds to get to its run.
        while (clock.elapsed() < seconds * 1000) {
            fuzzOnce(fuzz, QStringLiteral("seed %1, run %2").arg(seed).arg(runs));
            // QFAIL leaves just the function it stands in, so after a failure in checkSteps
            // fuzzOnce still goes on. Stopping here keeps later runs from burying the first
            // failure under more.
            if (QTest::currentTestFailed())
                return;
            ++runs;
        }
        qInfo("%d runs in %lld ms: %d replies, %d rules, %d scripts, %d texts, %d waits, %d uids, "
              "%d statuses",
              runs, clock.elapsed(), reached["reply"], reached["rule"], reached["script"],
              reached["text"], reached["wait"], reached["uid"], reached["status"]);
        // However slow the machine, a run must have got somewhere.
        QVERIFY(runs >= 100);
        // Guards against a test that passes because nothing happened: if the rules or messages
        // change so that, say, no rule matches any more, the name of the counter left at 0 is
        // reported.
        for (const char* what :
             {"reply", "no reply", "rule", "script", "text", "wait", "uid", "status"})
            QVERIFY2(reached.value(what) > 0, what);
    }
};

QTEST_GUILESS_MAIN(ReportFuzzTest)
#include "test_report_fuzz.moc"
