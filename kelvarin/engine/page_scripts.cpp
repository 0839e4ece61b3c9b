#include "page_scripts.h"

#include "page_profile.h"

#include <QRegularExpression>

namespace kelvarin::scripts {

namespace {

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

// The profile's roles behind each part.
const std::pair<const char*, QString ClassicParts::*> kClassicRoles[] = {
    {"replyBox", &ClassicParts::replyBox},
    {"markButton", &ClassicParts::markButton},
    {"markedButton", &ClassicParts::markedButton},
    {"transferButton", &ClassicParts::transferButton},
    {"transferAgent", &ClassicParts::transferAgent},
    {"transferReason", &ClassicParts::transferReason},
    {"emojiButton", &ClassicParts::emojiButton},
    {"emojiTab", &ClassicParts::emojiTab},
    {"emojiItem", &ClassicParts::emojiItem},
    {"pictureConfirm", &ClassicParts::pictureConfirm},
    {"recommendButton", &ClassicParts::recommendButton},
};

QString literal(const QString& text) {
    return QStringLiteral("\"") + escaped(text) + QStringLiteral("\"");
}

// The elements matching selector, as a list to index: by class names when it names classes
// only (how the older page has always been reached), else by the selector itself.
QString elementsOf(const QString& selector) {
    static const QRegularExpression classesOnly(QStringLiteral("^(\\.[A-Za-z_-][\\w-]*)+$"));
    if (classesOnly.match(selector).hasMatch())
        return QStringLiteral("document.getElementsByClassName(") +
               literal(selector.mid(1).replace(QLatin1Char('.'), QLatin1Char(' '))) +
               QStringLiteral(")");
    return QStringLiteral("document.querySelectorAll(") + literal(selector) + QStringLiteral(")");
}

// The first element matching selector: by id when it names an id only.
QString elementOf(const QString& selector) {
    static const QRegularExpression idOnly(QStringLiteral("^#[A-Za-z_-][\\w-]*$"));
    if (idOnly.match(selector).hasMatch())
        return QStringLiteral("document.getElementById(") + literal(selector.mid(1)) +
               QStringLiteral(")");
    return QStringLiteral("document.querySelector(") + literal(selector) + QStringLiteral(")");
}

QString replyBoxFill(const QString& text, const ClassicParts& parts) {
    return QStringLiteral("var rTxt=") + elementOf(parts.replyBox) +
           QStringLiteral(";rTxt.focus();rTxt.value=\"") + quotedBody(text) +
           QStringLiteral("\";rTxt.dispatchEvent(new Event(\"input\"));");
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

QString fillReplyBox(const QString& text, const ClassicParts& parts) {
    return replyBoxFill(text, parts);
}

QString markAndFillReplyBox(const QString& text, const ClassicParts& parts) {
    return elementOf(parts.markButton) + QStringLiteral(".click();") + replyBoxFill(text, parts);
}

QString transfer(qint32 n, qint32 delayMs, const ClassicParts& parts) {
    const qint64 agent = qint64(n) - 1;
    // A conversation marked already is not transferred.
    return QStringLiteral("var isStart=") + elementsOf(parts.markedButton) +
           QStringLiteral(".length;if(isStart==0){try{") + elementsOf(parts.transferButton) +
           QStringLiteral("[0].click();setTimeout(function(){") + elementsOf(parts.transferAgent) +
           QStringLiteral("[") + QString::number(2 * agent) + QStringLiteral("].click();") +
           elementsOf(parts.transferReason) + QStringLiteral("[") + QString::number(12 * agent) +
           QStringLiteral("].click()},") + QString::number(delayMs) +
           QStringLiteral(")}catch{console.log(\"No member list\")}}");
}

QString bigEmoji(qint32 index, const ClassicParts& parts) {
    return elementsOf(parts.emojiButton) + QStringLiteral("[0].click();") +
           elementsOf(parts.emojiTab) + QStringLiteral("[1].click();") +
           QStringLiteral("document.querySelectorAll(") + literal(parts.emojiItem) +
           QStringLiteral(")[") + QString::number(index) + QStringLiteral("].click();");
}

QString confirmPicture(qint32 delayMs, const ClassicParts& parts) {
    return QStringLiteral("try{setTimeout(function(){document.querySelectorAll(") +
           literal(parts.pictureConfirm) + QStringLiteral(")[0].click()},") +
           QString::number(delayMs) + QStringLiteral(")}catch(err){console.log(\"notImg\")}");
}

QString pressRecommended(const ClassicParts& parts) {
    return elementsOf(parts.recommendButton) + QStringLiteral("[0].click()");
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

namespace kelvarin {

ClassicParts::ClassicParts(const PageProfile& profile) {
    for (const auto& [role, part] : scripts::kClassicRoles) {
        const QStringList selectors =
            profile.selectors(QStringLiteral("classic"), QLatin1String(role));
        if (!selectors.isEmpty())
            this->*part = selectors.first();
    }
}

bool ClassicParts::operator==(const ClassicParts& o) const {
    for (const auto& entry : scripts::kClassicRoles)
        if (this->*entry.second != o.*entry.second)
            return false;
    return true;
}

} // namespace kelvarin
