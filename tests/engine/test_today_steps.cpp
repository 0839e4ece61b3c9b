// Acting on today's page, decided in the engine: which waiting buyer comes next, the steps of
// a reply, the guards, and the page profile that says where everything is.

#include "chat_report.h"
#include "page_profile.h"
#include "page_scripts.h"
#include "page_steps.h"
#include "reply_guard.h"
#include "reply_notation.h"
#include "report_text.h"
#include "status_texts.h"
#include "today_steps.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

using namespace kelvarin;
using Kind = PageStep::Kind;

namespace {

ChatReport openReport(const QString& uid, const QString& text, const QString& messageId) {
    ChatReport r = test::reportFrom(
        QStringList{"[有信]", "buyer-item", text, "S*n", "", "1", "1", "0", "100秒后超时"}.join(
            "<br>"));
    r.shape = PageShape::Today;
    r.uid = uid;
    r.messageId = messageId;
    return r;
}

QByteArray builtInProfile() {
    QFile f(QStringLiteral(KELVARIN_PAGE_PROFILE));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString sourceText(const char* path) {
    QFile f(QStringLiteral(KELVARIN_SOURCE_DIR "/") + QLatin1String(path));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The first groups of every match of pattern in text.
QSet<QString> namesIn(const QString& text, const char* pattern) {
    QSet<QString> names;
    auto it = QRegularExpression(QLatin1String(pattern)).globalMatch(text);
    while (it.hasNext())
        names.insert(it.next().captured(1));
    return names;
}

QSet<QString> setOf(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end());
}

} // namespace

class TodayStepsTest : public QObject {
    Q_OBJECT
private slots:
    // Rows still counting down first (least time left), then over time (longest first),
    // then the rest; never the open one nor one the caller skips.
    void nextWaitingBuyerByUrgency() {
        ChatReport r = openReport("open", "在吗", "m1");
        r.waitingRows = {{"open", 0, 5, -1},   {"later", 0, 90, -1}, {"soon", 0, 20, -1},
                         {"over2", 1, -1, 2},  {"over9", 1, -1, 9},  {"again", 2, -1, -1},
                         {"skipped", 0, 1, -1}};
        QStringList order;
        auto skip = [&](const QString& uid) { return uid == "skipped" || order.contains(uid); };
        for (QString uid = nextWaitingUid(r, skip); !uid.isEmpty(); uid = nextWaitingUid(r, skip))
            order << uid;
        QCOMPARE(order, (QStringList{"soon", "later", "over9", "over2", "again"}));
    }

    // One send, by the store's key or button, after the uid check, the wait for a box that
    // takes text and the check that the merchant is not writing in it, and before the checks
    // that the box took it and the row shows; the next buyer opened last, unless the merchant
    // is typing.
    void replyStepsPerSendKey_data() {
        QTest::addColumn<int>("sendKey");
        QTest::addColumn<QList<int>>("kinds");
        const QList<int> head{int(Kind::Require), int(Kind::Click), int(Kind::AwaitReady),
                              int(Kind::Require), int(Kind::Require)};
        const QList<int> tail{int(Kind::AwaitTrue), int(Kind::AwaitTrue), int(Kind::Require),
                              int(Kind::Click)};
        QTest::newRow("enter") << 0
                               << head +
                                      QList<int>{int(Kind::Require), int(Kind::Focus),
                                                 int(Kind::Enter)} +
                                      tail;
        QTest::newRow("ctrl+enter")
            << 1
            << head + QList<int>{int(Kind::Require), int(Kind::Focus), int(Kind::CtrlEnter)} + tail;
        QTest::newRow("button") << 2 << head + QList<int>{int(Kind::Click)} + tail;
    }
    void replyStepsPerSendKey() {
        QFETCH(int, sendKey);
        QFETCH(QList<int>, kinds);
        TodayReplyContext c;
        c.uid = "1001";
        c.nextUid = "1002";
        c.sendKey = sendKeyFrom(sendKey);
        const PageSteps steps = todayReplySteps(test::replyFrom("无###无###你好\\n亲"), c);
        QList<int> actual;
        for (const PageStep& s : steps)
            actual << int(s.kind);
        QCOMPARE(actual, kinds);
        QVERIFY(steps.first().text.contains("isOpen(\"1001\")"));
        QCOMPARE(steps.first().failStatus, status::kConversationChanged);
        QVERIFY(steps.last().text.contains("rowPoint(\"1002\")"));
        QVERIFY(steps[1].text.contains("popupClosePoint"));
        QVERIFY(steps[3].text.contains(QStringLiteral("boxFree(\"你好\\n亲\")")));
        QCOMPARE(steps[3].failStatus, status::kMerchantWriting);
        QVERIFY(steps[steps.size() - 2].text.contains("merchantQuiet()"));
        QCOMPARE(steps[steps.size() - 2].failStatus, status::kMerchantWriting);
        // Exactly one key press or click sends.
        int sends = 0;
        for (const PageStep& s : steps)
            sends += s.kind == Kind::Enter || s.kind == Kind::CtrlEnter ||
                     (s.kind == Kind::Click && s.text.contains("sendButton"));
        QCOMPARE(sends, 1);
    }

