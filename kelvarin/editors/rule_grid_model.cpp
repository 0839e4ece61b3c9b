#include "rule_grid_model.h"

namespace kelvarin {

const QVector<RuleGridModel::Column>& RuleGridModel::columns() {
    static const QVector<Column> kColumns{
        {"", 0, 0, [](const Rule& r) { return QVariant(r.id); }},
        {"匹配类型", 62, 10, [](const Rule& r) { return QVariant(r.matchType); }},
        {"关键词（多个用#分割）", 489, 50, [](const Rule& r) { return QVariant(r.keywords); }},
        {"回复内容", 334, 50, [](const Rule& r) { return QVariant(r.replyText); }},
        {"图片名称", 126, 50, [](const Rule& r) { return QVariant(r.pictureFile); }},
        {"动作", 44, 50, [](const Rule& r) { return QVariant(r.action); }},
        {"大表情", 55, 10, [](const Rule& r) { return QVariant(r.emojiIndex); }},
        {"排序", 35, 0, [](const Rule& r) { return QVariant(r.priority); }},
    };
    return kColumns;
}

RuleGridModel::RuleGridModel(QObject* parent) : QAbstractTableModel(parent) {}

void RuleGridModel::setRules(QVector<Rule> rules) {
    beginResetModel();
    m_rules = std::move(rules);
    endResetModel();
}

int RuleGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rules.size();
}

int RuleGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns().size();
}

QString RuleGridModel::displayText(const Column& column, const QVariant& value) {
    const QString text = value.isNull() ? QString() : value.toString();
    return column.shownChars > 0 ? text.left(column.shownChars) : text;
}

QVariant RuleGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rules.size() || index.column() >= columns().size())
        return {};
    const Column& column = columns().at(index.column());
    const QVariant value = column.value(m_rules.at(index.row()));
    switch (role) {
    case Qt::DisplayRole:
        return displayText(column, value);
    case Qt::EditRole:
        return value;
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
