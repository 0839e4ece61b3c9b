#pragma once

#include "settings.h"

#include <QDialog>

class QTabWidget;

namespace kelvarin {

class GeneralSettingsPage;
class RuleLibraryPage;
class RuleStore;

// The settings dialog ("系统管理"): the general settings and the rule library.
class SettingsDialog : public QDialog {
    Q_OBJECT
public:
    // settings: the running program's settings, updated by a save.
    // configPath: config.ini, read when the dialog opens and written by "保存设置".
    SettingsDialog(Settings& settings, const QString& configPath, RuleStore& store,
                   QWidget* parent = nullptr);

    GeneralSettingsPage* generalPage() const { return m_general; }
    RuleLibraryPage* rulePage() const { return m_rules; }

signals:
    // The running settings were changed by a save.
    void settingsSaved();

private:
    QTabWidget* m_pages = nullptr;
    GeneralSettingsPage* m_general = nullptr;
    RuleLibraryPage* m_rules = nullptr;
};

} // namespace kelvarin
