/*
 * Presents the rule library as table cells, marks rules that fail validation and narrows the rows
 * by search text and shop. m_rules and m_problems run in parallel, one problem text per rule,
 * while m_shown lists the indexes of the rules that pass the filter. A view's row is a position in
 * m_shown, so it has to be translated before it can index the other two. Setters that change the
 * rows or columns call filter() inside a model reset; new hit counts only announce changed cells.
 */
#include "rule_grid_model.h"

#include "plain_text.h"

#include "emoji_picker.h"
#include "reply.h"
#include "rule_pictures.h"
#include "rule_validator.h"

#include <QColor>
#include <QPixmap>

namespace kelvarin {

const QVector<RuleGridModel::Column>& RuleGridModel::columns() {
    using S = Shows;
    // The order matters: kKeywordColumn is the index 2 in this list, and setHitCounts() takes the
    // last entry for the hits. The hits entry has no value function because a Rule does not hold
    // its count; data() asks hitsOf() instead.
    static const QVector<Column> kColumns{
        {"", 0, 0, [](const Rule& r) { return QVariant(r.id); }},
        {"匹配类型", 62, 10, [](const Rule& r) { return QVariant(r.matchType); }},
        {"关键词（多个用#分割）", 425, 50, [](const Rule& r) { return QVariant(r.keywords); }},
        {"回复内容", 334, 50, [](const Rule& r) { return QVariant(r.replyText); }, S::Reply},
        {"图片名称", 126, 50, [](const Rule& r) { return QVariant(r.pictureFile); }, S::Picture},
        {"动作", 44, 50, [](const Rule& r) { return QVariant(r.action); }},
        {"大表情", 55, 10, [](const Rule& r) { return QVariant(r.emojiIndex); }, S::Emoji},
        {"排序", 35, 0, [](const Rule& r) { return QVariant(r.priority); }},
        {"命中次数", 64, 0, nullptr, S::Hits},
    };
    return kColumns;
}

RuleGridModel::RuleGridModel(QObject* parent) : QAbstractTableModel(parent) {}

namespace {

// Gives an empty text for a valid rule, which the rest of the model takes as "not marked".
QString problemOf(const Rule& rule) {
    const Status valid = validateRule(rule.fields(), rule.keywords, rule.priority);
    return valid ? QString() : QStringLiteral("规则无效：") + valid.error();
}

// What a cell's own tooltip says, with the rule's problem first.
QVariant withProblem(const QString& problem, const QVariant& tip) {
    if (problem.isEmpty())
        return tip;
    // A cell without a tip of its own gives an empty string here, and the problem then stands
    // alone without a trailing line break.
    const QString own = tip.toString();
    return own.isEmpty() ? problem : problem + u'\n' + own;
}

} // namespace

void RuleGridModel::setRules(QVector<Rule> rules) {
    beginResetModel();
    m_rules = std::move(rules);
    m_problems.clear();
    m_problems.reserve(m_rules.size());
    // Validated once per load and kept, so data() can look the problem up for each cell it is
    // asked about.
    for (const Rule& rule : m_rules)
        m_problems.append(problemOf(rule));
    filter();
    endResetModel();
}

void RuleGridModel::setSearchText(const QString& text) {
    // An unchanged text skips the reset, which would cost the view its selection.
    if (text == m_search)
        return;
    beginResetModel();
    m_search = text;
    filter();
    endResetModel();
}

void RuleGridModel::setShops(const ShopChoices& shops) {
    // A full reset, since the shop column may appear or vanish along with the rows.
    beginResetModel();
    m_shops = shops;
    filter();
    endResetModel();
}

void RuleGridModel::setShopFilter(const QString& id) {
    if (id == m_shopFilter)
        return;
    beginResetModel();
    m_shopFilter = id;
    filter();
    endResetModel();
}

// Rebuilds m_shown in ascending order, so the shown rules keep the library's order. It tells the
// view nothing itself and therefore has to run between beginResetModel() and endResetModel().
void RuleGridModel::filter() {
    m_shown.clear();
    m_shown.reserve(m_rules.size());
    // Trimmed only for the comparison: a search of nothing but spaces shows every rule the shop
    // scope admits, while searchText() keeps the spaces.
    const QString wanted = m_search.trimmed();
    const ShopScope scope = shop_choice::scopeOf(m_shops, m_shopFilter);
    for (int i = 0; i < m_rules.size(); ++i) {
        const Rule& r = m_rules.at(i);
        if (!scope.admits(r.shop))
            continue;
        // The reply is searched both as stored and as displayed with its line breaks, so text
        // taken from either form is found.
        if (wanted.isEmpty() || r.keywords.contains(wanted, Qt::CaseInsensitive) ||
            r.replyText.contains(wanted, Qt::CaseInsensitive) ||
            withLineBreaks(r.replyText).contains(wanted, Qt::CaseInsensitive))
            m_shown.append(i);
    }
}

void RuleGridModel::setHitCounts(QHash<qint64, int> hits) {
    m_hits = std::move(hits);
    // The shop column is not part of columns(), so with nine entries this is 8 whether or not a
    // shop column follows.
    const int column = int(columns().size()) - 1;
    // With no rows the last index would be row -1, which is no valid cell.
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column), {Qt::DisplayRole});
}

