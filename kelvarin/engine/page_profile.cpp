/*
 * Reads page profiles from JSON and refuses one with a missing role, text or attribute, or with a
 * selector, pattern or path that fails its check. fromJson() runs the check functions in turn,
 * each returning an empty string or the first reason found, and stores the JSON only after the
 * last has passed. The accessors then read straight from that stored object and give empty results
 * for unknown names. choosePageProfile() starts from the built-in profile and replaces it only
 * when the local file passes the same checks.
 */
#include "page_profile.h"

#include "page_profile_check.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

namespace kelvarin {

namespace {

// 1,048,576 bytes; bounds both the size test and the read in choosePageProfile().
constexpr qint64 kMaxProfileBytes = 1 << 20;

// True for a non-empty array of non-empty strings, so one empty entry spoils the whole list. With
// allowSingle a bare non-empty string passes too, which is how texts may be written; selector
// lists must be arrays.
bool isStringList(const QJsonValue& value, bool allowSingle) {
    if (allowSingle && value.isString())
        return !value.toString().isEmpty();
    if (!value.isArray() || value.toArray().isEmpty())
        return false;
    for (const QJsonValue& item : value.toArray())
        if (!item.isString() || item.toString().isEmpty())
            return false;
    return true;
}

// Checks one shape and returns the first reason against it, or an empty string. Presence comes
// before syntax, so a missing role is reported ahead of a bad selector elsewhere in the shape.
QString checkShape(const QJsonObject& shapes, const QString& shape, const QStringList& roles) {
    const QJsonObject s = shapes.value(shape).toObject();
    // A value that is absent or not an object turns into an empty object, so this one test covers
    // both.
    if (s.isEmpty())
        return QStringLiteral("缺少页面形态 %1").arg(shape);
    if (!isStringList(s.value("detect"), false))
        return QStringLiteral("%1 缺少 detect").arg(shape);
    const QJsonObject r = s.value("roles").toObject();
    for (const QString& role : roles)
        if (!isStringList(r.value(role), false))
            return QStringLiteral("%1 缺少角色 %2").arg(shape, role);
    // What makes a page this shape, and what an open conversation of it must show.
    for (const char* list : {"required", "requiredOpen"}) {
        if (!isStringList(s.value(QLatin1String(list)), false))
            return QStringLiteral("%1 缺少 %2").arg(shape, QLatin1String(list));
        // The names in these two lists must be roles of this same shape with selectors of their
        // own: "required": ["x"] fails when roles has no "x", even if every role in the program's
        // list is there.
        for (const QJsonValue& need : s.value(QLatin1String(list)).toArray())
            if (!isStringList(r.value(need.toString()), false))
                return QStringLiteral("%1 缺少必需角色 %2").arg(shape, need.toString());
    }
    // Every selector is tried before the page sees it: one the browser throws on would make
    // every reading of the page fail, and the page would look empty.
    auto checkList = [&](const QString& role, const QJsonValue& list) -> QString {
        for (const QJsonValue& item : list.toArray()) {
            const Status valid = profilecheck::selector(item.toString());
            if (!valid)
                return QStringLiteral("%1 的 %2 选择器 “%3” 无效：%4")
                    .arg(shape, role, item.toString(), valid.error());
        }
        return QString();
    };
    QString why = checkList(QStringLiteral("detect"), s.value("detect"));
    // Goes through all roles the profile gives, not just the required ones, so optional and
    // unknown roles must be valid selector lists as well. The loop condition stops at the first
    // bad selector and keeps its reason.
    for (auto it = r.begin(); why.isEmpty() && it != r.end(); ++it) {
        if (!isStringList(it.value(), false))
            return QStringLiteral("%1 的角色 %2 不是选择器列表").arg(shape, it.key());
        why = checkList(it.key(), it.value());
    }
    return why;
}

// Where today's page keeps a buyer's uid and a message's id: an attribute, and the pattern
// whose first group cuts the value out of it (the whole attribute without one).
QString checkAttributes(const QJsonObject& today) {
    const QJsonObject attributes = today.value("attributes").toObject();
    for (const QString& name : PageProfile::requiredAttributes()) {
        const QJsonObject spec = attributes.value(name).toObject();
        if (spec.value("name").toString().isEmpty())
            return QStringLiteral("today 缺少属性 %1").arg(name);
        // The pattern may be left out, but one that is present is checked: an empty or non-string
        // value becomes an empty pattern, which has no group and is refused.
        if (spec.contains("pattern")) {
            const Status valid = profilecheck::pattern(spec.value("pattern").toString());
            if (!valid)
                return QStringLiteral("属性 %1 的表达式 “%2” 不可用：%3")
                    .arg(name, spec.value("pattern").toString(), valid.error());
        }
    }
    // A missing kind reads as an empty string, which is not among the allowed ones, so the field
    // is in effect required.
    const QString kind = today.value("replyBoxKind").toString();
    if (!PageProfile::replyBoxKinds().contains(kind))
        return QStringLiteral("today 的 replyBoxKind “%1” 无效（可用：%2）")
            .arg(kind, PageProfile::replyBoxKinds().join(QStringLiteral("、")));
    return QString();
}

// The back office's pages, as paths on the configured site (never another site), and what
// shows on the home page once the merchant is logged in.
QString checkSite(const QJsonObject& site) {
    // One leading slash, no second one, and no white space or backslash after it. "/home" passes;
    // "//other/x" does not, since a browser would take "other" as a host. Steps upward ("/a/../b",
    // "/a/..") get past this expression and are caught by the two tests in the loop.
    static const QRegularExpression path(QStringLiteral("^/(?!/)[^\\s\\\\]*$"));
    for (const char* name : {"homePath", "workbenchPath"}) {
        const QString value = site.value(QLatin1String(name)).toString();
        if (!path.match(value).hasMatch() || value.contains(QLatin1String("/../")) ||
            value.endsWith(QLatin1String("/..")))
            return QStringLiteral("site 的 %1 “%2” 不是本站路径").arg(QLatin1String(name), value);
    }
    if (!isStringList(site.value("loggedIn"), false))
        return QStringLiteral("site 缺少 loggedIn");
    for (const QJsonValue& item : site.value("loggedIn").toArray()) {
        const Status valid = profilecheck::selector(item.toString());
        if (!valid)
            return QStringLiteral("site 的 loggedIn 选择器 “%1” 无效：%2")
                .arg(item.toString(), valid.error());
    }
    return QString();
}

QString checkPatterns(const QJsonObject& texts) {
    for (const QString& name : PageProfile::patternTexts()) {
        // A text may be one string or a list. toArray() is empty for a string, so the value is
        // wrapped in a list of one and both forms run through the same loop.
        for (const QJsonValue& item : texts.value(name).toArray().isEmpty()
                                          ? QJsonArray{texts.value(name)}
                                          : texts.value(name).toArray()) {
            // An absent text arrives here as a single undefined item and is passed over. Whether
            // it had to be there is for requiredTexts() to say; "waitingTitle", for one, is
            // checked only when given.
            if (item.isUndefined())
                continue;
            const Status valid = profilecheck::pattern(item.toString());
            if (!valid)
                return QStringLiteral("文字 %1 的表达式 “%2” 不可用：%3")
                    .arg(name, item.toString(), valid.error());
        }
    }
    return QString();
}

} // namespace

const QStringList& PageProfile::optionalTodayRoles() {
    // The marketplace shop the workbench is logged in to, and the goods card's id and name:
    // profiles written before they were read do not name them.
    static const QStringList roles{"shopName", "goodsCardId", "goodsCardName"};
    return roles;
}

// Exactly the roles the page scripts read: a profile that lacks one would leave a script
// with nothing to find.
const QStringList& PageProfile::requiredTodayRoles() {
    static const QStringList roles{
        "conversationList", "conversationRow", "activeRow",       "rowNickname",    "rowPreview",
        "rowCountdown",     "rowOverTime",     "waitingGroups",   "againGroup",     "waitingBadge",
        "messageList",      "messageRow",      "buyerRow",        "buyerUid",       "merchantRow",
        "robotRow",         "goodsCard",       "orderConfirm",    "pictureMessage", "messageText",
        "replyBox",         "sendButton",      "recommendButton", "pictureConfirm", "imageUpload",
        "popupClose",       "emojiButton",     "emojiTab",        "emojiItem",      "markButton",
        "transferButton",   "transferAgent",   "transferReason",  "notices",        "overlays",
        "sendingState"};
    return roles;
}

// Adding a name here, or to the other required lists, turns away each page-profile.json that lacks
// it, and choosePageProfile() then stays with the built-in profile. A role that older files may
// lack belongs in a list that is not enforced, as optionalTodayRoles() is for today's shape.
const QStringList& PageProfile::requiredClassicRoles() {
    static const QStringList roles{"agentName",           "waitingLists",
                                   "waitingRows",         "argueBadge",
                                   "countdown",           "overTime",
                                   "connectFail",         "alertBox",
                                   "alertBody",           "messageBoxTitle",
                                   "messageBoxWrapper",   "advertClose",
                                   "messageList",         "messageRow",
                                   "messageText",         "replyBox",
                                   "recommendButton",     "conversationNickname",
                                   "conversationPreview", "systemNotice",
                                   "orderConfirmButtons", "markButton",
                                   "markedButton",        "transferButton",
                                   "transferAgent",       "transferReason",
                                   "emojiButton",         "emojiTab",
                                   "emojiItem",           "pictureConfirm"};
    return roles;
}

// Must be present as a string or a list of strings. Those that are also in patternTexts() have to
// compile and hold a group besides.
const QStringList& PageProfile::requiredTexts() {
    static const QStringList texts{"takenOverElsewhere", "loginExpired", "loginUrl",
                                   "countdown",          "overMinutes",  "overHours"};
    return texts;
}

const QStringList& PageProfile::patternTexts() {
    static const QStringList names{"countdown", "overMinutes", "overHours", "waitingTitle"};
    return names;
}

const QStringList& PageProfile::requiredAttributes() {
    static const QStringList names{"rowUid", "openUid", "messageId"};
    return names;
}

const QStringList& PageProfile::replyBoxKinds() {
    static const QStringList kinds{"textarea", "input", "contenteditable"};
    return kinds;
}

// Nothing is kept until every check has passed, so a caller gets a whole profile or an empty one.
// errorText may be null, and is written only on failure: after a success it still holds what it
// held before.
PageProfile PageProfile::fromJson(const QByteArray& json, QString* errorText) {
    auto fail = [&](const QString& why) {
        if (errorText)
            *errorText = why;
        return PageProfile();
    };
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (doc.isNull() || !doc.isObject())
        return fail(QStringLiteral("无法解析：%1").arg(parseError.errorString()));
    const QJsonObject root = doc.object();
    const QJsonObject shapes = root.value("shapes").toObject();
    // Both shapes must be complete, whichever the page turns out to have. "today" is checked
    // first, so its faults are reported before those of "classic".
    for (const auto& [shape, roles] :
         {std::pair{QStringLiteral("today"), requiredTodayRoles()},
          std::pair{QStringLiteral("classic"), requiredClassicRoles()}}) {
        const QString why = checkShape(shapes, shape, roles);
        if (!why.isEmpty())
            return fail(why);
    }
    const QString badSite = checkSite(root.value("site").toObject());
    if (!badSite.isEmpty())
        return fail(badSite);
    const QString badAttribute = checkAttributes(shapes.value("today").toObject());
    if (!badAttribute.isEmpty())
        return fail(badAttribute);
    const QJsonObject texts = root.value("texts").toObject();
    for (const QString& name : requiredTexts())
        if (!isStringList(texts.value(name), true))
            return fail(QStringLiteral("缺少文字 %1").arg(name));
    const QString badPattern = checkPatterns(texts);
    if (!badPattern.isEmpty())
        return fail(badPattern);
    PageProfile profile;
    // The whole root is stored, with keys no check looked at, and toJson() hands those on to the
    // page scripts too.
    profile.m_profile = root;
    return profile;
}

QByteArray PageProfile::toJson() const {
    return QJsonDocument(m_profile).toJson(QJsonDocument::Compact);
}

// Each missing step, be it the shape, the roles or the role itself, becomes an empty object or
// array, so an unknown name gives an empty list. The order of the file is kept because earlier
// selectors win over later ones.
QStringList PageProfile::selectors(const QString& shape, const QString& role) const {
    QStringList list;
    const QJsonValue v = m_profile.value("shapes")
                             .toObject()
                             .value(shape)
                             .toObject()
                             .value("roles")
                             .toObject()
                             .value(role);
    for (const QJsonValue& item : v.toArray())
        list << item.toString();
    return list;
}

QString PageProfile::sitePath(const QString& name) const {
    return m_profile.value("site").toObject().value(name).toString();
}

QStringList PageProfile::loggedInSelectors() const {
    QStringList list;
    for (const QJsonValue& item : m_profile.value("site").toObject().value("loggedIn").toArray())
        list << item.toString();
    return list;
}

// Undoes the freedom of one string or a list: "loginUrl": "a" gives a list with "a" alone, so
// callers can loop in either case.
QStringList PageProfile::texts(const QString& name) const {
    const QJsonValue v = m_profile.value("texts").toObject().value(name);
    if (v.isString())
        return {v.toString()};
    QStringList list;
    for (const QJsonValue& item : v.toArray())
        list << item.toString();
    return list;
}

ProfileChoice choosePageProfile(const QByteArray& builtIn, const QString& directory) {
    ProfileChoice choice;
    QString error;
    choice.profile = PageProfile::fromJson(builtIn, &error);
    const QFileInfo info(QDir(directory).filePath(QStringLiteral("page-profile.json")));
    // No local file is the ordinary case: the built-in profile stays and status is left empty.
    if (!info.exists())
        return choice;
    QString why;
    QFile file(info.filePath());
    // A folder of that name exists too, hence the isFile() test. The size is looked at before
    // anything is opened or read.
    if (!info.isFile() || info.size() > kMaxProfileBytes)
        why = QStringLiteral("不是普通文件或大于 1 MB");
    else if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else {
        // The read is bounded again, so a file that grew since the size test cannot bring in more
        // than the limit. On failure fromJson() puts its reason into why.
        const PageProfile local = PageProfile::fromJson(file.read(kMaxProfileBytes), &why);
        if (local.isValid()) {
            choice.profile = local;
            return choice;
        }
    }
    // Reached from each of the three failures, by which time why holds the reason. choice.profile
    // is still the built-in one, since a local profile is assigned only when valid.
    choice.status = status::kPageProfileInvalid + why;
    return choice;
}

} // namespace kelvarin
