/*
 * Turns stored rules into spreadsheet rows and converts reply line breaks in both directions.
 * tableOf decides once whether the shop column is needed, takes the header from headers() and
 * hands the same choice to cellsOf for each rule, so header and rows have equal width. Replies
 * leave through replyForSheet; replyForStore is the way back.
 */
#include "rule_sheet.h"

#include <algorithm>

namespace kelvarin::exchange {

namespace {
const QString kStoredLineBreak = QStringLiteral("\\n");
} // namespace

const QStringList& RuleSheet::headers() {
    // The order must follow the Column enum, as cells are placed by its indexes.
    static const QStringList names = {QStringLiteral("匹配方式"), QStringLiteral("关键词"),
                                      QStringLiteral("回复内容"), QStringLiteral("图片"),
                                      QStringLiteral("大表情"),   QStringLiteral("动作"),
                                      QStringLiteral("优先级"),   QStringLiteral("店铺")};
    return names;
}

QStringList RuleSheet::cellsOf(const Rule& rule, bool withShop) {
    QStringList cells(withShop ? ColumnCount : kRequiredColumns);
    cells[MatchType] = rule.matchType;
    cells[Keywords] = rule.keywords;
    cells[ReplyText] = replyForSheet(rule.replyText);
    cells[Picture] = rule.pictureFile;
    cells[Emoji] = rule.emojiIndex;
    cells[Action] = rule.action;
    cells[Priority] = QString::number(rule.priority);
    if (withShop)
        cells[Shop] = rule.shop;
    return cells;
}

SheetTable RuleSheet::tableOf(const QVector<Rule>& rules) {
    SheetTable table;
    table.reserve(rules.size() + 1);
    // A single rule with a shop widens the whole table to eight columns; a shop name of blanks
    // alone does not count.
    const bool withShop = std::any_of(rules.begin(), rules.end(),
                                      [](const Rule& r) { return !r.shop.trimmed().isEmpty(); });
    table.append(withShop ? headers() : headers().mid(0, kRequiredColumns));
    for (const Rule& rule : rules)
        table.append(cellsOf(rule, withShop));
    return table;
}

// The editor never stores a raw line break, so the two forms map one to one.
QString RuleSheet::replyForSheet(const QString& storedReply) {
    QString text = storedReply;
    return text.replace(kStoredLineBreak, QStringLiteral("\n"));
}

// A line break in a cell may come as CR LF, LF or CR, whatever wrote the file.
QString RuleSheet::replyForStore(const QString& cellText) {
    QString text = cellText;
    // The pair goes first: otherwise the CR and LF of "a\r\nb" would each become a stored break.
    text.replace(QStringLiteral("\r\n"), kStoredLineBreak);
    text.replace(u'\n', kStoredLineBreak);
    text.replace(u'\r', kStoredLineBreak);
    return text;
}

} // namespace kelvarin::exchange
