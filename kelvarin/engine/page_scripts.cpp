#include "page_scripts.h"

namespace kelvarin::scripts {

namespace {

const QString kTextBegin = QStringLiteral(
    "var rTxt=document.getElementById(\"replyTextarea\");rTxt.focus();rTxt.value=\"");
const QString kTextEnd = QStringLiteral("\";rTxt.dispatchEvent(new Event(\"input\"));");
const QString kMarkBegin =
    QStringLiteral("document.querySelector(\".mark-chat\").click();var "
                   "rTxt=document.getElementById(\"replyTextarea\");rTxt.focus();rTxt.value=\"");
const QString kTransfer1 = QStringLiteral(
    "var isStart=document.getElementsByClassName(\"mark-chat "
    "active\").length;if(isStart==0){try{document.getElementsByClassName(\"transfer-chat-wrap\")["
    "0].click();setTimeout(function(){document.getElementsByClassName(\"item-btn-transfer\")[");
const QString kTransfer2 =
    QStringLiteral("].click();document.getElementsByClassName(\"submit-span\")[");
const QString kTransfer3 = QStringLiteral("].click()},");
const QString kTransfer4 = QStringLiteral(")}catch{console.log(\"No member list\")}}");
const QString kEmojiBegin = QStringLiteral(
    "document.getElementsByClassName(\"chat-icon-smile\")[0].click();document."
    "getElementsByClassName(\"icon-item\")[1].click();document.querySelectorAll(\".chicken-item>"
    "img\")[");
const QString kEmojiEnd = QStringLiteral("].click();");
const QString kPictureBegin =
    QStringLiteral("try{setTimeout(function(){document.querySelectorAll(\".btn-ok\")[0].click()},");
const QString kPictureEnd = QStringLiteral(")}catch(err){console.log(\"notImg\")}");

QString hex4(ushort code) {
    return QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
}

// The characters of text escaped for a double-quoted JavaScript string.
QString escaped(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case 0x2028:
        case 0x2029:
            out += hex4(c.unicode());
            break;
        default:
            out += c.unicode() < 0x20 ? hex4(c.unicode()) : QString(c);
        }
    }
    return out;
}

} // namespace

QString withLineBreaks(const QString& text) {
    return QString(text).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

QString quotedBody(const QString& text) {
    return escaped(withLineBreaks(text));
}

QString stringLiteral(const QString& text) {
    return QStringLiteral("\"") + escaped(text) + QStringLiteral("\"");
}

QString fillReplyBox(const QString& text) {
    return kTextBegin + quotedBody(text) + kTextEnd;
}

QString markAndFillReplyBox(const QString& text) {
    return kMarkBegin + quotedBody(text) + kTextEnd;
}

QString transfer(qint32 n, qint32 delayMs) {
    const qint64 agent = qint64(n) - 1;
    return kTransfer1 + QString::number(2 * agent) + kTransfer2 + QString::number(12 * agent) +
           kTransfer3 + QString::number(delayMs) + kTransfer4;
}

QString bigEmoji(qint32 index) {
    return kEmojiBegin + QString::number(index) + kEmojiEnd;
}

QString confirmPicture(qint32 delayMs) {
    return kPictureBegin + QString::number(delayMs) + kPictureEnd;
}

QString pressRecommended() {
    return QStringLiteral("document.getElementsByClassName(\"paoding-msg-btn\")[0].click()");
}

QString loginCheck() {
    return QStringLiteral("var logo=document.getElementsByClassName(\"login-header-logo\")[0];"
                          "if(logo==undefined){alert(\"OK\")}else{alert(\"NO\")}");
}

QString loginCheck(const QStringList& selectors) {
    QString list;
    for (const QString& s : selectors)
        list += (list.isEmpty() ? QString() : QStringLiteral(",")) + stringLiteral(s);
    // A selector the browser refuses finds nothing: the merchant is then taken as logged out.
    return QStringLiteral("var marks=[") + list +
           QStringLiteral("],logo=null;for(var i=0;i<marks.length&&!logo;i++){try{logo="
                          "document.querySelector(marks[i])}catch(e){}}"
                          "if(logo==null){alert(\"OK\")}else{alert(\"NO\")}");
}

QString withProfile(const QByteArray& profileJson, const QString& body) {
    // The profile is checked JSON, and JSON is a JavaScript literal.
    return QStringLiteral("var PROFILE = ") + QString::fromUtf8(profileJson) +
           QStringLiteral(";\n") + body;
}

} // namespace kelvarin::scripts
