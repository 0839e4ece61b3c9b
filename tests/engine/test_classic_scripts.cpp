// The older chat page's step scripts run in Qt's JavaScript engine against a small page
// stand-in: which elements they click, fill and wait for, with the built-in selectors and
// with profiles whose first selector of a part finds nothing.

#include "page_profile.h"
#include "page_scripts.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kelvarin;

namespace {

const char kPage[] = R"js(
    var page = {}, refusedSelectors = [], acts = [];
    function element(name) {
        return {
            name: name, value: "",
            click: function() { acts.push("click " + this.name); },
            focus: function() { acts.push("focus " + this.name); },
            dispatchEvent: function(e) {
                acts.push(e.type + " " + this.name + " " + JSON.stringify(this.value));
            },
            matches: function(s) { return false; },
            querySelector: function(s) { return null; }
        };
    }
    function lookUp(selector) {
        if (refusedSelectors.indexOf(selector) >= 0)
            throw new SyntaxError("not a valid selector: " + selector);
        return page[selector] || [];
    }
    var document = {
        querySelector: function(s) { var l = lookUp(s); return l.length ? l[0] : null; },
        querySelectorAll: function(s) { return lookUp(s); }
    };
    function Event(type) { this.type = type; }
    function setTimeout(f, ms) { acts.push("wait " + ms); f(); }
    var console = { log: function() {} };
    function show(counts, refused) {
        page = {};
        acts = [];
        refusedSelectors = refused;
        for (var s in counts) {
            page[s] = [];
            for (var i = 0; i < counts[s]; i++)
                page[s].push(element(s + "#" + i));
        }
    }
)js";

// A page that holds, per selector, a number of elements named "<selector>#<index>"; a
// selector listed as refused throws as the browser does on one it cannot parse.
class PageStandIn {
public:
    PageStandIn() { m_js.evaluate(QString::fromUtf8(kPage)); }

    // What script did to the page showing counts (selector -> elements).
    QStringList run(const QString& script, const QVariantMap& counts,
                    const QStringList& refused = {}) {
        QJSValue show = m_js.globalObject().property("show");
        show.call({m_js.toScriptValue(counts), m_js.toScriptValue(refused)});
        const QJSValue result =
            m_js.evaluate(QStringLiteral("(function(){") + script + QStringLiteral("\n})()"));
        if (result.isError())
            return {QStringLiteral("error ") + result.toString()};
        QStringList acts = m_js.globalObject().property("acts").toVariant().toStringList();
        if (!result.isUndefined())
            acts << QStringLiteral("result ") + result.toString();
        return acts;
    }

private:
    QJSEngine m_js;
};

// The older page as the built-in selectors find it: every part there, as many as needed.
QVariantMap builtInPage() {
    return {{"#replyTextarea", 1},     {".mark-chat", 1},         {".transfer-chat-wrap", 1},
            {".item-btn-transfer", 6}, {".submit-span", 36},      {".chat-icon-smile", 1},
            {".icon-item", 2},         {".chicken-item>img", 20}, {".btn-ok", 1},
            {".paoding-msg-btn", 1}};
}

// The built-in parts with a selector that finds nothing (or one that throws) before each.
ClassicParts withDeadFirst(const QString& dead) {
    ClassicParts parts;
    for (QStringList* list :
         {&parts.replyBox, &parts.markButton, &parts.markedButton, &parts.transferButton,
          &parts.transferAgent, &parts.transferReason, &parts.emojiButton, &parts.emojiTab,
          &parts.emojiItem, &parts.pictureConfirm, &parts.recommendButton})
        list->prepend(dead);
    return parts;
}

QString scriptOf(const QString& step, const ClassicParts& parts) {
    if (step == "fill")
        return scripts::fillReplyBox(QStringLiteral("十元\\n包邮"), parts);
    if (step == "mark")
        return scripts::markAndFillReplyBox(QStringLiteral("[微笑]"), parts);
    if (step == "transfer")
        return scripts::transfer(2, 350, parts);
    if (step == "emoji")
        return scripts::bigEmoji(3, parts);
    if (step == "picture")
        return scripts::confirmPicture(50, parts);
    if (step == "recommend")
        return scripts::pressRecommended(parts);
    return scripts::suggestInReplyBox(QStringLiteral("在的"), parts);
}

} // namespace

class ClassicScriptsTest : public QObject {
    Q_OBJECT
    PageStandIn page;

    // What each step does on the older page with the built-in selectors: the elements it has
    // always reached, at the same places in their lists.
    void steps_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QStringList>("acts");
        QTest::newRow("fill") << "fill"
                              << QStringList{"focus #replyTextarea#0",
                                             "input #replyTextarea#0 \"十元\\n包邮\""};
        QTest::newRow("mark and fill")
            << "mark"
            << QStringList{"click .mark-chat#0", "focus #replyTextarea#0",
                           "input #replyTextarea#0 \"[微笑]\""};
        QTest::newRow("transfer to the second agent")
            << "transfer"
            << QStringList{"click .transfer-chat-wrap#0", "wait 350", "click .item-btn-transfer#2",
                           "click .submit-span#12"};
        QTest::newRow("big emoji 3")
            << "emoji"
            << QStringList{"click .chat-icon-smile#0", "click .icon-item#1",
                           "click .chicken-item>img#3"};
        QTest::newRow("picture confirmed after the delay")
            << "picture" << QStringList{"wait 50", "click .btn-ok#0"};
        QTest::newRow("recommended reply")
            << "recommend" << QStringList{"click .paoding-msg-btn#0"};
        QTest::newRow("suggestion in the empty box")
            << "suggest" << QStringList{"input #replyTextarea#0 \"在的\"", "result true"};
    }

