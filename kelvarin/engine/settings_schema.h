#pragma once

#include "settings.h"

#include <QString>
#include <QVector>
#include <variant>

namespace kelvarin {

// One key of config.ini: where it lives, what it holds, its defaults and range, the caption
// the settings dialog shows beside it and the message that refuses a value outside the range.
// Every fact about a key is here and nowhere else.
struct SettingKey {
    enum class Type { Text, Integer, Boolean, Choice };
    using Member = std::variant<QString Settings::*, qint32 Settings::*, bool Settings::*>;

    const char* section;
    const char* key;
    Type type;
    Member member;
    const char* programDefault; // what the program uses when the file lacks the key
    const char* dialogDefault;  // the dialog's own default of old (kept for reference)
    qint32 minimum = 0;         // numbers: what a merchant may choose
    qint32 maximum = 0;
    qint32 loadMinimum = 0; // numbers: the lowest value still taken from the file as it is
    // The dialog's caption; %1 and %2 stand for minimum and maximum.
    const char* label = "";
    bool inDialog = true;  // false: set in config.ini only
    bool required = false; // the dialog refuses an empty value ("请填写全部选项！")
    // Says why a number is refused; %1 and %2 stand for minimum and maximum. When empty, a
    // message is made from the label.
    const char* refusal = "";

    QString sectionName() const { return QString::fromLatin1(section); }
    QString keyName() const { return QString::fromLatin1(key); }
    QString programDefaultText() const { return QString::fromUtf8(programDefault); }
    QString dialogDefaultText() const { return QString::fromUtf8(dialogDefault); }
    // The name that tells this key from another section's key of the same name.
    QString qualifiedName() const { return sectionName() + QLatin1Char('/') + keyName(); }
    QString labelText() const;
    QString refusalText() const;
    bool isNumber() const { return type == Type::Integer || type == Type::Choice; }
    // Read from the file: the range the program can work with.
    bool accepts(qint32 value) const { return value >= loadMinimum && value <= maximum; }
    // Chosen by the merchant: the range offered.
    bool allows(qint32 value) const { return value >= minimum && value <= maximum; }
    // value brought into the range the program can work with.
    qint32 bounded(qint32 value) const { return qBound(loadMinimum, value, maximum); }
};

// The message that refuses an empty required value.
QString fillAllRefusal();

// Every key, reply texts first, then the system parameters in the dialog's order, then the
// keys only config.ini sets.
const QVector<SettingKey>& settingsSchema();
// The entry of a key ("key", or "SECTION/key" where two sections share the name); nullptr
// when there is none.
const SettingKey* settingKey(const QString& key);

// The member of settings a key fills, as text (numbers in decimal, Booleans as 0/1).
QString settingText(const Settings& settings, const SettingKey& key);
// Stores text into the member of settings a key fills; false (and nothing changed) when a
// number is no whole number or outside the key's file range.
bool setSettingText(Settings& settings, const SettingKey& key, const QString& text);
// Puts every key's program default into settings.
void applyProgramDefaults(Settings& settings);

} // namespace kelvarin
