#pragma once

#include <QWidget>

class QTableView;

namespace kelvarin {

class RuleGridModel;
class RuleStore;

// The page "规则库管理": the rule list with add, change, delete and delete-all.
class RuleLibraryPage : public QWidget {
    Q_OBJECT
public:
    explicit RuleLibraryPage(RuleStore& store, QWidget* parent = nullptr);

public slots:
    void addRule();
    void changeRule();
    void deleteRule();
    void deleteAllRules();
    void exportRules();
    void importRules();

private:
    void refuse(const QString& text);
    void refresh();
    int currentRow() const;
    void selectRow(int row);
    void applyColumnWidths();

    RuleStore& m_store;
    QTableView* m_ruleTable = nullptr;
    RuleGridModel* m_grid = nullptr;
};

} // namespace kelvarin
