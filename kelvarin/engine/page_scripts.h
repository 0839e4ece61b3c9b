#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin {

class PageProfile;

// Where the older chat page keeps what its reply steps touch: every selector of each role of
// the profile's "classic" shape, tried in order as the probe tries them. Default-constructed,
// the built-in profile's selectors.
struct ClassicParts {
    QStringList replyBox = {QStringLiteral("#replyTextarea")};
    QStringList markButton = {QStringLiteral(".mark-chat")};
    QStringList markedButton = {QStringLiteral(".mark-chat.active")};
    QStringList transferButton = {QStringLiteral(".transfer-chat-wrap")};
    QStringList transferAgent = {QStringLiteral(".item-btn-transfer")};
    QStringList transferReason = {QStringLiteral(".submit-span")};
    QStringList emojiButton = {QStringLiteral(".chat-icon-smile")};
    QStringList emojiTab = {QStringLiteral(".icon-item")};
    QStringList emojiItem = {QStringLiteral(".chicken-item>img")};
    QStringList pictureConfirm = {QStringLiteral(".btn-ok")};
    QStringList recommendButton = {QStringLiteral(".paoding-msg-btn")};

    ClassicParts() = default;
    explicit ClassicParts(const PageProfile& profile);
    bool operator==(const ClassicParts& o) const;
};

// The scripts run in the chat and home pages. Values go in as JavaScript literals:
// texts are escaped for a double-quoted string, numbers are integers.
namespace scripts {

// The body of a double-quoted JavaScript string holding a stored reply text exactly, except
// that the two characters backslash and "n" (how stored replies keep line breaks) become a
// line break.
QString quotedBody(const QString& text);
// A stored reply as it reads on the page: backslash and "n" become a line break.
QString withLineBreaks(const QString& text);
// A double-quoted JavaScript string holding text exactly (an id read from the page).
QString stringLiteral(const QString& text);

// The older page's steps, with the parts the profile in force names. Each script carries the
// page helpers every injected script shares (pageHelpers()), and finds a part through them:
// the first of its selectors that finds it. A part the page does not show is not touched.
// Fills the reply box with text and lets the page take notice.
QString fillReplyBox(const QString& text, const ClassicParts& parts = ClassicParts());
// Fills the empty reply box with text for the merchant to send; a box that holds anything is
// left as it is. Returns whether the text is in the box.
QString suggestInReplyBox(const QString& text, const ClassicParts& parts = ClassicParts());
// Marks the conversation, then fills the reply box.
QString markAndFillReplyBox(const QString& text, const ClassicParts& parts = ClassicParts());
// Opens the transfer panel and, after delayMs, picks agent n (counted from 1).
QString transfer(qint32 n, qint32 delayMs, const ClassicParts& parts = ClassicParts());
// Sends the big emoji at index.
QString bigEmoji(qint32 index, const ClassicParts& parts = ClassicParts());
// Confirms a pasted picture after delayMs.
QString confirmPicture(qint32 delayMs, const ClassicParts& parts = ClassicParts());
// Presses the page's recommended-reply button.
QString pressRecommended(const ClassicParts& parts = ClassicParts());
// The helpers every script injected into the chat page shares (kelvarinPage: find by role
// with fallbacks, visibility, click target), as their source text.
const QString& pageHelpers();
// A script that reads the page profile (the probe, the page watch): body after the profile,
// as PROFILE.
QString withProfile(const QByteArray& profileJson, const QString& body);
// Alerts "NO" when the page shows the logged-in header logo, else "OK".
QString loginCheck();
// The same check with what the page profile says shows once logged in (any of selectors).
QString loginCheck(const QStringList& selectors);

} // namespace scripts
} // namespace kelvarin
