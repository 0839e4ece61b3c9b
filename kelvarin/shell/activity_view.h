#pragma once

#include "activity_model.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace kelvarin {

// "运行记录": what Kelvarin did for each buyer and why, newest first, with filters by
// outcome and a search. A line no rule answered can become a rule in one click.
class ActivityView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityView(const ActivityRecord& record, QWidget* parent = nullptr);

    ActivityModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    void showOnly(ActivityFilter::Show show);
    void search(const QString& words);

signals:
    // The merchant wants to see the rule that answered a line.
    void openRuleRequested(qint64 ruleId);
    // The merchant wants a rule for words no rule answered.
    void addRuleRequested(const QString& words);
    // A new knowledge entry for a buyer message no rule answered.
    void addKnowledgeRequested(const QString& words);

private:
    void applyFilter();
    void onActivated(const QModelIndex& index);
    void updateAddButton();
    const ActivityEntry* selectedEntry() const;

    ActivityModel* m_model;
    QComboBox* m_show;
    QLineEdit* m_search;
    QPushButton* m_addRule;
    QPushButton* m_addKnowledge;
    QTableView* m_table;
};

} // namespace kelvarin
