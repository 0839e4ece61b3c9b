#pragma once

// Small chat pages for the probe script: the default page has one waiting conversation
// with a countdown, an empty reply box and whatever message list a case gives.

#include <QString>

namespace kelvarin::test {

struct ChatPage {
    QString agent = QStringLiteral(R"(<span class="nickname">客服小林</span>)");
    QString nick = QStringLiteral("买家甲");
    QString preview = QStringLiteral("预览文字");
    bool chatItem = true;
    QString fiveMinute = QStringLiteral("<li>买家甲</li>");
    QString timeout;
    QString countdown = QStringLiteral(R"(<span class="chat-unreply-time">118秒后超时</span>)");
    QString f8;
    QString draft;
    bool replyBox = true;
    bool msgList = true;
    QString messages; // inner HTML of ".msg-list"
    QString extra;    // anything else on the page

    QString html() const {
        QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                      "<body><div class=\"top\">") +
                       agent + QStringLiteral("</div>");
        if (chatItem) {
            page +=
                QStringLiteral("<div class=\"chat-list\"><div class=\"chat-item\"><div>"
                               "<div class=\"chat-detail\"><div><span class=\"nickname-span\">") +
                nick + QStringLiteral("</span></div><div class=\"bottom-message\">") + preview +
                QStringLiteral("</div></div></div></div></div>");
        }
        page += QStringLiteral("<div class=\"timeout-unreply\"><ul>") + timeout +
                QStringLiteral("</ul></div><div class=\"five-minute\"><ul>") + fiveMinute +
                QStringLiteral("</ul></div><div class=\"header\">") + countdown + f8 +
                QStringLiteral("</div>");
        if (msgList)
            page +=
                QStringLiteral("<div class=\"msg-list\">") + messages + QStringLiteral("</div>");
        if (replyBox)
            page += QStringLiteral("<textarea id=\"replyTextarea\">") + draft +
                    QStringLiteral("</textarea>");
        return page + extra + QStringLiteral("</body></html>");
    }
};

inline QString oneMessage(const QString& inner) {
    return QStringLiteral("<div class=\"onemsg\">") + inner + QStringLiteral("</div>");
}

inline QString messageOfClass(const QString& className, const QString& inner) {
    return oneMessage(QStringLiteral("<div class=\"") + className + QStringLiteral("\">") + inner +
                      QStringLiteral("</div>"));
}

// A buyer's message with a text box; style for the box when whitespace matters.
inline QString buyerMessage(const QString& text, const QString& style = QString()) {
    const QString box = style.isEmpty()
                            ? QStringLiteral("<div class=\"msg-content-box\">")
                            : QStringLiteral("<div class=\"msg-content-box\" style=\"") + style +
                                  QStringLiteral("\">");
    return messageOfClass(QStringLiteral("buyer-item"), box + text + QStringLiteral("</div>"));
}

// A card the buyer sent: no text box, the card is the last child.
inline QString buyerCard(const QString& cardInner) {
    return messageOfClass(QStringLiteral("buyer-item"),
                          QStringLiteral("<span class=\"avatar\"></span><div class=\"card\">") +
                              cardInner + QStringLiteral("</div>"));
}

inline QString merchantMessage(const QString& text) {
    return messageOfClass(QStringLiteral("cs-item isread"), text);
}

// The report of the default page for a message of class className with field 3 content.
inline QString defaultReport(const QString& className, const QString& content) {
    return QStringLiteral("[有信]<br>") + className + QStringLiteral("<br>") + content +
           QStringLiteral("<br>买家甲<br><br>1<br>1<br>0<br>118秒后超时");
}

} // namespace kelvarin::test