    void repliesThatCannotBeCarriedOutSendNothing_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("status");
        QTest::newRow("emoji no number")
            << "无###表情###3a" << (status::kEmojiIndexInvalid + "3a").caption();
        QTest::newRow("missing picture")
            << "无###图片###nope.jpg" << (status::kPictureUnreadable + "nope.jpg").caption();
    }
    void repliesThatCannotBeCarriedOutSendNothing() {
        QFETCH(QString, token);
        QFETCH(QString, status);
        TodayReplyContext c;
        c.uid = "1";
        c.nextUid = "2";
        c.pictureDirectory = QDir::tempPath();
        const PageSteps steps = todayReplySteps(test::replyFrom(token), c);
        QCOMPARE(steps.size(), 1);
        QCOMPARE(int(steps.first().kind), int(Kind::Status));
        QCOMPARE(steps.first().failStatus.caption(), status);
    }

    // Ids read from the page go back to it as they are (a stored reply's "\\n" is a line break,
    // an id's is not); the agent's buttons are counted without wrapping round, whatever the
    // setting.
    void idsAndAgentPlacesReachThePageUnchanged() {
        TodayReplyContext c;
        c.uid = "12\\n34\"";
        c.nextUid = "56\\n";
        c.transferAgent = std::numeric_limits<qint32>::max();
        const PageSteps steps = todayReplySteps(test::replyFrom("转移###无###稍等\\n亲"), c);
        QCOMPARE(steps.first().text,
                 QStringLiteral("return kelvarinActions.isOpen(\"12\\\\n34\\\"\");"));
        QVERIFY(steps.at(4).text.contains(QStringLiteral("fill(\"稍等\\n亲\")")));
        QStringList places;
        for (const PageStep& s : steps)
            if (s.text.contains("transferAgent") || s.text.contains("transferReason"))
                places << s.text;
        QCOMPARE(places,
                 (QStringList{"return kelvarinActions.point(\"transferAgent\", 4294967292);",
                              "return kelvarinActions.point(\"transferReason\", 25769803752);"}));
        c.transferAgent = 1;
        QCOMPARE(todayReplySteps(test::replyFrom("无###无###好"), c).last().text,
                 QStringLiteral("return kelvarinActions.rowPoint(\"56\\\\n\");"));
    }

