#pragma once

#include "rule_tester_panel.h"

#include <QHash>
#include <QWidget>
#include <memory>

class QAction;
class QComboBox;
class QLineEdit;
class QTableView;

namespace kelvarin {

class RuleGridModel;
class RuleMatcher;
class RuleStore;

// The page "规则库管理": the rule list with add, change, delete and delete-all, a search
// box, and the rule tester over the saved library.
class RuleLibraryPage : public QWidget {
    Q_OBJECT
public:
    explicit RuleLibraryPage(RuleStore& store, QWidget* parent = nullptr);
    ~RuleLibraryPage() override;

    // The settings the tester (here and in the editors opened from here) decides with.
    void setTesterSettings(const TesterSettings& settings);
    // How often each rule answered (rule id -> hits); the column stays empty until set.
    void setHitCounts(QHash<qint64, int> hits);

    RuleGridModel* grid() const { return m_grid; }
    RuleTesterPanel* tester() const { return m_tester; }
    // Shows only the rules that answer in one shop; shown while there are several shops.
    QComboBox* shopFilter() const { return m_shopFilter; }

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
    void applyRowHeights();
    void openEditor(std::optional<Rule> rule);

    RuleStore& m_store;
    TesterSettings m_testerSettings;
    std::unique_ptr<RuleMatcher> m_matcher; // the saved library, as the dispatcher's
    QLineEdit* m_search = nullptr;
    QComboBox* m_shopFilter = nullptr;
    QAction* m_shopFilterAction = nullptr; // the filter's place in the tool bar
    QTableView* m_ruleTable = nullptr;
    RuleGridModel* m_grid = nullptr;
    RuleTesterPanel* m_tester = nullptr;
};

} // namespace kelvarin
