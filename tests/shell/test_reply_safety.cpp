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

    // The merchant's replies on the phone, seen from the conversation list or in the open
    // conversation by the rows' message ids: a buyer they answered is left to them, also
    // when the buyer writes again, and the record says so; Kelvarin's own emoji (a row with no
    // text) stays Kelvarin's.
    void merchantPhoneRepliesAreLeftToThem_data() {
        QTest::addColumn<QString>("phoneCase");
        QTest::newRow("in a conversation never opened") << "notOpen";
        QTest::newRow("eight seconds after Kelvarin's own, the same text") << "afterOwn";
        QTest::newRow("in the open conversation") << "open";
    }
    void merchantPhoneRepliesAreLeftToThem() {
        QFETCH(QString, phoneCase);
        const QString phone = QStringLiteral("这单我来处理");
        QJsonArray buyers{buyer("甲", "830000001", 100, {text("价格多少？")})};
        QByteArray config;
        if (phoneCase == "notOpen") {
            // 乙 is next in line, 丙 last; every reply takes a while, so 丙 waits unopened.
            buyers.append(buyer("乙", "830000002", 120, {text("在吗")}));
            buyers.append(buyer("丙", "830000003", 170, {text("价格呢")}));
            config = "[SYSTEM]\nreplyDelayMin=2500\nreplyDelayMax=2500\n";
        }
        const QString uid = phoneCase == "notOpen" ? "830000003" : "830000001";
        const QString nick = phoneCase == "notOpen" ? "丙" : "甲";
        TodayRun run(todayScenario(buyers), config);
        QSignalSpy lines(run.fixture.window->session()->dispatcher(), &ChatDispatcher::activity);
        QVERIFY(run.start());
        QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").values("830000001").size() == 1, 30000);
        const auto phoneReply = [&](const QString& words) {
            return QStringLiteral("simPhoneReply(\"%1\", \"%2\")").arg(nick, words);
        };
        if (phoneCase == "notOpen") {
            QVERIFY(!evaluate(run.chat, phoneReply(phone)).isNull());
        } else if (phoneCase == "afterOwn") {
            QTest::qWait(8000);
            // The very words Kelvarin sent, on the phone: the row's id tells them apart.
            QVERIFY(!evaluate(run.chat, phoneReply("十元\\n包邮")).isNull());
        } else {
            evaluate(run.chat, call("simAddMessage", nick,
                                    QJsonObject{{"kind", "text"}, {"text", "包邮吗"}}) +
                                   ";" + phoneReply(phone));
        }
        QTest::qWait(600);
        evaluate(run.chat, call("simAddMessage", nick,
                                QJsonObject{{"kind", "text"}, {"text", "价格呢还在吗"}}));
        // The merchant's reply is in the record, once, for that buyer...
        const auto repliedLines = [&] {
            int n = 0;
            for (const QList<QVariant>& args : lines) {
                const ActivityEntry e = args.at(0).value<ActivityEntry>();
                n += e.decision == activity::kMerchantReplied && e.uid == uid;
            }
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(repliedLines(), 1, 15000);
        if (phoneCase == "notOpen")
            QTRY_VERIFY_WITH_TIMEOUT(entries(run.log(), "text").values("830000002").size() == 1,
                                     30000);
        QTest::qWait(4000);
        // ... and nothing more went to that buyer.
        const QVariantList log = run.log();
        QCOMPARE(entries(log, "text").values(uid).size(), phoneCase == "notOpen" ? 0 : 1);
        QCOMPARE(entries(log, "phoneReply").values(uid).size(), 1);
        QCOMPARE(entries(log, "untrusted").size(), 0);
        QCOMPARE(repliedLines(), 1);
    }

    // Kelvarin's own big emoji leaves a row with no text: known by its id, it is no reply of
    // the merchant's, and the buyer's next question is answered.
    void ownEmojiRowIsKelvarins() {
        TodayRun run(todayScenario({buyer("甲", "840000001", 170, {text("表情")})}), QByteArray());
        QSignalSpy lines(run.fixture.window->session()->dispatcher(), &ChatDispatcher::activity);
        QVERIFY(run.start());
        QTRY_COMPARE_WITH_TIMEOUT(entries(run.log(), "emoji").size(), 1, 30000);
        QTest::qWait(1000);
        evaluate(run.chat, call("simAddMessage", "甲",
                                QJsonObject{{"kind", "text"}, {"text", "价格多少？"}}));
        QTRY_COMPARE_WITH_TIMEOUT(textOf(entries(run.log(), "text"), "840000001"),
                                  QStringLiteral("十元\n包邮"), 15000);
        for (const QList<QVariant>& args : lines)
            QVERIFY(args.at(0).value<ActivityEntry>().decision != activity::kMerchantReplied);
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