    // The guards, as a merchant relies on them.
    void guards() {
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        ReplyGuard guard(300);
        using V = ReplyGuard::Verdict;
        const ChatReport first = openReport("u1", "在吗", "m1");
        guard.observe(first, t0);
        QCOMPARE(guard.check(first, "你好", t0), V::Send);
        guard.recordSent(first, "你好", t0);
        // The same message again: answered already.
        QCOMPARE(guard.check(first, "你好", t0.addSecs(5)), V::AlreadyAnswered);
        // A new message, the same text within ten minutes: no repeat; after: allowed.
        const ChatReport second = openReport("u1", "在吗", "m2");
        QCOMPARE(guard.check(second, "你好", t0.addSecs(60)), V::RepeatedText);
        QCOMPARE(guard.check(second, "你好", t0.addSecs(601)), V::Send);
        QCOMPARE(guard.check(second, "另一句", t0.addSecs(60)), V::Send);
        // At most three a minute.
        guard.recordSent(openReport("u1", "a", "m3"), "甲", t0.addSecs(70));
        guard.recordSent(openReport("u1", "b", "m4"), "乙", t0.addSecs(71));
        guard.recordSent(openReport("u1", "c", "m5"), "丙", t0.addSecs(72));
        QCOMPARE(guard.check(openReport("u1", "d", "m6"), "丁", t0.addSecs(73)), V::TooFast);
        QCOMPARE(guard.check(openReport("u1", "d", "m6"), "丁", t0.addSecs(140)), V::Send);
        // Another text sent in between does not make the first one new again.
        QCOMPARE(guard.check(openReport("u1", "e", "m7"), "甲", t0.addSecs(140)), V::RepeatedText);

        // A merchant row seen at first sight is history; a new one Kelvarin did not send is
        // the merchant taking over for five minutes.
        ChatReport history = openReport("u2", "[客服]", "h1");
        guard.observe(history, t0);
        QVERIFY(!guard.isLeftToMerchant("u2", t0));
        ChatReport byHand = openReport("u2", "[客服]", "h2");
        guard.observe(byHand, t0.addSecs(200));
        QVERIFY(guard.isLeftToMerchant("u2", t0.addSecs(201)));
        QCOMPARE(guard.check(openReport("u2", "在吗", "x"), "你好", t0.addSecs(300)),
                 V::LeftToMerchant);
        QVERIFY(!guard.isLeftToMerchant("u2", t0.addSecs(501)));
        // Our own row, seen soon after our send, is no takeover.
        guard.recordSent(openReport("u2", "在吗", "x2"), "好的", t0.addSecs(600));
        guard.observe(openReport("u2", "[客服]", "h3"), t0.addSecs(605));
        QVERIFY(!guard.isLeftToMerchant("u2", t0.addSecs(606)));
        // A send not seen on the page keeps that buyer out of the next choice for a while.
        guard.recordSent(openReport("u3", "在吗", "z"), "你好", t0, false);
        QVERIFY(guard.isUnconfirmed("u3", t0.addSecs(10)));
        QVERIFY(!guard.isUnconfirmed("u3", t0.addSecs(61)));
    }

