#pragma once

#include "activity_model.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace kelvarin {

// "运行记录": what Kelvarin did for each buyer and why, newest first, with filters by
// outcome and a search. A line no rule answered can become a rule in one click. With several
// shops every shop's lines are shown together, each naming its shop, and one shop can be
// chosen alone.
class ActivityView : public QWidget {
    Q_OBJECT
public:
    explicit ActivityView(const ActivityRecord& record, QWidget* parent = nullptr);

    ActivityModel* model() const { return m_model; }
    QTableView* table() const { return m_table; }
    void showOnly(ActivityFilter::Show show);
    void search(const QString& words);
    // Every shop's record, the first shop first; with one the view is as for a single shop.
    void setShops(const ShopJournals& shops);
    // "全部店铺" (empty id) or one shop; shown while there are several shops.
    QComboBox* shopFilter() const { return m_shop; }
    void showShop(const QString& id);

signals:
    // The signals name the shop of the line (its id; empty with one shop).
    // The merchant wants to see the rule that answered a line.
    void openRuleRequested(qint64 ruleId, const QString& shopId = QString());
    // The merchant wants a rule for words no rule answered.
    void addRuleRequested(const QString& words, const QString& shopId = QString());
    // A new knowledge entry for a buyer message no rule answered.
    void addKnowledgeRequested(const QString& words, const QString& shopId = QString());

private:
    void applyFilter();
    QString selectedShop() const;
    void onActivated(const QModelIndex& index);
    void updateAddButton();
    const ActivityEntry* selectedEntry() const;

    ActivityModel* m_model;
    QComboBox* m_show;
    QComboBox* m_shop;
    QLineEdit* m_search;
    QPushButton* m_addRule;
    QPushButton* m_addKnowledge;
    QTableView* m_table;
};

} // namespace kelvarin
