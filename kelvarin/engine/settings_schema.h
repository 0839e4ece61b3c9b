#pragma once

#include "settings.h"

#include <QString>
#include <QVector>
#include <variant>

namespace kelvarin {

// One key of config.ini: where it lives, what it holds, its defaults and range, and the
// caption the settings dialog shows beside it.
struct SettingKey {
    enum class Type { Text, Integer, Boolean, Choice };
    using Member = std::variant<QString Settings::*, qint32 Settings::*, bool Settings::*>;

    const char* section;
    const char* key;
    Type type;
    Member member;
    const char* programDefault; // when the file lacks the key
    const char* dialogDefault;  // what the dialog shows when the file lacks the key
    qint32 minimum = 0;         // Integer and Choice only; the dialog refuses values outside
    qint32 maximum = 0;
    qint32 loadMinimum = 0; // the range accepted from the file when wider than the dialog's
    const char* label = "";
    bool inDialog = true; // false: set in config.ini only

    QString sectionName() const { return QString::fromLatin1(section); }
    QString keyName() const { return QString::fromLatin1(key); }
    QString programDefaultText() const { return QString::fromUtf8(programDefault); }
    QString dialogDefaultText() const { return QString::fromUtf8(dialogDefault); }
    QString labelText() const { return QString::fromUtf8(label); }
    bool isNumber() const { return type == Type::Integer || type == Type::Choice; }
    bool accepts(qint32 value) const { return value >= loadMinimum && value <= maximum; }
};

// Every key, reply texts first, then the system parameters in the dialog's order, then the
// keys only config.ini sets.
const QVector<SettingKey>& settingsSchema();
// The entry of a key; nullptr when there is none.
const SettingKey* settingKey(const QString& key);

// The member of settings a key fills, as text (numbers in decimal, Booleans as 0/1).
QString settingText(const Settings& settings, const SettingKey& key);
// Stores text into the member of settings a key fills; false (and nothing changed) when a
// number is no whole number or outside the key's file range.
bool setSettingText(Settings& settings, const SettingKey& key, const QString& text);

} // namespace kelvarin