QVariant RuleGridModel::hitsOf(const Rule& rule) const {
    return m_hits ? QVariant(m_hits->value(rule.id, 0)) : QVariant();
}

int RuleGridModel::replyLinesAt(int row) const {
    // Breaks plus one: a reply with two breaks has three lines, an empty one has one.
    return int(withLineBreaks(ruleAt(row).replyText).count(u'\n')) + 1;
}

bool RuleGridModel::hasPictureAt(int row) const {
    const Rule& r = ruleAt(row);
    // Goes by the rule's fields alone, so a picture whose file cannot be found still counts.
    return !r.emojiIndex.isEmpty() || !r.pictureFile.isEmpty();
}

int RuleGridModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : m_shown.size();
}

int RuleGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns().size()) + (hasShopColumn() ? 1 : 0);
}

QString RuleGridModel::displayText(const Column& column, const QVariant& value) {
    const QString text = value.isNull() ? QString() : value.toString();
    // With a limit of 50, a text of 60 code units shows its first 50. EditRole returns the value
    // uncut.
    return column.shownChars > 0 ? text.left(column.shownChars) : text;
}

QVariant RuleGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_shown.size())
        return {};
    // The shop column sits one past the fixed ones, so it has to be handled before the range check
    // below turns that index away.
    if (hasShopColumn() && index.column() == columns().size())
        return shopData(ruleAt(index.row()), role);
    if (index.column() >= columns().size())
        return {};
    const Column& column = columns().at(index.column());
    const Rule& rule = ruleAt(index.row());
    const QString& problem = m_problems.at(m_shown.at(index.row()));
    const QVariant value = column.value ? column.value(rule) : hitsOf(rule);
    const bool keywordColumn = index.column() == kKeywordColumn;
    switch (role) {
    case ProblemRole:
        return problem;
    case Qt::BackgroundRole:
        return problem.isEmpty() ? QVariant() : QVariant(QColor(0xff, 0xe4, 0xe4));
    case Qt::ForegroundRole:
        return problem.isEmpty() || !keywordColumn ? QVariant() : QVariant(QColor(0xc0, 0, 0));
    case Qt::ToolTipRole:
        return withProblem(problem, toolTip(column, rule));
    case Qt::DisplayRole:
        if (keywordColumn && !problem.isEmpty()) // the keywords, then why the rule is marked
            return displayText(column, value) + QStringLiteral("  【") + problem + u'】';
        switch (column.shows) {
        case Shows::Reply:
            return displayText(column, withLineBreaks(rule.replyText));
        case Shows::Emoji: // the picture says it; an index the panel lacks shows as it is
            return EmojiPicker::offers(rule.emojiIndex) ? QString() : displayText(column, value);
        default:
            return displayText(column, value);
        }
    case Qt::EditRole:
        return value;
    case Qt::DecorationRole:
        if (column.shows == Shows::Picture && !rule.pictureFile.isEmpty()) {
            // A null thumbnail gives no decoration rather than an empty pixmap.
            const QPixmap thumbnail =
                pictureThumbnail(rulePictureFile(m_libraryFolder, rule.pictureFile), kPictureSide);
            return thumbnail.isNull() ? QVariant() : QVariant(thumbnail);
        }
        if (column.shows == Shows::Emoji && !rule.emojiIndex.isEmpty()) {
            const QPixmap sticker = stickerThumbnail(rule.emojiIndex, kPictureSide);
            return sticker.isNull() ? QVariant() : QVariant(sticker);
        }
        return {};
    case Qt::TextAlignmentRole:
        return column.shows == Shows::Hits ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                           : QVariant();
    default:
        return {};
    }
}

QVariant RuleGridModel::shopData(const Rule& rule, int role) const {
    switch (role) {
    case Qt::DisplayRole:
        return shop_choice::nameOf(m_shops, rule.shop);
    case Qt::EditRole:
        return rule.shop;
    case ProblemRole:
    case Qt::ToolTipRole:
        // The rule's position is worked out from its address, so the argument must be a reference
        // into m_rules, as ruleAt() returns. A copy would give a meaningless index.
        return m_problems.at(int(&rule - m_rules.constData()));
    default:
        return {};
    }
}

QVariant RuleGridModel::toolTip(const Column& column, const Rule& rule) const {
    // The cell may be cut to its column's limit, so the tip carries the whole reply.
    if (column.shows == Shows::Reply && !rule.replyText.isEmpty())
        return withLineBreaks(rule.replyText);
    if (column.shows == Shows::Picture && !rule.pictureFile.isEmpty() &&
        rulePictureFile(m_libraryFolder, rule.pictureFile).isEmpty())
        return QStringLiteral("img 文件夹里找不到这张图片");
    if (column.shows == Shows::Emoji && !rule.emojiIndex.isEmpty() &&
        !EmojiPicker::offers(rule.emojiIndex))
        return QStringLiteral("表情面板里没有这个大表情");
    return {};
}

QVariant RuleGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return QString(); // a plain row indicator, no numbers
    // Like in data(), the shop column's index lies just outside columns() and needs its own case
    // before the range check.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && hasShopColumn() &&
        section == columns().size())
        return QStringLiteral("店铺");
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= columns().size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(columns().at(section).title);
}

} // namespace kelvarin
