#include "settings.h"

#include "profile_file.h"

#include <QDir>
#include <variant>

namespace kelvarin {

namespace {

using Field = std::variant<QString Settings::*, qint32 Settings::*, bool Settings::*>;

struct Key {
    const char* section;
    const char* name;
    Field field;
    const char* defaultValue;
};

// In the order in which start-up reads them. Note delayTime in SYSTEM and
// edNotNow in REPLY.
const Key kKeys[] = {
    {"REPLY", "edDefault", &Settings::edDefault, "你好，亲"},
    {"REPLY", "edImg", &Settings::edImg, "图片信息我这里接收的不是很好，麻烦亲用文字描述一下哦~"},
    {"REPLY", "edUnknown", &Settings::edUnknown, "亲可以用文字描述一下吗？这条信息我没接收到"},
    {"REPLY", "edNotNow", &Settings::edNotNow, "亲，我临时开，稍后我留言给您谢谢支持！"},
    {"SYSTEM", "edCounter", &Settings::edCounter, "4"},
    {"SYSTEM", "delayTime", &Settings::delayTime, "350"},
    {"SYSTEM", "edTimeOut", &Settings::edTimeOut, "150"},
    {"SYSTEM", "cbInput", &Settings::cbInput, "0"},
    {"SYSTEM", "cbUnknown", &Settings::cbUnknown, "0"},
    {"SYSTEM", "cbAutoStart", &Settings::cbAutoStart, "0"},
    {"SYSTEM", "cbSound", &Settings::cbSound, "1"},
    {"SYSTEM", "cbAutoAdd", &Settings::cbAutoAdd, "0"},
    {"SYSTEM", "shiftOn", &Settings::shiftOn, "1"},
    {"SYSTEM", "cbF8Msg", &Settings::cbF8Msg, "0"},
};

Settings read(const ProfileFile& file) {
    Settings s;
    for (const Key& key : kKeys) {
        const QString section = QString::fromLatin1(key.section);
        const QString name = QString::fromLatin1(key.name);
        const QString def = QString::fromUtf8(key.defaultValue);
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(s.*member)>;
                if constexpr (std::is_same_v<T, QString>)
                    s.*member = file.readString(section, name, def);
                else if constexpr (std::is_same_v<T, qint32>)
                    s.*member = file.readInt(section, name, def.toInt());
                else
                    s.*member = file.readBool(section, name, def != "0");
            },
            key.field);
    }
    return s;
}

} // namespace

Settings Settings::defaults() {
    return read(ProfileFile());
}

Settings Settings::load(const QString& path) {
    return read(ProfileFile(path));
}

QString configPathIn(const QString& directory) {
    return QDir(directory).absoluteFilePath("config.ini");
}

} // namespace kelvarin
