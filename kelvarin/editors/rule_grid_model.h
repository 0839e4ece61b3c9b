#pragma once

#include "rule_store.h"

#include <QAbstractTableModel>
#include <QVector>

namespace kelvarin {

// The rule list's columns over the rule library, in the order the matcher tries the rules:
// fixed titles and widths, with the shortened display texts of the text columns.
class RuleGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        const char* title;
        int width;      // pixels; 0 = present but not shown
        int shownChars; // UTF-16 code units shown; 0 = the whole value
        QVariant (*value)(const Rule&);
    };
    static const QVector<Column>& columns();

    explicit RuleGridModel(QObject* parent = nullptr);

    void setRules(QVector<Rule> rules);
    const Rule& ruleAt(int row) const { return m_rules.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The display text of a value in the given column.
    static QString displayText(const Column& column, const QVariant& value);

private:
    QVector<Rule> m_rules;
};

} // namespace kelvarin
