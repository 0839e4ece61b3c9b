/*
 * Turns a description of a chat page into HTML text that a test server can hand to a browser. The
 * small functions each return one fragment, and TodayPage joins them: its row lists go through
 * todayRow, while its messages arrive as finished fragments wrapped by todayMessage. A test
 * changes the fields of a default page and then calls html(), which keeps no state, so one page
 * can be changed and rendered again. Text is inserted as it is, without HTML escaping.
 */
#pragma once

// Small pages in the shape of today's chat workbench for the probe: conversation rows keyed
// by uid in their waiting groups, every message row wrapped alike, a reply box and whatever
// notices a case adds.

#include <QString>
#include <QStringList>

namespace kelvarin::test {

// An aggregate filled by brace lists, so the order of the fields matters. A list of three values,
// as in {"9002", "b**", countdownTimer(40)}, leaves the row inactive.
struct TodayRow {
    QString uid;
    QString nick;
    QString timer; // inner HTML of ".chat-time"
    bool active = false;
};

// The uid and the group share one attribute: uid "9001" in group 1 gives data-random="9001-0-1".
// The texts go in through one arg() call, so a "%1" inside a nickname is not taken for a place
// marker.
inline QString todayRow(const TodayRow& r, int group) {
    return QStringLiteral("<li class=\"chat-item\"><div class=\"chat-item-box%1\" "
                          "data-random=\"%2-0-%3\"><div class=\"chat-detail\"><div "
                          "class=\"chat-nickname\"><span class=\"nickname-span\">%4</span></div>"
                          "<div class=\"bottom-message\"><p class=\"chat-message-content\">…</p>"
                          "</div></div><div class=\"chat-time\">%5</div></div></li>")
        .arg(r.active ? QStringLiteral(" active") : QString(), r.uid, QString::number(group),
             r.nick, r.timer);
}

// 118 gives the text "118秒后超时", which the expected reports repeat word for word.
inline QString countdownTimer(int seconds) {
    return QStringLiteral("<span class=\"chat-unreply-time\">%1秒后超时</span>").arg(seconds);
}

// Takes the whole text, not a number, because cases need both minutes and hours.
inline QString overTimeTimer(const QString& text) {
    return QStringLiteral("<span class=\"chat-unreply-over-time\">%1</span>").arg(text);
}

// One message row: li#middlePanel_list_<id> > div.merchantMessage > inner.
inline QString todayMessage(const QString& id, const QString& inner) {
    return QStringLiteral("<li id=\"middlePanel_list_%1\" class=\"clearfix onemsg\"><div "
                          "class=\"merchantMessage\">%2</div></li>")
        .arg(id, inner);
}

// The currentuid attribute says whose message this is, apart from the active row in the list.
// Cases can make the two disagree.
inline QString todayBuyerText(const QString& uid, const QString& text) {
    return QStringLiteral("<div class=\"buyer-item\"><div currentuid=\"%1\"><div "
                          "class=\"msg-content\"><p class=\"msg-content-box\">%2</p></div></div>"
                          "</div>")
        .arg(uid, text);
}

// Has no msg-content-box paragraph, so a reader that looks just for message text finds none here.
inline QString todayBuyerGoods(const QString& uid) {
    return QStringLiteral("<div class=\"buyer-item\"><div currentuid=\"%1\"><div "
                          "class=\"msg-content good-card\"><p class=\"good-name\">连衣裙</p>"
                          "<span class=\"good-id\">123</span><span class=\"good-price\">¥99</span>"
                          "</div></div></div>")
        .arg(uid);
}

inline QString todayBuyerPicture(const QString& uid) {
    return QStringLiteral("<div class=\"buyer-item\"><div currentuid=\"%1\"><div "
                          "class=\"msg-content image-msg\"><img alt=\"\"></div></div></div>")
        .arg(uid);
}

// An answer carries no uid; the cs-item class is what sets it apart from a buyer's message.
inline QString todayMerchantText(const QString& text) {
    return QStringLiteral("<div class=\"cs-item isread\"><div class=\"msg-content\"><p "
                          "class=\"msg-content-box\">%1</p></div></div>")
        .arg(text);
}

// Shares the cs-item wrapper with a merchant's answer but keeps its text in robot-text, without
// msg-content.
inline QString todayRobotText(const QString& text) {
    return QStringLiteral("<div class=\"cs-item isread\"><div class=\"robot-text\">%1</div></div>")
        .arg(text);
}

// Neither buyer-item nor cs-item, so it belongs to no side of the talk.
inline QString todaySystemRow(const QString& text) {
    return QStringLiteral("<div class=\"msg-system\">%1</div>").arg(text);
}

// As it stands, a page with one buyer, 9001, waiting and open with 118 seconds left, one
// unanswered message and an empty reply box. Cases state just what differs from that.
struct TodayPage {
    QList<TodayRow> fiveMinute{{"9001", "S*******n", countdownTimer(118), true}};
    QList<TodayRow> timeout;
    QList<TodayRow> alreadyUnreply;
    QList<TodayRow> replied;
    // Finished HTML, not a list: a case appends rows with += or replaces them with =.
    QString messages = todayMessage("m1", todayBuyerText("9001", "在吗？"));
    QString draft;
    bool replyBox = true;
    bool messageList = true;
    // Raw HTML placed last in the body, outside the chat list, the messages and the reply box.
    QString extra;
    QString prefix;       // a redesign renames every class
    QString uidAttribute; // a redesign that only moves the rows' uid to another attribute