    // Whose merchant row is it: only the row Kelvarin's own send left is Kelvarin's; any other
    // (typed on the phone, in the open conversation or while another was open, seconds after
    // Kelvarin's own) leaves the buyer to the merchant.
    void merchantRowsTellWhoAnswered_data() {
        QTest::addColumn<QStringList>("history"); // merchant rows when first read
        QTest::addColumn<QStringList>("sent");    // Kelvarin's sends after that
        QTest::addColumn<QStringList>("rows");    // merchant rows when read again
        QTest::addColumn<bool>("leftToMerchant");
        const QStringList old{"h1:亲，在的"};
        QTest::newRow("history at first sight") << old << QStringList() << old << false;
        QTest::newRow("own row") << old << QStringList{"十元\n包邮"}
                                 << QStringList{"h1:亲，在的", "k1:十元"} << false;
        // A reply is sent as stored: its line breaks written as "\n", shown as line breaks.
        QTest::newRow("own row of a stored two-line reply")
            << old << QStringList{"十元\\n包邮"} << QStringList{"h1:亲，在的", "k1:十元\n包邮"}
            << false;
        QTest::newRow("phone reply while another conversation was open, buyer wrote again")
            << old << QStringList{"十元\n包邮"}
            << QStringList{"h1:亲，在的", "k1:十元", "p1:我来看看"} << true;
        QTest::newRow("merchant reply seconds after Kelvarin's own")
            << old << QStringList{"您好"} << QStringList{"h1:亲，在的", "p1:稍等", "k1:您好"}
            << true;
        QTest::newRow("merchant reply in the open conversation")
            << old << QStringList() << QStringList{"h1:亲，在的", "p1:好的亲"} << true;
        QTest::newRow("the same text twice, sent once")
            << old << QStringList{"您好"} << QStringList{"h1:亲，在的", "k1:您好", "p1:您好"}
            << true;
    }
    void merchantRowsTellWhoAnswered() {
        QFETCH(QStringList, history);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, rows);
        QFETCH(bool, leftToMerchant);
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        auto withRows = [](ChatReport r, const QStringList& list) {
            r.merchantRowsListed = true;
            for (const QString& row : list)
                r.merchantRows.append({row.section(':', 0, 0), row.section(':', 1)});
            return r;
        };
        ReplyGuard guard(300);
        const ChatReport first = withRows(openReport("u1", "在吗", "b1"), history);
        guard.observe(first, t0);
        QVERIFY(!guard.isLeftToMerchant("u1", t0));
        for (const QString& text : sent)
            guard.recordSent(first, text, t0.addSecs(1));
        const ChatReport again = withRows(openReport("u1", "还在吗", "b2"), rows);
        guard.observe(again, t0.addSecs(9));
        QCOMPARE(guard.isLeftToMerchant("u1", t0.addSecs(10)), leftToMerchant);
        QCOMPARE(guard.check(again, "另一句", t0.addSecs(10)) ==
                     ReplyGuard::Verdict::LeftToMerchant,
                 leftToMerchant);
        // The takeover time ends, and then the buyer is answered again.
        QVERIFY(!guard.isLeftToMerchant("u1", t0.addSecs(320)));
    }

    // Where the page gives a message id, Kelvarin's own row is the one whose id its send's
    // check saw: a merchant row with another id is the merchant's, whatever its text and
    // however soon after Kelvarin's own; a row Kelvarin sent is its own however the page
    // shows its text (an emoji has none). Without ids (or for a send not seen in time) the
    // text tells, one row per send.
    void ownRowsKnownByMessageId_data() {
        QTest::addColumn<QStringList>("sent");   // texts sent; "?" first: not seen in time
        QTest::addColumn<QStringList>("ownIds"); // row ids the sends' checks saw
        QTest::addColumn<QStringList>("rows");   // merchant rows when read again ("id:text")
        QTest::addColumn<bool>("leftToMerchant");
        const QString old = "h1:亲，在的";
        QTest::newRow("own row by id")
            << QStringList{"您好"} << QStringList{"k1"} << QStringList{old, "k1:您好"} << false;
        QTest::newRow("merchant's same text seconds after Kelvarin's own")
            << QStringList{"您好"} << QStringList{"k1"} << QStringList{old, "k1:您好", "p1:您好"}
            << true;
        QTest::newRow("merchant's same text, own row not listed")
            << QStringList{"您好"} << QStringList{"k1"} << QStringList{old, "p1:您好"} << true;
        QTest::newRow("merchant's picture after own text")
            << QStringList{"您好"} << QStringList{"k1"} << QStringList{old, "k1:您好", "p1:"}
            << true;
        QTest::newRow("own emoji row, no text")
            << QStringList{""} << QStringList{"k1"} << QStringList{old, "k1:"} << false;
        QTest::newRow("own row whose text the page shows otherwise")
            << QStringList{"十元\n包邮"} << QStringList{"k1"} << QStringList{old, "k1:10元包邮"}
            << false;
        QTest::newRow("two sends, two own rows")
            << QStringList{"甲", "乙"} << QStringList{"k1", "k2"}
            << QStringList{old, "k1:甲", "k2:乙"} << false;
        QTest::newRow("no ids on the page: own text")
            << QStringList{"您好"} << QStringList() << QStringList{":亲，在的", ":您好"} << false;
        QTest::newRow("no ids on the page: another text")
            << QStringList{"您好"} << QStringList() << QStringList{":亲，在的", ":您好", ":稍等"}
            << true;
        QTest::newRow("send not seen in time, its row came later")
            << QStringList{"?", "您好"} << QStringList() << QStringList{old, "k1:您好"} << false;
        QTest::newRow("send not seen in time, the merchant wrote")
            << QStringList{"?", "您好"} << QStringList() << QStringList{old, "p1:稍等"} << true;
    }
    void ownRowsKnownByMessageId() {
        QFETCH(QStringList, sent);
        QFETCH(QStringList, ownIds);
        QFETCH(QStringList, rows);
        QFETCH(bool, leftToMerchant);
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        auto withRows = [](ChatReport r, const QStringList& list) {
            r.merchantRowsListed = true;
            for (const QString& row : list)
                r.merchantRows.append({row.section(':', 0, 0), row.section(':', 1)});
            return r;
        };
        ReplyGuard guard(300);
        const ChatReport first = withRows(openReport("u1", "在吗", "b1"), {rows.first()});
        QVERIFY(guard.observe(first, t0).isEmpty());
        const bool seen = sent.first() != "?";
        if (!seen)
            sent.removeFirst();
        for (const QString& text : sent)
            guard.recordSent(first, text, t0.addSecs(1), seen);
        ChatReport again = withRows(openReport("u1", "还在吗", "b2"), rows);
        for (const QString& id : ownIds)
            again.ownRows.append(SentRow{"u1", id});
        // Another buyer's own rows say nothing about this one.
        again.ownRows.append(SentRow{"u2", "p1"});
        const QVector<MerchantAnswer> answers = guard.observe(again, t0.addSecs(9));
        QCOMPARE(guard.isLeftToMerchant("u1", t0.addSecs(10)), leftToMerchant);
        QCOMPARE(answers.size(), leftToMerchant ? 1 : 0);
        if (leftToMerchant)
            QCOMPARE(answers.first().uid, QStringLiteral("u1"));
        // Read once more, nothing new: nothing changes.
        guard.observe(again, t0.addSecs(20));
        QCOMPARE(guard.isLeftToMerchant("u1", t0.addSecs(21)), leftToMerchant);
    }

    // The conversation list tells who answered a buyer whose conversation is not open: shown
    // waiting, then answered (or waiting again after an answer) with nothing sent by Kelvarin
    // in between, the merchant answered (on the phone); so did they a conversation that
    // appears answered. The list as first read is history.
    void listShowsWhoAnswered_data() {
        // Each step: the list shows u9 waiting (W), waiting again after an answer (A),
        // answered (R; M: with four other answered conversations new to the list) or not at
        // all (-); S: Kelvarin sends to u9. The first step is the first read of the list.
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("leftToMerchant");
        QTest::addColumn<QString>("message"); // the buyer's message recorded as answered
        QTest::newRow("waiting, answered, nothing sent") << "WR" << true << "在吗";
        QTest::newRow("waiting, answered after Kelvarin's send") << "WSR" << false << "";
        QTest::newRow("waiting, wrote again, nothing sent") << "WA" << true << "在吗";
        QTest::newRow("waiting, left the list, wrote again") << "W-A" << true << "在吗";
        QTest::newRow("answered at first sight") << "RR" << false << "";
        QTest::newRow("waiting again at first sight") << "AR" << true << "在吗";
        QTest::newRow("appears answered") << "-R" << true << "";
        QTest::newRow("appears answered with many others (the list filling)")
            << "-M" << false << "";
        QTest::newRow("waiting, answered as many others appear") << "WM" << true << "在吗";
        QTest::newRow("appears waiting again (an old buyer back)") << "-A" << false << "";
        QTest::newRow("Kelvarin answered, wrote again, merchant answered")
            << "WSAR" << true << "在吗";
        QTest::newRow("Kelvarin answered, wrote again, Kelvarin answered")
            << "WSASR" << false << "";
    }
    void listShowsWhoAnswered() {
        QFETCH(QString, steps);
        QFETCH(bool, leftToMerchant);
        QFETCH(QString, message);
        const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000);
        ReplyGuard guard(300);
        QVector<MerchantAnswer> answers;
        QDateTime at = t0;
        for (const QChar step : steps) {
            at = at.addSecs(2);
            if (step == 'S') {
                ChatReport open = openReport("u9", "在吗", "b9");
                guard.recordSent(open, "亲，在的", at);
                continue;
            }
            // Another buyer's conversation is open; u1 waits throughout.
            ChatReport r = openReport("u1", "价格", "b1");
            r.answeredRowsListed = true;
            r.waitingRows = {WaitingRow("u1", 0, 100, -1, "价格")};
            const bool answered = step == 'R' || step == 'M';
            WaitingRow row("u9", 0, 90, -1, answered ? "好的亲" : "在吗");
            row.nickname = "S*9";
            row.again = step == 'A';
            if (answered)
                r.answeredRows.append(row);
            else if (step != '-')
                r.waitingRows.append(row);
            for (int i = 0; step == 'M' && i < 4; ++i)
                r.answeredRows.append(WaitingRow(QString("old%1").arg(i), -1, -1, -1, "好"));
            answers += guard.observe(r, at);
        }
        QCOMPARE(guard.isLeftToMerchant("u9", at.addSecs(1)), leftToMerchant);
        QVERIFY(!guard.isLeftToMerchant("u1", at.addSecs(1)));
        QCOMPARE(answers.size(), leftToMerchant ? 1 : 0);
        if (leftToMerchant) {
            QCOMPARE(answers.first().uid, QStringLiteral("u9"));
            QCOMPARE(answers.first().nickname, QStringLiteral("S*9"));
            QCOMPARE(answers.first().message, message);
            // Left for the takeover time, then answered again.
            QVERIFY(guard.isLeftToMerchant("u9", at.addSecs(299)));
            QVERIFY(!guard.isLeftToMerchant("u9", at.addSecs(301)));
        }
    }

    // The roles a profile must give are exactly those the page scripts and the page steps
    // read, per shape, and the built-in profile gives those and no others.
    void requiredRolesAreTheRolesTheScriptsRead() {
        const QString probe = sourceText("kelvarin/shell/probe.js");
        const int classicAt = probe.indexOf(QStringLiteral("function inspectClassic()"));
        const int pageAt = probe.indexOf(QStringLiteral("function inspectPage()"));
        QVERIFY(classicAt > 0 && pageAt > classicAt);
        const QString probeToday = probe.left(classicAt) + probe.mid(pageAt);
        const QString probeClassic = probe.mid(classicAt, pageAt - classicAt);
        const QString actions = sourceText("kelvarin/shell/page_actions.js");
        const QString watch = sourceText("kelvarin/shell/page_watch.js");
        const QString steps = sourceText("kelvarin/engine/today_steps.cpp");
        const QString classicSteps = sourceText("kelvarin/engine/page_scripts.cpp");
        QVERIFY(!actions.isEmpty() && !watch.isEmpty() && !steps.isEmpty() &&
                !classicSteps.isEmpty());

        const QJsonObject shapes =
            QJsonDocument::fromJson(builtInProfile()).object().value("shapes").toObject();
        auto listed = [&](const QString& shape) {
            QSet<QString> names;
            for (const char* list : {"required", "requiredOpen"})
                for (const QJsonValue& v : shapes.value(shape).toObject().value(list).toArray())
                    names.insert(v.toString());
            return names;
        };
        const QSet<QString> today = namesIn(probeToday, R"re(\br\.(\w+))re") +
                                    namesIn(probeToday, R"re(roles\("today"\)\.(\w+))re") +
                                    namesIn(actions, R"re(\broles\.(\w+))re") +
                                    namesIn(watch, R"re(add\("today", "(\w+)"\))re") +
                                    namesIn(steps, R"re((?:click|point)\("(\w+)")re") +
                                    listed("today");
        const QSet<QString> classic = namesIn(probeClassic, R"re(\br\.(\w+))re") +
                                      namesIn(probeClassic, R"re(first\("(\w+)"\))re") +
                                      namesIn(classicSteps, R"re(\{"(\w+)", &ClassicParts::)re") +
                                      listed("classic");
        QVERIFY(classic.contains("transferAgent") && classic.contains("markedButton"));
        QCOMPARE(setOf(PageProfile::requiredTodayRoles()) +
                     setOf(PageProfile::optionalTodayRoles()),
                 today);
        QCOMPARE(setOf(PageProfile::requiredClassicRoles()), classic);
        QCOMPARE(setOf(shapes.value("today").toObject().value("roles").toObject().keys()), today);
        QCOMPARE(setOf(shapes.value("classic").toObject().value("roles").toObject().keys()),
                 classic);
    }

    // The older page's steps reach the page through the profile in force: the built-in one
    // gives the selectors they have always used, a profile that moves a part moves the script.
    void classicStepsFollowTheProfile() {
        QString error;
        QVERIFY(ClassicParts(PageProfile::fromJson(builtInProfile(), &error)) == ClassicParts());

        QJsonObject root = QJsonDocument::fromJson(builtInProfile()).object();
        QJsonObject shapes = root.value("shapes").toObject();
        QJsonObject classic = shapes.value("classic").toObject();
        QJsonObject roles = classic.value("roles").toObject();
        roles["replyBox"] = QJsonArray{"#answerBox"};
        roles["transferAgent"] = QJsonArray{"li.agent-row button"};
        roles["transferReason"] = QJsonArray{"button[data-kind=\"reason\"]"};
        roles["emojiTab"] = QJsonArray{".tab.big"};
        classic["roles"] = roles;
        shapes["classic"] = classic;
        root["shapes"] = shapes;
        const PageProfile renamed = PageProfile::fromJson(QJsonDocument(root).toJson(), &error);
        QVERIFY2(renamed.isValid(), qPrintable(error));
        const ClassicParts parts(renamed);

        QVERIFY(scripts::transfer(2, 350, parts)
                    .contains("kelvarinPage.find([\"li.agent-row button\"],null,2).click();"
                              "kelvarinPage.find([\"button[data-kind=\\\"reason\\\"]\"],null,"
                              "12).click()},350)"));
        QVERIFY(scripts::bigEmoji(3, parts).contains("kelvarinPage.find([\".tab.big\"],null,1)"));
        // Today's layout keeps its own selectors.
        QCOMPARE(renamed.selectors("today", "transferAgent"), QStringList{".item-btn-transfer"});

        // The reply steps carry the parts they are given.
        const PageSteps steps = replySteps(test::replyFrom("转移###无###在的"),
                                           ReplyContext{350, 1, 2, QString(), parts});
        QCOMPARE(steps.size(), 4);
        QCOMPARE(steps.at(3).text, scripts::transfer(2, 350, parts));
        QCOMPARE(steps.first().text, scripts::fillReplyBox("在的", parts));
        QVERIFY(steps.first().text.contains(
            "var rTxt=kelvarinPage.find([\"#answerBox\"]);if(rTxt){rTxt.focus();"
            "rTxt.value=\"在的\";rTxt.dispatchEvent(new Event(\"input\"))}"));
    }

    // page-profile.json replaces the built-in profile only when it is usable.
    void pageProfileChoice_data() {
        QTest::addColumn<QByteArray>("file"); // empty: no file
        QTest::addColumn<bool>("usesFile");
        QTest::addColumn<QString>("statusHas");
        QByteArray renamed = builtInProfile();
        renamed.replace("#replyTextarea", "#answerBox");
        QByteArray lacking = builtInProfile();
        lacking.replace("\"sendButton\"", "\"sendKnopf\"");
        QTest::newRow("none") << QByteArray() << false << QString();
        QTest::newRow("usable") << renamed << true << QString();
        QTest::newRow("not json") << QByteArray("{ nope") << false << "无法解析";
        QTest::newRow("a role missing") << lacking << false << "sendButton";
        // A selector the browser throws on, first or as a fallback, is named at load.
        QByteArray throwing = builtInProfile();
        throwing.replace("\"conversationRow\": [\".chat-item-box[data-random]\"]",
                         "\"conversationRow\": [\"[[[\"]");
        QTest::newRow("throwing selector") << throwing << false << "[[[";
        QByteArray throwingFallback = builtInProfile();
        throwingFallback.replace("\"#replyTextarea\", \".reply-input textarea\"",
                                 "\"#answerBox\", \"a:::b\"");
        QTest::newRow("throwing fallback") << throwingFallback << false << "a:::b";
        // A pattern that would hold the page's renderer at full load on a digits-only timer.
        QByteArray runaway = builtInProfile();
        runaway.replace("\"(\\\\d+)\\\\s*秒后超时\"", "\"^(\\\\d+)+秒后超时$\"");
        QTest::newRow("catastrophic pattern") << runaway << false << "countdown";
        QByteArray broken = builtInProfile();
        broken.replace("\"已等待\\\\s*(\\\\d+)\\\\s*分钟\"", "\"已等待(\\\\d+\"");
        QTest::newRow("pattern not compiling") << broken << false << "overMinutes";
        // The pages stay on the configured site.
        QByteArray elsewhere = builtInProfile();
        elsewhere.replace("\"homePath\": \"/home/\"", "\"homePath\": \"//evil.example/\"");
        QTest::newRow("home on another site") << elsewhere << false << "homePath";
        QByteArray upward = builtInProfile();
        upward.replace("\"workbenchPath\": \"/chat-merchant/\"",
                       "\"workbenchPath\": \"/chat/../../x\"");
        QTest::newRow("workbench path climbing") << upward << false << "workbenchPath";
        QByteArray newPaths = builtInProfile();
        newPaths.replace("\"workbenchPath\": \"/chat-merchant/\"",
                         "\"workbenchPath\": \"/chat-merchant/index.html#/\"");
        newPaths.replace("#replyTextarea", "#answerBox");
        QTest::newRow("workbench with a fragment") << newPaths << true << QString();
    }
    void pageProfileChoice() {
        QFETCH(QByteArray, file);
        QFETCH(bool, usesFile);
        QFETCH(QString, statusHas);
        QTemporaryDir dir;
        if (!file.isEmpty()) {
            QFile f(dir.filePath("page-profile.json"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        if (!file.isEmpty())
            QVERIFY2(file != builtInProfile(), "the case changes nothing"); // replaced for real
        const ProfileChoice choice = choosePageProfile(builtInProfile(), dir.path());
        QVERIFY(choice.profile.isValid());
        QCOMPARE(choice.profile.selectors("today", "replyBox").first() == "#answerBox", usesFile);
        QCOMPARE(choice.status.isEmpty(), statusHas.isEmpty());
        QVERIFY2(choice.status.caption().contains(statusHas), qPrintable(choice.status.caption()));
    }
};

QTEST_GUILESS_MAIN(TodayStepsTest)
#include "test_today_steps.moc"
