#pragma once

#include "merged_activity.h"
#include "shop_journal.h"

#include <QAbstractTableModel>
#include <QVector>

namespace kelvarin {

// The activity record as a table, newest line first. Lines are read a page at a time as the
// view scrolls, so a record of a million lines opens as fast as one of a hundred; lines
// written later are put on top. With several shops their records read as one, merged by
// time, with a column naming each line's shop; one shop may be shown alone.
class ActivityModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // ShopColumn is there only while the model shows several shops.
    enum Column {
        Time,
        Buyer,
        Message,
        Decision,
        RuleColumn,
        Sent,
        Outcome,
        Detail,
        ColumnCount,
        ShopColumn = ColumnCount
    };
    static constexpr int kPageSize = 200;

    explicit ActivityModel(const ActivityRecord& record, QObject* parent = nullptr);

    // The records of every shop, the first shop first (one: the shop column goes).
    void setShops(const ShopJournals& shops);
    const ShopJournals& shops() const { return m_shops; }
    bool showsSeveralShops() const { return m_shops.size() > 1; }

    void setFilter(const ActivityFilter& filter);
    const ActivityFilter& filter() const { return m_merged.filter(); }
    // Only the lines of the shop with this id; empty: every shop's.
    void showShop(const QString& id);
    // Puts lines written since the last look on top.
    void takeNewLines();

    const ActivityEntry& entryAt(int row) const { return m_rows.at(row).entry; }
    // The shop a line belongs to.
    const ShopJournal& shopAt(int row) const { return m_shops.at(m_rows.at(row).source); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    // Reads again from the newest line.
    void restart(const ActivityFilter& filter, int onlySource);

    ShopJournals m_shops;
    MergedActivity m_merged;
    QVector<MergedLine> m_rows;
};

} // namespace kelvarin
