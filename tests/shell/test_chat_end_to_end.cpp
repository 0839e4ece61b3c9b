// Kelvarin's chat view answering scripted buyers on the simulated chat workbench.

#include "activity_record.h"
#include "chat_dispatcher.h"
#include "knowledge_store.h"
#include "shell_fixture.h"
#include "web_test_support.h"

#include <QApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// In C++ source "\\n" is a backslash followed by an n, two characters as a merchant would type
// them. The shown form has a real line break there, while the single backslash in the path stays
// as it is in both.
const QString kStoredReply = QStringLiteral("十元\\n包邮 \"好\" C:\\路径");
const QString kShownReply = QStringLiteral("十元\n包邮 \"好\" C:\\路径");

void addRules(RuleStore& data) {
    // Arguments left empty switch that part of the rule off, so each rule below exercises one kind
    // of answer: text, picture, emoji, mark or transfer.
    auto rule = [](const char* type, const char* keywords, const QString& reply,
                   const char* picture, const char* emoji, const char* action) {
        Rule r;
        r.matchType = QString::fromUtf8(type);
        r.keywords = QString::fromUtf8(keywords);
        r.replyText = reply;
        r.pictureFile = QString::fromUtf8(picture);
        r.priority = 100;
        r.emojiIndex = QString::fromUtf8(emoji);
        r.action = QString::fromUtf8(action);
        return r;
    };
    for (const Rule& r :
         {rule("包含", "价格", kStoredReply, "", "", ""), rule("包含", "图片", "", "a.jpg", "", ""),
          rule("包含", "表情", "看表情", "", "3", ""), rule("精准", "收藏一下", "", "", "", "收藏"),
          rule("包含", "人工", "请稍等", "", "", "转移")})
        QVERIFY(data.addRule(r) > 0);
}

// One buyer with a single message and a countdown of 100, the shape in which the simulated page
// takes its scripts.
QJsonObject buyer(const QString& nick, const QJsonObject& message) {
    return QJsonObject{{"nick", nick}, {"countdown", 100}, {"messages", QJsonArray{message}}};
}
QJsonObject text(const QString& t) {
    return QJsonObject{{"kind", "text"}, {"text", t}};
}

// Ten buyers, each meant for a different path through the dispatcher. For example 甲 matches the
// keyword 价格, 己 sends a card without text, and 壬 matches no rule and gets the default reply. The
// last, 癸, carries a recommended reply, whose "f8" log entry tells the test that the round is
// over.
QByteArray scenario() {
    QJsonObject f8 = text("有优惠吗");
    f8.insert("recommend", "亲，今天下单立减五元");
    const QJsonArray buyers{
        buyer("甲", text("价格多少？")),
        buyer("乙", text("来张图片")),
        buyer("丙", text("发个表情")),
        buyer("丁", text("收藏一下")),
        buyer("戊", text("转人工")),
        buyer("己", QJsonObject{{"kind", "card"}}),
        buyer("庚", QJsonObject{{"kind", "raw"},
                                {"waits", true},
                                {"html", "<div class=\"mystery-item\">?</div>"}}),
        buyer("辛", QJsonObject{{"kind", "orderConfirm"}}),
        buyer("壬", text("随便问问")),
        buyer("癸", f8),
    };
    return QJsonDocument(QJsonObject{{"name", "e2e"}, {"buyers", buyers}}).toJson();
}

// The page's action log entries of one kind, per buyer.
QMultiMap<QString, QVariantMap> entries(const QVariantList& log, const QString& action) {
    // A multimap keeps repeated entries of one buyer, so a reply sent twice shows up as a count of
    // two instead of overwriting the first.
    QMultiMap<QString, QVariantMap> byBuyer;
    for (const QVariant& v : log) {
        const QVariantMap e = v.toMap();
        if (e.value("action").toString() == action)
            byBuyer.insert(e.value("buyer").toString(), e);
    }
    return byBuyer;
}