private slots:
    void builtInSelectors_data() { steps_data(); }
    void builtInSelectors() {
        QFETCH(QString, step);
        QFETCH(QStringList, acts);
        QCOMPARE(page.run(scriptOf(step, ClassicParts()), builtInPage()), acts);
    }

    // A part whose first selector finds nothing on the page (renamed, or refused by the
    // browser) is reached through the next one, as the probe reaches its roles.
    void deadFirstSelector_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("dead");
        QTest::addColumn<bool>("refused");
        for (const char* step :
             {"fill", "mark", "transfer", "emoji", "picture", "recommend", "suggest"}) {
            QTest::addRow("%s, first finds nothing", step) << step << ".v2-gone" << false;
            QTest::addRow("%s, first refused", step) << step << "a:::b" << true;
        }
    }
    void deadFirstSelector() {
        QFETCH(QString, step);
        QFETCH(QString, dead);
        QFETCH(bool, refused);
        const QStringList expected = page.run(scriptOf(step, ClassicParts()), builtInPage());
        QVERIFY(!expected.isEmpty());
        QCOMPARE(page.run(scriptOf(step, withDeadFirst(dead)), builtInPage(),
                          refused ? QStringList{dead} : QStringList{}),
                 expected);
    }

    // A list the first selector finds too short for the place asked for gives way to the
    // next selector that finds enough; a marked conversation is never transferred, whichever
    // selector finds its mark.
    void placesInListsAndTheMark() {
        ClassicParts parts;
        parts.transferAgent = QStringList{".agent-old", ".item-btn-transfer"};
        parts.markedButton = QStringList{".marked-old", ".mark-chat.active"};
        QVariantMap shown = builtInPage();
        shown.insert(".agent-old", 2); // agent 2 is at place 2: not there
        QCOMPARE(page.run(scripts::transfer(2, 350, parts), shown),
                 (QStringList{"click .transfer-chat-wrap#0", "wait 350",
                              "click .item-btn-transfer#2", "click .submit-span#12"}));
        shown.insert(".mark-chat.active", 1);
        QCOMPARE(page.run(scripts::transfer(2, 350, parts), shown), QStringList{});
    }

    // Nothing of the part on the page: nothing is touched, and the script still ends.
    void missingPartsAreLeftAlone() {
        for (const char* step : {"fill", "mark", "emoji", "picture", "recommend"})
            QCOMPARE(page.run(scriptOf(step, ClassicParts()), {}),
                     QString(step) == "picture" ? QStringList{"wait 50"} : QStringList{});
        // The suggestion goes only into an empty box: a draft stays as it is.
        QCOMPARE(page.run(scriptOf("suggest", ClassicParts()), {}), QStringList{"result false"});
    }

    // Every selector the profile gives a part reaches the scripts, in the profile's order;
    // a part the profile leaves out keeps the built-in selectors.
    void partsComeFromTheProfile() {
        QFile file(QStringLiteral(KELVARIN_PAGE_PROFILE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
        QJsonObject shapes = root.value("shapes").toObject();
        QJsonObject classic = shapes.value("classic").toObject();
        QJsonObject roles = classic.value("roles").toObject();
        roles["replyBox"] = QJsonArray{"#answerBox", "#replyTextarea"};
        roles["emojiTab"] = QJsonArray{".tab.big", ".icon-item"};
        classic["roles"] = roles;
        shapes["classic"] = classic;
        root["shapes"] = shapes;
        QString error;
        const PageProfile profile = PageProfile::fromJson(QJsonDocument(root).toJson(), &error);
        QVERIFY2(profile.isValid(), qPrintable(error));
        const ClassicParts parts(profile);
        QCOMPARE(parts.replyBox, (QStringList{"#answerBox", "#replyTextarea"}));
        QCOMPARE(parts.emojiTab, (QStringList{".tab.big", ".icon-item"}));
        QCOMPARE(parts.markButton, ClassicParts().markButton);

        QVariantMap shown = builtInPage();
        QCOMPARE(page.run(scripts::fillReplyBox("hi", parts), shown),
                 (QStringList{"focus #replyTextarea#0", "input #replyTextarea#0 \"hi\""}));
        shown.insert("#answerBox", 1);
        QCOMPARE(page.run(scripts::fillReplyBox("hi", parts), shown),
                 (QStringList{"focus #answerBox#0", "input #answerBox#0 \"hi\""}));
    }
};

QTEST_GUILESS_MAIN(ClassicScriptsTest)
#include "test_classic_scripts.moc"
