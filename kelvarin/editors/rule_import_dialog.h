#pragma once

#include "rule_import_plan.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

namespace kelvarin {

class RuleStore;

// "导入规则": what an import would do, before anything is written: how many rules are new,
// how many replace a stored rule, which rows are skipped or invalid and why. The merchant
// chooses to add new rules only or to add and replace; "导入" writes it as one change and
// is not offered while a row is invalid.
class RuleImportDialog : public QDialog {
    Q_OBJECT
public:
    RuleImportDialog(exchange::RuleImportPlan plan, RuleStore& store, const QString& fileName,
                     QWidget* parent = nullptr);

    exchange::RuleImportPlan::Mode mode() const;
    void setMode(exchange::RuleImportPlan::Mode mode);
    // "导入" only closes the dialog (accepted): the caller writes the plan elsewhere.
    void setDeferredApply(bool deferred) { m_deferredApply = deferred; }

public slots:
    void importRules();

private:
    void showRows();

    exchange::RuleImportPlan m_plan;
    RuleStore& m_store;
    QRadioButton* m_newOnly = nullptr;
    QRadioButton* m_addAndReplace = nullptr;
    QTableWidget* m_rows = nullptr;
    QPushButton* m_importButton = nullptr;
    bool m_deferredApply = false;
};

} // namespace kelvarin
