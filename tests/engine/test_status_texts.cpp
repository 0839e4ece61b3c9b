// The caption statuses and the names of the page's parts: what the merchant reads about the
// page is in Chinese, whatever the page profile calls things.

#include "page_role_names.h"
#include "reply_notation.h"
#include "status_texts.h"
#include "today_steps.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvarin;

namespace {

QJsonObject builtInProfile() {
    QFile f(QStringLiteral(KELVARIN_PAGE_PROFILE));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object()
                                       : QJsonObject();
}

// Every role either page shape of the profile the program carries defines.
QStringList profileRoles() {
    QStringList roles;
    const QJsonObject shapes = builtInProfile().value("shapes").toObject();
    for (const QString& shape : shapes.keys())
        roles << shapes.value(shape).toObject().value("roles").toObject().keys();
    roles.removeDuplicates();
    return roles;
}

// A role name of the profile inside text, as a word of its own.
QString roleNamedIn(const QString& text) {
    for (const QString& role : profileRoles())
        if (text.contains(QRegularExpression(QStringLiteral("\\b%1\\b").arg(role))))
            return role;
    return QString();
}

} // namespace

class StatusTextsTest : public QObject {
    Q_OBJECT
private slots:
    // Each status has its caption, and only problems of one moment give way to a delivered
    // reply; a lasting state (paused, logged out, a stop mode) stays until it is replaced.
    void passingProblemsAreClearedByADelivery_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("cleared");
        for (ShopStatus s :
             {ShopStatus::NetworkLost, ShopStatus::NetworkBack, ShopStatus::Offline,
              ShopStatus::CannotAct, ShopStatus::ConversationChanged, ShopStatus::Unconfirmed,
              ShopStatus::BoxNotReady, ShopStatus::NotTaken, ShopStatus::PictureUnreadable,
              ShopStatus::EmojiIndexInvalid, ShopStatus::TransferTargetInvalid})
            QTest::addRow("passing %d", int(s)) << int(s) << true;
        for (ShopStatus s :
             {ShopStatus::None, ShopStatus::NobodyWaiting, ShopStatus::LoginExpired,
              ShopStatus::LoggedOut, ShopStatus::TakenOverElsewhere, ShopStatus::PageChanged,
              ShopStatus::PageCovered, ShopStatus::Paused, ShopStatus::StopUnmatched,
              ShopStatus::StopInput, ShopStatus::RepeatedText, ShopStatus::TooFast,
              ShopStatus::LeftToMerchant, ShopStatus::SettingsUnread, ShopStatus::SettingsReplaced,
              ShopStatus::PageProfileInvalid})
            QTest::addRow("lasting %d", int(s)) << int(s) << false;
    }
    void passingProblemsAreClearedByADelivery() {
        QFETCH(int, status);
        QFETCH(bool, cleared);
        const StatusLine line{ShopStatus(status), QStringLiteral("x")};
        QCOMPARE(line.clearedByDelivery(), cleared);
    }

    // Every status but none has a caption of its own, none names a part of the page by the
    // profile's word for it, and the detail lands where the caption puts it.
    void captionsAreDistinctAndChinese() {
        QVERIFY(!profileRoles().isEmpty());
        QSet<QString> seen;
        for (ShopStatus s : allShopStatuses()) {
            const QString caption = statusCaption(s);
            if (s == ShopStatus::None) {
                QVERIFY(caption.isEmpty());
                continue;
            }
            QVERIFY2(!caption.trimmed().isEmpty(), qPrintable(QString::number(int(s))));
            QVERIFY2(!seen.contains(caption), qPrintable(caption));
            seen.insert(caption);
            QVERIFY2(roleNamedIn(caption).isEmpty(), qPrintable(caption));
        }
        QCOMPARE((status::kPictureUnreadable + "a.jpg").caption(),
                 QStringLiteral("  图片无法读取，未发送：a.jpg"));
        QCOMPARE((status::kPageProfileInvalid + "第 3 行").text(),
                 QStringLiteral("page-profile.json 无效（第 3 行），已使用内置页面配置"));
        QCOMPARE(windowCaption("v", status::kPaused),
                 QStringLiteral("岚舟浏览器 官网：v  已暂停自动回复，不会发送任何消息"));
    }

    // A role added to the profile without a Chinese name fails here, before a merchant ever
    // reads its profile name in a caption.
    void everyProfileRoleHasAChineseName() {
        const QStringList roles = profileRoles();
        QVERIFY(roles.size() > 20);
        for (const QString& role : roles) {
            QVERIFY2(hasPageRoleName(role), qPrintable(role));
            QVERIFY2(!pageRoleName(role).contains(QRegularExpression("[A-Za-z]")),
                     qPrintable(role));
        }
        QCOMPARE(pageRoleName("noSuchRole"), QStringLiteral("页面元素"));
    }

    // Why a click could not be made, as the page actions word it, with the part named for the
    // merchant.
    void blockedClicksNameThePartInChinese_data() {
        QTest::addColumn<QString>("blocked");
        QTest::addColumn<QString>("described");
        QTest::newRow("missing") << "emojiTab 不存在"
                                 << "大表情标签 不存在";
        QTest::newRow("covered off the page") << "emojiItem 被遮挡（页面外）"
                                              << "大表情 被遮挡（页面外）";
        QTest::newRow("invisible") << "sendButton 不可见"
                                   << "发送按钮 不可见";
        QTest::newRow("a conversation") << "会话 123 不在列表中"
                                        << "会话 123 不在列表中";
        QTest::newRow("unknown word kept") << "something 不存在"
                                           << "something 不存在";
    }
    void blockedClicksNameThePartInChinese() {
        QFETCH(QString, blocked);
        QFETCH(QString, described);
        QCOMPARE(describeBlockedClick(blocked), described);
    }

    // Whatever a reply does on today's page, each step that can fail says in Chinese what it
    // was doing: never a role or a script call, never an empty reason.
    void stepFailuresSayWhatInChinese_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<int>("sendKey");
        QTest::newRow("text, Enter") << "无###无###好的" << 0;
        QTest::newRow("text, button") << "无###无###好的" << 2;
        QTest::newRow("picture pasted") << "无###图片###图.jpg" << 0;
        QTest::newRow("big emoji") << "无###表情###3" << 0;
        QTest::newRow("mark") << "收藏###无###好的" << 1;
        QTest::newRow("transfer") << "转移###无###好的" << 0;
        QTest::newRow("bad emoji") << "无###表情###三" << 0;
    }
    void stepFailuresSayWhatInChinese() {
        QFETCH(QString, token);
        QFETCH(int, sendKey);
        QTemporaryDir dir;
        QFile picture(dir.filePath("图.jpg"));
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write("x");
        picture.close();
        TodayReplyContext c;
        c.uid = "1";
        c.nextUid = "2";
        c.sendKey = sendKeyFrom(sendKey);
        c.pictureDirectory = dir.path();
        const PageSteps steps = todayReplySteps(test::replyFrom(token), c) +
                                nextConversationByKeySteps() + openConversationSteps("3");
        QVERIFY(steps.size() > 3);
        for (const PageStep& step : steps) {
            const bool canFail =
                step.kind == PageStep::Kind::Require || step.kind == PageStep::Kind::Click ||
                step.kind == PageStep::Kind::AwaitTrue || step.kind == PageStep::Kind::Status;
            if (!canFail)
                continue;
            const QString text = step.failStatus.text();
            QVERIFY2(!step.failStatus.isEmpty(), qPrintable(step.text));
            QVERIFY2(!text.endsWith(QStringLiteral("：")), qPrintable(text)); // a reason follows
            QString words = text;
            words.remove(QStringLiteral("图.jpg")).remove(QStringLiteral("page-profile.json"));
            QVERIFY2(!words.contains(QRegularExpression("[A-Za-z]")), qPrintable(text));
        }
    }
};

QTEST_GUILESS_MAIN(StatusTextsTest)
#include "test_status_texts.moc"
