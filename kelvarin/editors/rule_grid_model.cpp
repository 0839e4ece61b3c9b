#include "rule_grid_model.h"

#include <QSqlQueryModel>
#include <QSqlRecord>

namespace kelvarin {

const QVector<RuleGridModel::Column>& RuleGridModel::columns() {
    static const QVector<Column> kColumns{
        {"id", "", 0, 0},
        {"sType", "匹配类型", 62, 10},
        {"sKey", "关键词（多个用#分割）", 489, 50},
        {"sReply", "回复内容", 334, 50},
        {"sReplyImg", "图片名称", 126, 50},
        {"sAction", "动作", 44, 50},
        {"bigEmm", "大表情", 55, 10},
        {"sort", "排序", 35, 0},
    };
    return kColumns;
}

RuleGridModel::RuleGridModel(QAbstractItemModel* source, QObject* parent)
    : QAbstractTableModel(parent), m_source(source) {
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
            &RuleGridModel::beginResetModel);
    connect(source, &QAbstractItemModel::modelReset, this, [this] {
        mapColumns();
        endResetModel();
    });
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsInserted, this, &RuleGridModel::endInsertRows);
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(source, &QAbstractItemModel::rowsRemoved, this, &RuleGridModel::endRemoveRows);
    connect(source, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& from, const QModelIndex& to) {
                emit dataChanged(index(from.row(), 0), index(to.row(), columnCount() - 1));
            });
    mapColumns();
}

void RuleGridModel::mapColumns() {
    const auto* sql = qobject_cast<const QSqlQueryModel*>(m_source);
    const QSqlRecord record = sql ? sql->record() : QSqlRecord();
    m_sourceColumn.clear();
    for (const Column& column : columns())
        m_sourceColumn.append(record.indexOf(QLatin1String(column.field)));
}

int RuleGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_source->rowCount();
}

int RuleGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns().size();
}

QVariant RuleGridModel::storedValue(int row, const char* field) const {
    const auto* sql = qobject_cast<const QSqlQueryModel*>(m_source);
    return sql ? sql->record(row).value(QLatin1String(field)) : QVariant();
}

QString RuleGridModel::displayText(const Column& column, const QVariant& stored) {
    const QString text = stored.isNull() ? QString() : stored.toString();
    return column.shownChars > 0 ? text.left(column.shownChars) : text;
}

QVariant RuleGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= m_sourceColumn.size())
        return {};
    const int sourceColumn = m_sourceColumn.at(index.column());
    if (sourceColumn < 0)
        return {};
    const QVariant stored = m_source->index(index.row(), sourceColumn).data(Qt::DisplayRole);
    switch (role) {
    case Qt::DisplayRole:
        return displayText(columns().at(index.column()), stored);
    case Qt::EditRole:
        return stored;
    default:
        return {};
    }
}

QVariant RuleGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString(); // a plain row indicator, no numbers
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(columns().at(section).title);
}

} // namespace kelvarin
