#include "activity_model.h"

#include "plain_text.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

namespace kelvarin {

namespace {

// A line as the table shows it: on one row, however many lines the text has.
QString oneLine(const QString& text) {
    QString line = text;
    line.replace(QLatin1Char('\n'), QStringLiteral(" ⏎ "));
    return line;
}

QString buyerOf(const ActivityEntry& e) {
    if (e.nickname.isEmpty())
        return e.uid;
    return e.uid.isEmpty() ? e.nickname : QStringLiteral("%1（%2）").arg(e.nickname, e.uid);
}

QColor outcomeColour(const QString& outcome) {
    if (outcome == activity::kDelivered)
        return QColor(0x18, 0x80, 0x38);
    if (outcome == activity::kFailed || outcome == activity::kUnconfirmed)
        return QColor(0xd9, 0x30, 0x25);
    return QColor(0x5f, 0x63, 0x68);
}

} // namespace

ActivityModel::ActivityModel(const ActivityRecord& record, QObject* parent)
    : QAbstractTableModel(parent), m_record(record) {}

void ActivityModel::setFilter(const ActivityFilter& filter) {
    beginResetModel();
    m_filter = filter;
    m_rows.clear();
    m_atEnd = false;
    endResetModel();
    if (canFetchMore({}))
        fetchMore({});
}

void ActivityModel::takeNewLines() {
    if (m_rows.isEmpty()) {
        m_atEnd = false;
        fetchMore({});
        return;
    }
    const QVector<ActivityEntry> newer =
        m_record.newerThan(m_filter, m_rows.first().id, kPageSize + 1);
    if (newer.isEmpty())
        return;
    if (newer.size() > kPageSize) {
        setFilter(m_filter); // too much at once: start again from the top
        return;
    }
    beginInsertRows({}, 0, newer.size() - 1);
    m_rows = newer + m_rows;
    endInsertRows();
}

int ActivityModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.size();
}

int ActivityModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ActivityModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ActivityEntry& e = m_rows.at(index.row());
    if (role == Qt::ForegroundRole && index.column() == Outcome)
        return QBrush(outcomeColour(e.outcome));
    if (role == Qt::ToolTipRole &&
        (index.column() == Message || index.column() == Sent || index.column() == Detail))
        return plainToolTip(
            index.column() == Message ? e.message : (index.column() == Sent ? e.sent : e.detail));
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case Time:
        return QDateTime::fromMSecsSinceEpoch(e.atMs).toString(QStringLiteral("MM-dd HH:mm:ss"));
    case Buyer:
        return buyerOf(e);
    case Message:
        return oneLine(e.message);
    case Decision:
        return activity::label(e.decision);
    case RuleColumn:
        return e.ruleId ? QStringLiteral("#%1 %2").arg(e.ruleId).arg(oneLine(e.ruleKeywords))
                        : QString();
    case Sent:
        return oneLine(e.sent);
    case Outcome:
        return e.outcome.isEmpty() ? QString() : activity::label(e.outcome);
    case Detail:
        return oneLine(e.detail);
    }
    return {};
}

QVariant ActivityModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char16_t* const kHeaders[ColumnCount] = {
        u"时间", u"买家", u"买家消息", u"处理", u"规则", u"回复内容", u"结果", u"说明"};
    return section >= 0 && section < ColumnCount ? QString::fromUtf16(kHeaders[section])
                                                 : QVariant();
}

bool ActivityModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_atEnd && m_record.isOpen();
}

void ActivityModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid())
        return;
    const qint64 before = m_rows.isEmpty() ? 0 : m_rows.last().id;
    const QVector<ActivityEntry> older = m_record.page(m_filter, before, kPageSize);
    m_atEnd = older.size() < kPageSize;
    if (older.isEmpty())
        return;
    beginInsertRows({}, m_rows.size(), m_rows.size() + older.size() - 1);
    m_rows += older;
    endInsertRows();
}

} // namespace kelvarin
