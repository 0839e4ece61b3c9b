#pragma once

#include "settings.h"

#include <QHash>
#include <QWidget>

namespace kelvarin {

struct SettingKey;

// The page "常规设置": one control per key of config.ini, read from the file when the page
// opens and written by "保存设置". A save updates the running program's settings at once.
class GeneralSettingsPage : public QWidget {
    Q_OBJECT
public:
    GeneralSettingsPage(Settings& settings, const QString& configPath, QWidget* parent = nullptr);

public slots:
    void save(); // "保存设置"

signals:
    void saved();

private:
    void build();
    void load();
    void refuse(const QString& message);
    QString valueOf(const SettingKey& key) const; // the control's text, trimmed

    Settings& m_settings;
    const QString m_configPath;
    bool m_autoStartLoaded = false;
    QHash<const SettingKey*, QWidget*> m_controls; // named after their key
};

} // namespace kelvarin
