#pragma once

#include "result.h"
#include "settings.h"

#include <QObject>

namespace kelvarin {

struct SettingKey;

// The one reader and writer of config.ini. Holds the running program's settings, which the
// running parts read through values() (a reference that stays valid: changes are made in
// place) and follow through changed(). Every write keeps whatever else the file holds,
// refuses a value outside the key's range, and changes the settings in force only once the
// file has been saved.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    // Reads the file at configPath; never creates or changes it. Keys the file does not hold
    // come from the file at baseConfigPath when given (an added shop takes the first shop's);
    // writes always go to configPath.
    explicit SettingsStore(const QString& configPath, QObject* parent = nullptr);
    SettingsStore(const QString& configPath, const QString& baseConfigPath,
                  QObject* parent = nullptr);

    const QString& path() const { return m_path; }
    const Settings& values() const { return m_values; }
    // The value in force of a key, as text (what the settings dialog shows).
    QString text(const QString& key) const;

    // Whether text is a value a merchant may choose for key: ok, or the refusal message.
    static Status check(const SettingKey& key, const QString& text);

    // One key, given as text (numbers in decimal, Booleans as 0/1).
    Status set(const QString& key, const QString& text);
    // A switch of the tool bar (paused, awayMode). The switch is in force at once, even
    // when the file cannot be saved: the merchant asked for it. The failure says why it
    // will not be remembered.
    Status setSwitch(const QString& key, bool on);
    // Every key at once (the dialog's save): each value is checked first, nothing is written
    // unless all pass.
    Status replaceAll(const Settings& values);

signals:
    // A key's value in force changed.
    void changed(const QString& key);

private:
    Status write(const Settings& next, const QStringList& keys);
    void adopt(const Settings& next);

    QString m_path;
    Settings m_values;
};

} // namespace kelvarin
