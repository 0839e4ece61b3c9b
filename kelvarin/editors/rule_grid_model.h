#pragma once

#include <QAbstractTableModel>
#include <QVector>

namespace kelvarin {

// The rule list's columns over the rule query's current rows: fixed order and titles,
// looked up by field name, with the shortened display texts of the text columns. The
// columns stay when the query is closed (the grid then shows no rows).
class RuleGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        const char* field;
        const char* title;
        int width;      // pixels; 0 = present but not shown
        int shownChars; // UTF-16 code units shown; 0 = the whole value
    };
    static const QVector<Column>& columns();

    explicit RuleGridModel(QAbstractItemModel* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The stored value (not the display text) of a field in a row.
    QVariant storedValue(int row, const char* field) const;

    // The display text of a stored value in the given column.
    static QString displayText(const Column& column, const QVariant& stored);

private:
    void mapColumns();

    QAbstractItemModel* m_source;
    QVector<int> m_sourceColumn; // per grid column, -1 when the query lacks the field
};

} // namespace kelvarin
