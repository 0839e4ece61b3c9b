// Kelvarin against the chat workbench as it is today, in strict mode (the page ignores every
// event that is not real input): each buyer gets the reply the rules say, once, in their own
// conversation, and the guards hold.

#include "chat_dispatcher.h"
#include "kelvarin_resources.h"
#include "status_texts.h"
#include "today_run.h"

#include <QApplication>
#include <QLineEdit>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

// How many of the merchant's calls mention what.
int callsAbout(const QSignalSpy& calls, const char* what) {
    int n = 0;
    for (const QList<QVariant>& call : calls)
        n += call.at(0).toString().contains(QString::fromUtf8(what));
    return n;
}

} // namespace

class TodayEndToEndTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::setAutoAnswer(true); }

    // Every kind of reply goes out by real input, to the right uid, once; two buyers with the
    // same masked nickname never get each other's replies.
    void answersEveryBuyerOnceWithRealInput_data() {
        QTest::addColumn<QString>("sendKey");
        QTest::newRow("enter") << "enter";
        QTest::newRow("ctrl+enter") << "ctrlEnter";
        QTest::newRow("send button") << "button";
    }
    void answersEveryBuyerOnceWithRealInput() {
        QFETCH(QString, sendKey);
        const QJsonObject scenario{
            {"name", "strict"},
            {"shape", "today"},
            {"strict", true},
            {"sendKey", sendKey},
            {"readAfter", 300},
            {"buyers", QJsonArray{
                           buyer("甲", "100000001", 170, {text("价格多少？")}, "S*******n"),
                           buyer("乙", "100000002", 100, {text("在吗")}, "S*******n"),
                           buyer("丙", "100000003", 150,
                                 {QJsonObject{{"kind", "goodsCard"}, {"text", "裙"}}}),
                           buyer("丁", "100000004", 140, {text("发个表情")}),
                           buyer("戊", "100000005", 130, {text("收藏一下")}),
                       }}};
        const int key = sendKey == "enter" ? 0 : sendKey == "ctrlEnter" ? 1 : 2;
        TodayRun run(scenario, QByteArray("[SYSTEM]\nsendKey=") + QByteArray::number(key) + "\n");
        QVERIFY(run.start());

        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() >= 4 &&
                                     entries(run.log(), "emoji").size() == 1,
                                 60000);
        QTest::qWait(1500); // anything sent twice would show up now
        const QVariantList log = run.log();
        const auto texts = entries(log, "text");
        QCOMPARE(textOf(texts, "100000001"), QStringLiteral("十元\n包邮"));
        QCOMPARE(textOf(texts, "100000002"), QStringLiteral("默认回复"));
        QCOMPARE(textOf(texts, "100000003"), QStringLiteral("看不清图片"));
        QCOMPARE(textOf(texts, "100000005"), QStringLiteral("已收藏"));
        QCOMPARE(texts.values("100000004").size(), 0);
        QCOMPARE(
            texts.values("100000006").size() + entries(log, "emoji").values("100000006").size(), 0);
        QCOMPARE(entries(log, "emoji").values("100000004").size(), 1);
        QCOMPARE(entries(log, "mark").values("100000005").size(), 1);
        // Nothing was tried with input the page refuses.
        QCOMPARE(entries(log, "untrusted").size(), 0);
    }

    // Guards: the same question again gets no second identical reply within ten minutes;
    // a buyer with the merchant's draft in the box is the merchant's: nothing typed there,
    // the merchant called once.
    void guardsHold() {
        QJsonObject again = text("在吗");
        again.insert("afterReply", true);
        again.insert("delay", 300);
        QJsonObject later = text("还在吗");
        later.insert("delay", 800);
        QJsonObject drafted = buyer("乙", "200000002", 90, {text("价格呢")});
        drafted.insert("draft", "商家正在输入的话");
        const QJsonObject scenario{
            {"name", "guards"},
            {"shape", "today"},
            {"strict", true},
            {"readAfter", 300},
            {"buyers",
             QJsonArray{buyer("甲", "200000001", 170, {text("在吗"), again, later}), drafted}}};
        TodayRun run(scenario, QByteArray());
        QSignalSpy called(run.fixture.window.get(), &MainWindow::merchantCalled);
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "incoming").values("200000001").size() == 3,
                                 60000);
        QTRY_VERIFY_WITH_TIMEOUT(callsAbout(called, "乙* 已交给您处理（商家正在输入）") == 1,
                                 30000);
        QTest::qWait(2500);
        const auto texts = entries(run.log(), "text");
        // One default reply to buyer 甲: the second and third times it would repeat itself.
        QCOMPARE(texts.values("200000001").size(), 1);
        QCOMPARE(texts.values("200000002").size(), 0);
        QCOMPARE(callsAbout(called, "乙* 已交给您处理（商家正在输入）"), 1);
        // The draft is still in 乙's box, untouched.
        QString draft;
        for (const QVariant& c : run.state().value("conversations").toList())
            if (c.toMap().value("uid").toString() == "200000002")
                draft = c.toMap().value("draft").toString();
        QCOMPARE(draft, QStringLiteral("商家正在输入的话"));
    }

    // A send the page took (the box emptied) but lost is reported and not sent again blindly;
    // with the stop-on-input mode and a buyer close to the limit, the merchant's draft still
    // means the merchant answers: no forced reply over it, the merchant called.
    void droppedSendAndDraftLeftToMerchant() {
        QJsonObject drafted = buyer("乙", "700000002", 30, {text("价格呢")});
        drafted.insert("draft", "我先写一半");
        const QJsonObject scenario{
            {"name", "dropped"},
            {"shape", "today"},
            {"strict", true},
            {"loseSends", QJsonArray{1}},
            {"buyers", QJsonArray{buyer("甲", "700000001", 20, {text("在吗")}), drafted}}};
        TodayRun run(scenario, QByteArray("[SYSTEM]\ncbInput=1\nedTimeOut=300\n"));
        QSignalSpy statuses(run.fixture.window->session()->dispatcher(),
                            &ChatDispatcher::statusChanged);
        QSignalSpy called(run.fixture.window.get(), &MainWindow::merchantCalled);
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "sendDropped").size() == 1 &&
                                     callsAbout(called, "乙* 已交给您处理（商家正在输入）") == 1,
                                 60000);
        QTest::qWait(2000);
        const QVariantList log = run.log();
        QCOMPARE(entries(log, "sendDropped").size(), 1);
        QCOMPARE(entries(log, "text").values("700000001").size(), 0); // dropped, not repeated
        QCOMPARE(entries(log, "text").values("700000002").size(), 0);
        QCOMPARE(callsAbout(called, "乙* 已交给您处理（商家正在输入）"), 1);
        bool reported = false;
        for (const QList<QVariant>& s : statuses)
            reported |= s.at(0).value<StatusLine>().kind == ShopStatus::Unconfirmed;
        QVERIFY(reported);
        QString draft;
        for (const QVariant& c : run.state().value("conversations").toList())
            if (c.toMap().value("uid").toString() == "700000002")
                draft = c.toMap().value("draft").toString();
        QCOMPARE(draft, QStringLiteral("我先写一半"));
    }

    // With a break after every conversation, nobody is left out.
    void roundCapServesEveryone() {
        const QJsonObject scenario{
            {"name", "rounds"},
            {"shape", "today"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "600000001", 170, {text("价格")}),
                                  buyer("乙", "600000002", 160, {text("价格")}),
                                  buyer("丙", "600000003", 150, {text("价格")})}}};
        TodayRun run(scenario, QByteArray("[SYSTEM]\nmaxPerRound=1\n"));
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() == 3, 60000);
        QCOMPARE(entries(run.log(), "text").uniqueKeys().size(), 3);
    }

    // The merchant types in another window: replies still go out, and the keyboard stays
    // where the merchant put it.
    void keyboardStaysWithTheMerchant() {
        const QJsonObject scenario{
            {"name", "focus"},
            {"shape", "today"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "400000001", 170, {text("价格多少")}),
                                  buyer("乙", "400000002", 160, {text("在吗")})}}};
        TodayRun run(scenario, QByteArray());
        QVERIFY(run.start());
        QLineEdit elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        elsewhere.setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == &elsewhere);
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() == 2, 60000);
        QCOMPARE(QApplication::activeWindow(), &elsewhere);
        QCOMPARE(QApplication::focusWidget(), &elsewhere);
        QTest::keyClicks(&elsewhere, "abc");
        QCOMPARE(elsewhere.text(), QStringLiteral("abc"));
    }

    // The merchant types in a field of Kelvarin's own window (another shop's page or the
    // record's search sit in the same window): replies go out and the field keeps the keyboard.
    void keyboardStaysInKelvarinsOwnWindow() {
        const QJsonObject scenario{
            {"name", "focus-inside"},
            {"shape", "today"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "400000011", 170, {text("价格多少")}),
                                  buyer("乙", "400000012", 160, {text("在吗")})}}};
        TodayRun run(scenario, QByteArray());
        QVERIFY(run.start());
        auto* field = new QLineEdit(run.fixture.window.get());
        field->setGeometry(0, 0, 120, 24);
        field->show();
        run.fixture.window->activateWindow();
        field->setFocus();
        QTRY_VERIFY(QApplication::focusWidget() == field);
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() == 2, 60000);
        QCOMPARE(QApplication::focusWidget(), field);
        QTest::keyClicks(field, "abc");
        QCOMPARE(field->text(), QStringLiteral("abc"));
    }

    // Pictures go out by pasting or through the page's file input, as the page profile says;
    // a material panel left open is closed before a text is sent; a default reply with
    // alternatives says it another way rather than repeat itself.
    void picturesPanelsAndAlternatives_data() {
        QTest::addColumn<QString>("route");
        QTest::newRow("paste") << "paste";
        QTest::newRow("file input") << "file";
    }
    void picturesPanelsAndAlternatives() {
        QFETCH(QString, route);
        QFile builtIn(":/scripts/page-profile.json");
        QVERIFY(builtIn.open(QIODevice::ReadOnly));
        QByteArray profile = builtIn.readAll();
        profile.replace("\"pictureRoute\": \"paste\"",
                        "\"pictureRoute\": \"" + route.toUtf8() + "\"");
        QJsonObject again = text("在吗在吗");
        again.insert("afterReply", true);
        again.insert("delay", 300);
        const QJsonObject scenario{
            {"name", "pictures"},
            {"shape", "today"},
            {"strict", true},
            {"readAfter", 300},
            {"buyers", QJsonArray{buyer("甲", "500000001", 170, {text("来张图")}),
                                  buyer("乙", "500000002", 160, {text("在吗"), again})}},
            {"incidents",
             QJsonArray{QJsonObject{{"kind", "materialPanel"}, {"at", 0}, {"until", "never"}}}}};
        TodayRun run(scenario, QByteArray("[REPLY]\nedDefault=在的#您好\n"), profile);
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "picture").size() == 1 &&
                                     entries(run.log(), "text").values("500000002").size() == 2,
                                 60000);
        const QVariantList log = run.log();
        QCOMPARE(entries(log, "picture").first().value("via").toString(),
                 route == "file" ? QStringLiteral("file") : QStringLiteral("paste"));
        QCOMPARE(entries(log, "picture").first().value("uid").toString(),
                 QStringLiteral("500000001"));
        QCOMPARE(entries(log, "materialPanelClosed").size(), 1);
        QStringList replies;
        for (const QVariantMap& e : entries(log, "text").values("500000002"))
            replies << e.value("text").toString();
        std::sort(replies.begin(), replies.end());
        QCOMPARE(replies, (QStringList{"在的", "您好"}));
        QCOMPARE(entries(log, "untrusted").size(), 0);
    }

    // A page that says the account is in use elsewhere gets nothing more, and the merchant is
    // called once.
    void takenOverElsewhereStopsAndCalls() {
        const QJsonObject scenario{
            {"name", "elsewhere"},
            {"shape", "today"},
            {"strict", true},
            {"buyers", QJsonArray{buyer("甲", "300000001", 170, {text("在吗")})}},
            {"incidents",
             QJsonArray{QJsonObject{{"kind", "elsewhere"}, {"at", 0}, {"until", "never"}}}}};
        TodayRun run(scenario, QByteArray());
        QSignalSpy called(run.fixture.window.get(), &MainWindow::merchantCalled);
        QVERIFY(run.start());
        QTRY_COMPARE_WITH_TIMEOUT(called.count(), 1, 20000);
        QTest::qWait(2000);
        QCOMPARE(called.count(), 1);
        QCOMPARE(entries(run.log(), "text").size(), 0);
        QVERIFY(
            run.fixture.window->session()->status().caption().contains(QStringLiteral("别处登录")));
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    initResources();
    TodayEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_today_end_to_end.moc"