// The built-in page profile with a selector that finds nothing on the page before every
// selector of the older layout's parts: everything is found through the fallbacks.
QByteArray profileWithDeadFirstSelectors() {
    QFile file(":/scripts/page-profile.json");
    if (!file.open(QIODevice::ReadOnly))
        qFatal("page-profile.json");
    // QJsonObject values are copies. A change to the roles therefore reaches the root only because
    // every level is inserted back into the one above it, from the inside out.
    QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    QJsonObject shapes = root.value("shapes").toObject();
    QJsonObject classic = shapes.value("classic").toObject();
    QJsonObject roles = classic.value("roles").toObject();
    // keys() returns a separate list, so the roles can be replaced while looping over it.
    for (const QString& role : roles.keys()) {
        QJsonArray selectors = roles.value(role).toArray();
        // The role replyBox, for instance, now starts with ".renamed-replyBox", and its real
        // selectors follow in their old order.
        selectors.prepend(QStringLiteral(".renamed-%1").arg(role));
        roles.insert(role, selectors);
    }
    classic.insert("roles", roles);
    shapes.insert("classic", classic);
    root.insert("shapes", shapes);
    return QJsonDocument(root).toJson();
}

// A file that can't be opened or is written short ends the whole run, since a case with half its
// setup would fail in misleading ways.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("%s", qPrintable(path));
}

} // namespace

class ChatEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    // Every kind of buyer, with the built-in profile and with one whose first selector of
    // every part of the older layout finds nothing (a renamed page the profile follows).
    void answersEveryKindOfBuyer_data() {
        QTest::addColumn<QByteArray>("profile"); // page-profile.json; empty: the built-in one
        QTest::newRow("built-in profile") << QByteArray();
        QTest::newRow("first selectors find nothing") << profileWithDeadFirstSelectors();
    }
    void answersEveryKindOfBuyer() {
        QFETCH(QByteArray, profile);
        // Login delay and scenario are set before the fixture creates the window, so that the page
        // starts with them.
        sim::setAutoLoginDelay(0);
        sim::setStartScenario(scenario());
        // This callback fills the data folder with rules, configuration and picture. The store is
        // local to it and is gone again when the callback returns.
        ShellFixture f([&profile](const QDir& d) {
            RuleStore data(d.filePath("data.db"));
            QVERIFY(data.open(nullptr));
            addRules(data);
            if (!profile.isEmpty())
                writeFile(d.filePath("page-profile.json"), profile);
            // "人工" is the transfer rule's word here, not a hand-off word.
            writeFile(d.filePath("config.ini"),
                      "[REPLY]\nedDefault=默认回复\nedImg=看不清图片\nedUnknown=没收到\n"
                      "[SYSTEM]\nedCounter=1\nshiftOn=2\ncbF8Msg=1\ndelayTime=200\ncbSound=0\n"
                      "[HANDOFF]\nwords=投诉\n");
            d.mkpath("img");
            QImage picture(48, 32, QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            QVERIFY(picture.save(d.filePath("img/a.jpg"), "JPEG"));
        });
        MainWindow& w = *f.window;
        // The spy is attached before show(), so that an early chatOpened is not missed.
        QSignalSpy opened(&w, &MainWindow::chatOpened);
        w.show();
        QVERIFY(opened.wait(15000));
        w.session()->dispatcher()->pollTimer().setInterval(150);
        BrowserView* chat = w.session()->chatView();
        // The profile in the folder is the one in force.
        QCOMPARE(w.session()->dispatcher()->classicParts().replyBox.size(),
                 profile.isEmpty() ? 1 : 2);

        // Reads the log anew on each call. The guard gives an empty list while the page has not
        // yet defined simLog.
        auto log = [&] { return evaluate(chat, "window.simLog ? window.simLog() : []").toList(); };
        // Ten buyers, each answered once; the last one by the recommended reply.
        QTRY_VERIFY_WITH_TIMEOUT(entries(log(), "f8").size() == 1, 90000);
        QTest::qWait(1500); // anything sent twice would show up now
        // One snapshot serves all the checks below, so they judge the same moment.
        const QVariantList all = log();

        const auto texts = entries(all, "text");
        // Checks the count along with the text: with no reply or with several it returns something
        // like "<2 texts>", which matches no expected reply and shows the number in the failure
        // message.
        auto textOf = [&](const QString& nick) {
            const QList<QVariantMap> sent = texts.values(nick);
            return sent.size() == 1 ? sent.first().value("text").toString()
                                    : QString("<%1 texts>").arg(sent.size());
        };
        QCOMPARE(textOf("甲"), kShownReply);
        // The rule of 丁 has an action but no reply text, yet the buyer still gets this short text
        // besides the mark checked below.
        QCOMPARE(textOf("丁"), QStringLiteral("[微笑]"));
        QCOMPARE(textOf("戊"), QStringLiteral("请稍等"));
        // The card is answered with edImg and the unknown element of 庚 with edUnknown, both from
        // the config.ini above.
        QCOMPARE(textOf("己"), QStringLiteral("看不清图片"));
        QCOMPARE(textOf("庚"), QStringLiteral("没收到"));
        QCOMPARE(textOf("辛"), QStringLiteral("好的亲"));
        QCOMPARE(textOf("壬"), QStringLiteral("默认回复"));
        // These three are answered by picture, emoji and recommended reply, so no plain text may
        // go out to them. The emoji rule has a reply text as well, which stays unsent.
        QCOMPARE(texts.values("乙").size() + texts.values("丙").size() + texts.values("癸").size(),
                 0);

        QCOMPARE(entries(all, "picture").values("乙").size(), 1);
        // The total is compared besides the buyer's own count, which rules out a picture sent to
        // somebody else.
        QCOMPARE(entries(all, "picture").size(), 1);
        const auto emoji = entries(all, "emoji");
        QCOMPARE(emoji.size(), 1);
        QCOMPARE(emoji.value("丙").value("index").toInt(), 3);
        QCOMPARE(entries(all, "mark").values("丁").size(), 1);
        // A transfer leaves two kinds of entry, the choice of a target and the transfer itself.
        // Each must occur exactly once, and the choice must belong to 戊.
        const auto selected = entries(all, "transferSelect");
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.value("戊").value("index").toInt(), 2);
        QCOMPARE(entries(all, "transfer").size(), 1);
        // More than one entry is accepted here, unlike for the other actions.
        QCOMPARE(entries(all, "orderConfirm").values("辛").size() >= 1, true);
        QCOMPARE(entries(all, "f8").values("癸").size(), 1);
        // Polling must still be going after all ten buyers, including the transfer and the unknown
        // element.
        QVERIFY(w.session()->dispatcher()->pollTimer().isActive());
    }

    // Answers beyond keywords on the older layout, strict about untrusted input: the shop's
    // knowledge answers word for word, a hand-off word sends the hand-off text once and the
    // merchant is called; that buyer is left alone afterwards while the others are answered.
    void answersBeyondKeywords() {
        sim::setAutoLoginDelay(0);
        const QJsonArray buyers{
            buyer("甲", text("这个床单会不会掉色")),
            buyer("乙", text("我要投诉你们")),
            buyer("丙", text("随便问问")),
        };
        sim::setStartScenario(QJsonDocument(QJsonObject{{"name", "stages"},
                                                        {"strict", true},
                                                        {"readAfter", 300},
                                                        {"buyers", buyers}})
                                  .toJson());
        // No keyword rules are stored and the configuration names no hand-off words. The answers
        // can thus come only from the knowledge entry, the default hand-off settings and the
        // default reply.
        ShellFixture f([](const QDir& d) {
            KnowledgeStore knowledge(d.filePath("data.db"));
            QVERIFY(knowledge.open().ok());
            KnowledgeEntry entry;
            // Both questions lead to the same answer. 甲 asks the first one now and the second one
            // later in the case.
            entry.questions = QStringList{"这个床单会不会掉色", "洗了会褪色吗"};
            entry.answer = QStringLiteral("活性印染，正常洗涤不掉色");
            QVERIFY(knowledge.addEntry(entry).ok());
            writeFile(d.filePath("config.ini"),
                      "[REPLY]\nedDefault=默认回复\n[SYSTEM]\nedCounter=1\ncbSound=0\n");
        });
        MainWindow& w = *f.window;
        QSignalSpy called(w.session(), &ShopSession::merchantNeeded);
        QSignalSpy opened(&w, &MainWindow::chatOpened);
        w.show();
        QVERIFY(opened.wait(15000));
        w.session()->dispatcher()->pollTimer().setInterval(150);
        BrowserView* chat = w.session()->chatView();
        auto texts = [&] {
            return entries(evaluate(chat, "window.simLog ? window.simLog() : []").toList(), "text");
        };
        const QString handOffText = Settings::defaults().handOffText;
        // Three texts are the least that can answer three buyers; the counts below then make sure
        // that none of them went twice to 甲 or 乙.
        QTRY_VERIFY_WITH_TIMEOUT(texts().size() >= 3, 60000);
        QCOMPARE(texts().values("甲").size(), 1);
        QCOMPARE(texts().value("甲").value("text").toString(),
                 QStringLiteral("活性印染，正常洗涤不掉色"));
        QCOMPARE(texts().values("乙").size(), 1);
        QCOMPARE(texts().value("乙").value("text").toString(), handOffText);
        QCOMPARE(texts().value("丙").value("text").toString(), QStringLiteral("默认回复"));
        // The call to the merchant is waited for separately, as it need not have arrived when the
        // hand-off text is in the log.
        QTRY_VERIFY(!called.isEmpty());

        // The buyer handed over writes again, and so does another: only the other is answered.
        evaluate(chat, "simAddMessage('乙', {kind: 'text', text: '人呢'})");
        // 甲 writes after 乙, so once this second answer is out, the message of 乙 has been on the
        // page at least as long.
        evaluate(chat, "simAddMessage('甲', {kind: 'text', text: '洗了会褪色吗'})");
        QTRY_VERIFY_WITH_TIMEOUT(texts().values("甲").size() == 2, 30000);
        QTest::qWait(1500); // a reply to the buyer handed over would show now
        QCOMPARE(texts().values("乙").size(), 1);
        const QVariantList log = evaluate(chat, "simLog()").toList();
        // The strict page logs input that did not come from real events as "untrusted"; not one
        // such entry may exist after the whole conversation.
        QCOMPARE(entries(log, "untrusted").size(), 0);

        // Recorded with the stage that answered.
        ActivityRecord* record = w.session()->record();
        // Lines reach the record's file in the background, so reading without this wait could miss
        // the latest ones.
        record->waitForWritten();
        // The hash keeps one stage per nickname. 甲 has two delivered replies, but both came from
        // the knowledge, so it does not matter which line is stored last.
        QHash<QString, QString> stageOf;
        for (const ActivityEntry& line : record->page({}, 0, 200))
            if (line.outcome == activity::kDelivered)
                stageOf.insert(line.nickname, line.stage);
        QCOMPARE(stageOf.value("甲"), QStringLiteral("knowledge"));
        QCOMPARE(stageOf.value("乙"), QStringLiteral("handoff"));
        QCOMPARE(stageOf.value("丙"), QStringLiteral("default"));
    }
};

// QTEST_MAIN would create the application first. Qt WebEngine requires custom URL schemes to be
// registered before that, hence a main() of its own.
int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    ChatEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_chat_end_to_end.moc"
