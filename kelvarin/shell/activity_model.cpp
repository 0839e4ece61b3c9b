/*
 * Feeds a table view with activity lines merged from the journals of one or more shops, newest on
 * top. m_merged reads and filters the journals, while m_rows caches the lines read so far:
 * fetchMore() appends older pages and takeNewLines() puts fresh lines in front. A change of shops,
 * filter or shown shop resets the model, empties the cache and loads the first page again. data()
 * formats cached entries by column and role.
 */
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

// With both parts known the result is the nickname followed by the uid in brackets; if one is
// empty, the other stands alone.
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
    : QAbstractTableModel(parent) {
    // A single journal is wrapped as one shop without id, name or colour, so both uses share one
    // path. Only its address is kept: the record must stay alive while the model reads from it.
    setShops({{QString(), QString(), QString(), &record}});
}

void ActivityModel::setShops(const ShopJournals& shops) {
    beginResetModel();
    // Saved first, because the filter lives in the reader that is replaced below.
    const ActivityFilter filter = m_merged.filter();
    m_shops = shops;
    m_merged = MergedActivity();
    for (const ShopJournal& shop : m_shops)
        m_merged.addSource(shop.record);
    m_merged.restart(filter);
    m_rows.clear();
    endResetModel();
    // Fetches only after the reset has ended, since fetchMore() announces its own row insertion,
    // which must not be nested in a reset.
    if (canFetchMore({}))
        fetchMore({});
}

void ActivityModel::restart(const ActivityFilter& filter, int onlySource) {
    beginResetModel();
    m_merged.restart(filter, onlySource);
    m_rows.clear();
    endResetModel();
    if (canFetchMore({}))
        fetchMore({});
}

void ActivityModel::setFilter(const ActivityFilter& filter) {
    restart(filter, m_merged.onlySource());
}

void ActivityModel::showShop(const QString& id) {
    // An empty or unknown id leaves this value, which shows all shops. Otherwise the position in
    // m_shops serves as the source number, so setShops() must add the sources in that same order.
    int only = MergedActivity::kAllSources;
    for (int i = 0; i < m_shops.size() && !id.isEmpty(); ++i)
        if (m_shops[i].id == id)
            only = i;
    restart(m_merged.filter(), only);
}

void ActivityModel::takeNewLines() {
    bool tooMany = false;
    const QVector<MergedLine> newer = m_merged.newer(kPageSize, &tooMany);
    if (tooMany) {
        restart(m_merged.filter(), m_merged.onlySource()); // too much at once: from the top
        return;
    }
    if (newer.isEmpty())
        return;
    // Three new lines are announced as rows 0 to 2, and the former row 0 becomes row 3.
    beginInsertRows({}, 0, newer.size() - 1);
    m_rows = newer + m_rows;
    endInsertRows();
}

int ActivityModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows.size();
}

int ActivityModel::columnCount(const QModelIndex& parent) const {
    // The shop column comes last and exists only while several shops are shown, so the numbers of
    // the other columns never shift.
    return parent.isValid() ? 0 : ColumnCount + (showsSeveralShops() ? 1 : 0);
}

QVariant ActivityModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ActivityEntry& e = m_rows.at(index.row()).entry;
    // Handled before the general role rules. An invalid colour falls through to the return below,
    // which yields nothing for the foreground role.
    if (index.column() == ShopColumn) {
        const ShopJournal& shop = shopAt(index.row());
        if (role == Qt::ForegroundRole && QColor::isValidColorName(shop.color))
            return QBrush(QColor::fromString(shop.color));
        return role == Qt::DisplayRole ? shop.name : QVariant();
    }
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
        // Rule id 0 stands for no rule and gives an empty cell; id 7 with keywords "hi" gives "#7
        // hi".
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
    static const char16_t* const kHeaders[ColumnCount + 1] = {
        u"时间", u"买家", u"买家消息", u"处理", u"规则", u"回复内容", u"结果", u"说明", u"店铺"};
    // Checked against columnCount(), not the array's length, so the last title appears only along
    // with its column.
    return section >= 0 && section < columnCount() ? QString::fromUtf16(kHeaders[section])
                                                   : QVariant();
}

bool ActivityModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && !m_merged.atEnd();
}

void ActivityModel::fetchMore(const QModelIndex& parent) {
    if (parent.isValid())
        return;
    const QVector<MergedLine> older = m_merged.older(kPageSize);
    // An empty page must not be announced: the last row would come before the first.
    if (older.isEmpty())
        return;
    beginInsertRows({}, m_rows.size(), m_rows.size() + older.size() - 1);
    m_rows += older;
    endInsertRows();
}

} // namespace kelvarin
