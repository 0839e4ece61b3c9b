/*
 * Builds, as text for others to run, the JavaScript that fills, marks, transfers, sends emoji and
 * checks the login on the chat pages. Texts and selectors go in through one escaping routine. The
 * older page's parts are looked up when a script runs, by the kelvarinPage helpers that
 * withHelpers puts before each step. ClassicParts supplies the selectors, starting from built-in
 * ones and replaced role by role from a page profile. The login checks and withProfile do not add
 * the helpers.
 */
#include "page_scripts.h"

#include "page_profile.h"

#include <QFile>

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
        // Engines before ES2019 treat these two separators as line ends, which would cut the
        // string literal short.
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
const std::pair<const char*, QStringList ClassicParts::*> kClassicRoles[] = {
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

QString listLiteral(const QStringList& selectors) {
    QStringList items;
    for (const QString& s : selectors)
        items << literal(s);
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

// The element of a part: the first its selectors find, or with index the index-th element of
// the first selector that finds that many; null when none does.
QString elementOf(const QStringList& selectors, qint64 index = 0) {
    return QStringLiteral("kelvarinPage.find(") + listLiteral(selectors) +
           (index == 0 ? QString() : QStringLiteral(",null,") + QString::number(index)) +
           QLatin1Char(')');
}

// How many elements the first of a part's selectors that finds any finds.
QString countOf(const QStringList& selectors) {
    return QStringLiteral("kelvarinPage.findAll(") + listLiteral(selectors) +
           QStringLiteral(").length");
}

// body with the shared helpers before it, and press(element): a click on a part that is there.
QString withHelpers(const QString& body) {
    return pageHelpers() + QStringLiteral("\nvar press=function(e){if(e)e.click()};") + body;
}

// The value is set before the input event, so a listener that reads the box sees the new text.
// focus() leaves the box ready for the Enter steps that replySteps adds next.
QString replyBoxFill(const QString& text, const ClassicParts& parts) {
    return QStringLiteral("var rTxt=") + elementOf(parts.replyBox) +
           QStringLiteral(";if(rTxt){rTxt.focus();rTxt.value=\"") + quotedBody(text) +
           QStringLiteral("\";rTxt.dispatchEvent(new Event(\"input\"))}");
}

} // namespace

QString withLineBreaks(const QString& text) {
    return QString(text).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// Line breaks must be converted before escaping. In the other order the stored backslash would be
// doubled first, the replacement would match its second half, and JavaScript would drop the
// resulting backslash and line end.
QString quotedBody(const QString& text) {
    return escaped(withLineBreaks(text));
}

// Unlike quotedBody, a backslash followed by "n" stays two characters here, so selectors and ids
// reach the page unaltered.
QString stringLiteral(const QString& text) {
    return QStringLiteral("\"") + escaped(text) + QStringLiteral("\"");
}

QString fillReplyBox(const QString& text, const ClassicParts& parts) {
    return withHelpers(replyBoxFill(text, parts));
}

// The script uses return, so it has to run as a function body. It gives false when the box is
// missing or holds text; otherwise it compares the box after the event, so a page that changes the
// text also gives false.
QString suggestInReplyBox(const QString& text, const ClassicParts& parts) {
    // The page learns the text from the input event, as it does from typing; the box keeps
    // the merchant's keyboard focus where it was.
    return withHelpers(QStringLiteral("var rTxt=") + elementOf(parts.replyBox) +
                       QStringLiteral(";if(!rTxt||rTxt.value!==\"\")return false;rTxt.value=\"") +
                       quotedBody(text) +
                       QStringLiteral("\";rTxt.dispatchEvent(new Event(\"input\"));"
                                      "return rTxt.value===\"") +
                       quotedBody(text) + QStringLiteral("\";"));
}

QString markAndFillReplyBox(const QString& text, const ClassicParts& parts) {
    return withHelpers(QStringLiteral("press(") + elementOf(parts.markButton) +
                       QStringLiteral(");") + replyBoxFill(text, parts));
}

// The agent and reason lookups sit inside the timer callback, so they search the page as it is
// after delayMs, once the panel opened by the first click has had time to show.
QString transfer(qint32 n, qint32 delayMs, const ClassicParts& parts) {
    // Counted from 0, and widened to 64 bits so that 12 * agent cannot overflow. For n = 3, agent
    // is 2 and the indexes are 4 and 24. n must be at least 1, which replySteps checks.
    const qint64 agent = qint64(n) - 1;
    // A conversation marked already is not transferred.
    return withHelpers(QStringLiteral("var isStart=") + countOf(parts.markedButton) +
                       QStringLiteral(";if(isStart==0){try{") + elementOf(parts.transferButton) +
                       QStringLiteral(".click();setTimeout(function(){") +
                       elementOf(parts.transferAgent, 2 * agent) + QStringLiteral(".click();") +
                       elementOf(parts.transferReason, 12 * agent) + QStringLiteral(".click()},") +
                       QString::number(delayMs) +
                       QStringLiteral(")}catch(err){console.log(\"No member list\")}}"));
}

// The three clicks follow one another without delay. Each lookup runs after the click before it,
// so it sees what that click changed at once.
QString bigEmoji(qint32 index, const ClassicParts& parts) {
    return withHelpers(QStringLiteral("press(") + elementOf(parts.emojiButton) +
                       QStringLiteral(");press(") + elementOf(parts.emojiTab, 1) +
                       QStringLiteral(");press(") + elementOf(parts.emojiItem, index) +
                       QStringLiteral(");"));
}

QString confirmPicture(qint32 delayMs, const ClassicParts& parts) {
    return withHelpers(QStringLiteral("setTimeout(function(){press(") +
                       elementOf(parts.pictureConfirm) + QStringLiteral(")},") +
                       QString::number(delayMs) + QStringLiteral(");"));
}

QString pressRecommended(const ClassicParts& parts) {
    return withHelpers(QStringLiteral("press(") + elementOf(parts.recommendButton) +
                       QStringLiteral(");"));
}

QString loginCheck() {
    return QStringLiteral("var logo=document.getElementsByClassName(\"login-header-logo\")[0];"
                          "if(logo==undefined){alert(\"OK\")}else{alert(\"NO\")}");
}

// Stops at the first selector that finds something. The try sits inside the loop, so one refused
// selector does not keep the later ones from being tried. An empty list alerts "OK".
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

// Read once and kept: if the resource cannot be opened, the empty text stays for the rest of the
// run.
const QString& pageHelpers() {
    static const QString helpers = [] {
        QFile file(QStringLiteral(":/scripts/page_common.js"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }();
    return helpers;
}

QString withProfile(const QByteArray& profileJson, const QString& body) {
    // The profile is checked JSON, and JSON is a JavaScript literal.
    return QStringLiteral("var PROFILE = ") + QString::fromUtf8(profileJson) +
           QStringLiteral(";\n") + body;
}

} // namespace kelvarin::scripts

namespace kelvarin {

// The members already hold the built-in selectors here. A role the profile has selectors for gets
// its whole list replaced, not merged; a role without any keeps the default.
ClassicParts::ClassicParts(const PageProfile& profile) {
    for (const auto& [role, part] : scripts::kClassicRoles) {
        const QStringList selectors =
            profile.selectors(QStringLiteral("classic"), QLatin1String(role));
        if (!selectors.isEmpty())
            this->*part = selectors;
    }
}

// Walks the same table as the constructor, so a new part needs a row in kClassicRoles to be both
// read and compared. The order of selectors counts as well.
bool ClassicParts::operator==(const ClassicParts& o) const {
    for (const auto& entry : scripts::kClassicRoles)
        if (this->*entry.second != o.*entry.second)
            return false;
    return true;
}

} // namespace kelvarin
