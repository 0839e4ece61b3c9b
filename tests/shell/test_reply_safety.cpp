// Kelvarin sends only into a reply box that takes the reply, and never talks over the
// merchant: on today's workbench in strict mode, a box busy with the page's own sending state
// or one that kept the reply, and the merchant's replies typed on the phone.

#include "kelvarin_resources.h"
#include "reply_guard.h"
#include "today_run.h"

#include <QApplication>

using namespace kelvarin;
using namespace kelvarin::test;

namespace {

QJsonObject todayScenario(const QJsonArray& buyers, const QJsonObject& extra = {}) {
    QJsonObject s{{"name", "safety"},
                  {"shape", "today"},
                  {"strict", true},
                  {"readAfter", 300},
                  {"open", buyers.first().toObject().value("nick")},
                  {"buyers", buyers}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        s.insert(it.key(), it.value());
    return s;
}

QString call(const QString& function, const QString& nick, const QJsonObject& message) {
    return QStringLiteral("%1(%2, %3)")
        .arg(function,
             QString::fromUtf8(QJsonDocument(QJsonArray{nick}).toJson(QJsonDocument::Compact))
                 .mid(1)
                 .chopped(1),
             QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

} // namespace

class ReplySafetyTest : public QObject {
    Q_OBJECT
private slots:
    void init() { MessageBox::setAutoAnswer(true); }

    // The box is disabled for a while each time a conversation opens (the page is sending):
    // Kelvarin waits for it, and every buyer is answered once; a send the box kept (no row,
    // the text still there) was not sent and is tried once more, and answered once.
    void sendsOnlyIntoABoxThatTakesIt_data() {
        QTest::addColumn<QJsonObject>("page");
        QTest::newRow("box busy a moment") << QJsonObject{{"busyBoxMs", 1500}};
        QTest::newRow("send kept in the box") << QJsonObject{{"dropSends", QJsonArray{1}}};
    }
    void sendsOnlyIntoABoxThatTakesIt() {
        QFETCH(QJsonObject, page);
        const QJsonArray buyers{buyer("甲", "810000001", 170, {text("价格多少？")}),
                                buyer("乙", "810000002", 160, {text("在吗")}),
                                buyer("丙", "810000003", 150, {text("价格呢")})};
        TodayRun run(todayScenario(buyers, page), QByteArray());
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").size() >= 3, 60000);
        QTest::qWait(1500); // anything sent twice would show up now
        const QVariantList log = run.log();
        const auto texts = entries(log, "text");
        QCOMPARE(textOf(texts, "810000001"), QStringLiteral("十元\n包邮"));
        QCOMPARE(textOf(texts, "810000002"), QStringLiteral("默认回复"));
        QCOMPARE(textOf(texts, "810000003"), QStringLiteral("十元\n包邮"));
        QCOMPARE(entries(log, "untrusted").size(), 0);
        if (page.contains("busyBoxMs"))
            QVERIFY(entries(log, "boxBusy").size() >= 3);
        else
            QCOMPARE(entries(log, "sendDropped").size(), 1);
        // No reply text left behind in any box.
        for (const QVariant& c : run.state().value("conversations").toList())
            QCOMPARE(c.toMap().value("draft").toString(), QString());
    }

    // The merchant's own replies on the phone leave the buyer to them: one written while
    // another conversation was open (the buyer then writes again), one seconds after
    // Kelvarin's own reply, one in the open conversation right after the buyer's message.
    void phoneRepliesAreRespected_data() {
        QTest::addColumn<int>("phoneCase");
        QTest::newRow("while another conversation was open") << 0;
        QTest::newRow("seconds after Kelvarin's own") << 1;
        QTest::newRow("in the open conversation") << 2;
    }
    void phoneRepliesAreRespected() {
        QFETCH(int, phoneCase);
        QJsonArray buyers{buyer("甲", "820000001", 170, {text("价格多少？")})};
        if (phoneCase == 0)
            buyers.append(buyer("乙", "820000002", 160, {text("价格呢")}));
        TodayRun run(todayScenario(buyers), QByteArray());
        QSignalSpy statuses(run.fixture.window->session()->dispatcher(),
                            &ChatDispatcher::statusChanged);
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").values("820000001").size() == 1, 30000);
        const QJsonObject phone{{"kind", "merchant"}, {"text", "我是店主，这单我来处理"}};
        if (phoneCase == 0) {
            // 乙 is answered, and while 乙 is open the merchant answers 甲 on the phone.
            QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").values("820000002").size() == 1,
                                     30000);
            QTRY_COMPARE_WITH_TIMEOUT(run.state().value("active").toString(), QStringLiteral("乙"),
                                      10000);
            evaluate(run.chat, call("simAddMessage", "甲", phone));
        } else if (phoneCase == 1) {
            QTest::qWait(1000);
            evaluate(run.chat, call("simAddMessage", "甲", phone));
        } else {
            // The buyer asks and the merchant answers on the phone at once.
            evaluate(run.chat, call("simAddMessage", "甲",
                                    QJsonObject{{"kind", "text"}, {"text", "包邮吗"}}) +
                                   ";" + call("simAddMessage", "甲", phone));
        }
        QTest::qWait(300);
        evaluate(run.chat,
                 call("simAddMessage", "甲", QJsonObject{{"kind", "text"}, {"text", "在吗"}}));
        // Kelvarin read that conversation again and left it to the merchant...
        const StatusLine left = ReplyGuard::statusOf(ReplyGuard::Verdict::LeftToMerchant);
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(statuses.begin(), statuses.end(),
                                             [&](const QList<QVariant>& s) {
                                                 return s.at(0).value<StatusLine>() == left;
                                             }),
                                 15000);
        QTest::qWait(1500);
        // ... and sent nothing more to that buyer.
        QCOMPARE(entries(run.log(), "text").values("820000001").size(), 1);
        QCOMPARE(entries(run.log(), "untrusted").size(), 0);
    }
};

int main(int argc, char* argv[]) {
    kelvarin::sim::registerScheme();
    QApplication app(argc, argv);
    initResources();
    ReplySafetyTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_reply_safety.moc"