    QString html() const {
        auto rows = [](const QList<TodayRow>& list, int group) {
            QString html;
            for (const TodayRow& r : list)
                html += todayRow(r, group);
            return html;
        };
        // The group numbers must agree with the containers: 1 to 3 for the waiting groups, 0 for
        // the answered rows. The already-unreply class sits on the list itself, while the other
        // groups have it on a div around the list.
        QString page =
            QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
                           "<div class=\"header\"><span class=\"nickname\">客服小林</span></div>"
                           "<div class=\"chat-list\"><div class=\"five-minute\"><ul>") +
            rows(fiveMinute, 1) + QStringLiteral("</ul></div><div class=\"timeout-unreply\"><ul>") +
            rows(timeout, 2) + QStringLiteral("</ul></div><ul class=\"already-unreply\">") +
            rows(alreadyUnreply, 3) + QStringLiteral("</ul><div class=\"replied-list\"><ul>") +
            rows(replied, 0) + QStringLiteral("</ul></div></div>");
        if (messageList)
            page += QStringLiteral("<div id=\"msgListContainer\"><ul class=\"msg-list\">") +
                    messages + QStringLiteral("</ul></div>");
        if (replyBox)
            page += QStringLiteral("<div class=\"reply-box\"><div class=\"reply-input\"><textarea "
                                   "id=\"replyTextarea\" class=\"custom-scroll\">") +
                    draft +
                    QStringLiteral("</textarea></div><div class=\"reply-footer\"><button "
                                   "class=\"send-btn\">发送</button></div></div>");
        page += extra + QStringLiteral("</body></html>");
        // Runs before the prefix step. With both fields set, data-random is already gone when that
        // step looks for it, and the uid keeps the name given here.
        if (!uidAttribute.isEmpty())
            page.replace(QStringLiteral("data-random"), uidAttribute);
        // A plain text replacement over the whole page, so names that contain one another are hit
        // twice: with "v2-", chat-item-box becomes v2-chat-item-box and then v2-v2-chat-item-box.
        // That does no harm, as the old name just has to be gone.
        if (!prefix.isEmpty()) {
            // Every class and id the page profile knows gets another name.
            for (const char* name :
                 {"chat-item-box", "chat-item", "msgListContainer", "msg-list", "onemsg",
                  "buyer-item", "cs-item", "replyTextarea", "five-minute", "timeout-unreply",
                  "already-unreply", "nickname", "chat-list", "reply-input", "send-btn"})
                page.replace(QString::fromLatin1(name), prefix + QString::fromLatin1(name));
            page.replace(QStringLiteral("data-random"), QStringLiteral("data-key"));
        }
        return page;
    }
};

} // namespace kelvarin::test
