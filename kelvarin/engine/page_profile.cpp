#include "page_profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace kelvarin {

namespace {

constexpr qint64 kMaxProfileBytes = 1 << 20;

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

QString checkShape(const QJsonObject& shapes, const QString& shape, const QStringList& roles) {
    const QJsonObject s = shapes.value(shape).toObject();
    if (s.isEmpty())
        return QStringLiteral("缺少页面形态 %1").arg(shape);
    if (!isStringList(s.value("detect"), false))
        return QStringLiteral("%1 缺少 detect").arg(shape);
    const QJsonObject r = s.value("roles").toObject();
    for (const QString& role : roles)
        if (!isStringList(r.value(role), false))
            return QStringLiteral("%1 缺少角色 %2").arg(shape, role);
    for (const QJsonValue& need : s.value("required").toArray())
        if (!isStringList(r.value(need.toString()), false))
            return QStringLiteral("%1 缺少必需角色 %2").arg(shape, need.toString());
    return QString();
}

} // namespace

const QStringList& PageProfile::requiredTodayRoles() {
    static const QStringList roles{
        "conversationRow", "activeRow",   "rowNickname", "rowCountdown", "rowOverTime",
        "waitingGroups",   "messageList", "messageRow",  "buyerRow",     "buyerUid",
        "merchantRow",     "robotRow",    "systemRow",   "goodsCard",    "pictureMessage",
        "messageText",     "replyBox",    "sendButton",  "notices",      "overlays"};
    return roles;
}

const QStringList& PageProfile::requiredClassicRoles() {
    static const QStringList roles{"agentName", "messageList", "replyBox", "waitingRows",
                                   "conversationNickname"};
    return roles;
}

const QStringList& PageProfile::requiredTexts() {
    static const QStringList texts{"takenOverElsewhere", "loginExpired", "loginUrl",
                                   "countdown",          "overMinutes",  "overHours"};
    return texts;
}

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
    for (const auto& [shape, roles] :
         {std::pair{QStringLiteral("today"), requiredTodayRoles()},
          std::pair{QStringLiteral("classic"), requiredClassicRoles()}}) {
        const QString why = checkShape(shapes, shape, roles);
        if (!why.isEmpty())
            return fail(why);
    }
    const QJsonObject texts = root.value("texts").toObject();
    for (const QString& name : requiredTexts())
        if (!isStringList(texts.value(name), true))
            return fail(QStringLiteral("缺少文字 %1").arg(name));
    PageProfile profile;
    profile.m_profile = root;
    return profile;
}

QByteArray PageProfile::toJson() const {
    return QJsonDocument(m_profile).toJson(QJsonDocument::Compact);
}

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
    if (!info.exists())
        return choice;
    QString why;
    QFile file(info.filePath());
    if (!info.isFile() || info.size() > kMaxProfileBytes)
        why = QStringLiteral("不是普通文件或大于 1 MB");
    else if (!file.open(QIODevice::ReadOnly))
        why = file.errorString();
    else {
        const PageProfile local = PageProfile::fromJson(file.read(kMaxProfileBytes), &why);
        if (local.isValid()) {
            choice.profile = local;
            return choice;
        }
    }
    choice.status = status::kPageProfileInvalid + why;
    return choice;
}

} // namespace kelvarin
