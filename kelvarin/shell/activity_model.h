#pragma once

#include "activity_record.h"

#include <QAbstractTableModel>
#include <QVector>

namespace kelvarin {

// The activity record as a table, newest line first. Lines are read a page at a time as the
// view scrolls, so a record of a million lines opens as fast as one of a hundred; lines
// written later are put on top.
class ActivityModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Time, Buyer, Message, Decision, RuleColumn, Sent, Outcome, Detail, ColumnCount };
    static constexpr int kPageSize = 200;

    explicit ActivityModel(const ActivityRecord& record, QObject* parent = nullptr);

    void setFilter(const ActivityFilter& filter);
    const ActivityFilter& filter() const { return m_filter; }
    // Puts lines written since the last look on top.
    void takeNewLines();

    const ActivityEntry& entryAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

private:
    const ActivityRecord& m_record;
    ActivityFilter m_filter;
    QVector<ActivityEntry> m_rows;
    bool m_atEnd = false;
};

} // namespace kelvarin
