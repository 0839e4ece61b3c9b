#pragma once

#include "settings_store.h"

#include <QHash>
#include <QWidget>

namespace kelvarin {

struct SettingKey;

// The page "常规设置": one control per key of config.ini, showing the values in force when
// the page opens (a key the file lacks shows the default the program uses) and saved through
// the settings store by "保存设置", which puts them in force at once.
class GeneralSettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit GeneralSettingsPage(SettingsStore& settings, QWidget* parent = nullptr);

public slots:
    void save(); // "保存设置"

signals:
    void saved();

private:
    void build();
    void load();
    void refuse(const QString& message);
    QString valueOf(const SettingKey& key) const; // the control's text, trimmed

    SettingsStore& m_settings;
    QHash<const SettingKey*, QWidget*> m_controls; // named after their key
};

} // namespace kelvarin
