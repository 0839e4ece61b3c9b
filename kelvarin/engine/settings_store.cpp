/*
 * Changes settings in a fixed sequence: the new values go into a copy, write puts the named keys
 * into config.ini, and adopt brings the copy into force and emits changed. When a check or the
 * save fails, set and replaceAll return before adopt, so the values in force stay as they were;
 * setSwitch adopts either way.
 */
#include "settings_store.h"

#include "profile_file.h"
#include "settings_schema.h"

namespace kelvarin {

namespace {

// What a merchant types: decimal digits, nothing else.
std::optional<qint32> decimal(const QString& text) {
    bool ok = false;
    // The fixed base 10 reads "010" as ten and refuses "0x10"; a number too large for 32 bits also
    // clears ok.
    const qint32 value = text.toInt(&ok, 10);
    return ok ? std::optional<qint32>(value) : std::nullopt;
}

} // namespace

SettingsStore::SettingsStore(const QString& configPath, QObject* parent)
    : QObject(parent), m_path(configPath), m_values(Settings::load(configPath)) {}

SettingsStore::SettingsStore(const QString& configPath, const QString& baseConfigPath,
                             QObject* parent)
    : QObject(parent), m_path(configPath), m_values(Settings::load(configPath, baseConfigPath)) {}

QString SettingsStore::text(const QString& key) const {
    const SettingKey* k = settingKey(key);
    return k ? settingText(m_values, *k) : QString();
}

Status SettingsStore::check(const SettingKey& key, const QString& text) {
    if (key.required && text.trimmed().isEmpty())
        return Status::failure(fillAllRefusal());
    if (key.type == SettingKey::Type::Boolean) {
        if (!ProfileFile::toInt(text))
            return Status::failure(key.refusalText());
    } else if (key.isNumber()) {
        // allows is narrower than the file range: a merchant typing "2" for edCounter is refused,
        // though config.ini may hold it.
        const std::optional<qint32> number = decimal(text.trimmed());
        if (!number || !key.allows(*number))
            return Status::failure(key.refusalText());
    }
    return {};
}

Status SettingsStore::set(const QString& key, const QString& text) {
    const SettingKey* k = settingKey(key);
    if (!k)
        return Status::failure(QStringLiteral("没有这个设置项：") + key);
    if (Status ok = check(*k, text); !ok)
        return ok;
    Settings next = m_values;
    setSettingText(next, *k, text.left(ProfileFile::kMaxValueLength));
    if (Status saved = write(next, {k->qualifiedName()}); !saved)
        return saved;
    adopt(next);
    return {};
}

Status SettingsStore::setSwitch(const QString& key, bool on) {
    const SettingKey* k = settingKey(key);
    if (!k || k->type != SettingKey::Type::Boolean)
        return Status::failure(QStringLiteral("没有这个开关：") + key);
    Settings next = m_values;
    setSettingText(next, *k, on ? QStringLiteral("1") : QStringLiteral("0"));
    const Status saved = write(next, {k->qualifiedName()});
    // After a failed save memory and file differ, and a later save of another key does not write
    // this one.
    adopt(next);
    return saved;
}

// Dialog keys are written even when unchanged, so after one save here an added shop no longer
// takes them from the first shop's file. Unchanged keys outside the dialog are not copied into its
// file.
Status SettingsStore::replaceAll(const Settings& values) {
    Settings next = m_values;
    QStringList keys;
    for (const SettingKey& key : settingsSchema()) {
        const QString text = settingText(values, key).left(ProfileFile::kMaxValueLength);
        // What the merchant sees in the dialog is written as it is; other keys only when
        // they change.
        if (!key.inDialog && text == settingText(m_values, key))
            continue;
        if (Status ok = check(key, text); !ok)
            return ok;
        setSettingText(next, key, text);
        keys << key.qualifiedName();
    }
    if (Status saved = write(next, keys); !saved)
        return saved;
    adopt(next);
    return {};
}

Status SettingsStore::write(const Settings& next, const QStringList& keys) {
    // Re-read, so that whatever else the file holds is kept.
    ProfileFile file(m_path);
    // A file that cannot be read safely is not overwritten either.
    if (!file.problem().isEmpty())
        return Status::failure(file.problem());
    for (const QString& name : keys) {
        // The names come from qualifiedName(), so the lookup finds a row and can be dereferenced;
        // a bare "enabled" would write the KNOWLEDGE key in place of the AI one.
        const SettingKey& key = *settingKey(name);
        file.writeString(key.sectionName(), key.keyName(), settingText(next, key));
    }
    QString error;
    if (!file.save(&error))
        return Status::failure(error);
    return {};
}

void SettingsStore::adopt(const Settings& next) {
    QStringList changedKeys;
    for (const SettingKey& key : settingsSchema()) {
        if (settingText(next, key) == settingText(m_values, key))
            continue;
        setSettingText(m_values, key, settingText(next, key));
        changedKeys << key.keyName();
    }
    // The signals go out after all members are updated, so a slot reading values() sees the whole
    // new set. They carry bare names: a change of AI/enabled or KNOWLEDGE/enabled arrives as
    // "enabled".
    for (const QString& key : changedKeys)
        emit changed(key);
}

} // namespace kelvarin
