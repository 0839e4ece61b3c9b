#pragma once

#include "rule_dictionary.h"
#include "rule_store.h"
#include "settings.h"

#include <QDialog>
#include <QVector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QTabWidget;
class QTableView;
class QToolButton;

namespace kelvarin {

class RuleGridModel;

// The settings dialog ("系统管理"): the page "常规设置" edits config.ini, the page
// "规则库管理" lists the rule query's rows and adds, changes and deletes rules.
class Tsetting : public QDialog {
    Q_OBJECT
public:
    // settings: the main program's settings record; its four reply texts follow a save.
    // configPath: config.ini, read when the dialog opens and written by "保存设置".
    // data, dictionary: the rule store and the running rule dictionary, kept in step.
    Tsetting(Settings& settings, const QString& configPath, TDataModule1& data,
             RuleDictionary& dictionary, QWidget* parent = nullptr);

public slots:
    void Button2Click(); // "保存设置"
    void tbAddClick();
    void tbChangeClick();
    void tbDelClick();
    void tbDelAllClick();
    void DBGrid1DblClick();

private:
    QWidget* buildSettingsPage();
    QWidget* buildRulesPage();
    void FormCreate();
    void refuse(const QString& text);
    void openEditor();
    int currentRow() const;
    void keepCurrentRow();
    void applyColumnWidths();
    // Opens the statement the grid showed again, after a delete, with the row near `row`.
    void reopen(int row);

    Settings& m_settings;
    const QString m_configPath;
    TDataModule1& m_data;
    RuleDictionary& m_dictionary;
    bool m_autoStartLoaded = false;

    QTabWidget* PageControl1 = nullptr;
    QVector<QWidget*> m_fieldControls; // one per settings field, in table order
    QTableView* DBGrid1 = nullptr;
    RuleGridModel* m_grid = nullptr;
};

} // namespace kelvarin
