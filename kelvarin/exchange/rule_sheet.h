#pragma once

#include "rule_store.h"

#include <QStringList>
#include <QVector>

namespace kelvarin::exchange {

// A spreadsheet as rows of cell texts, the first row the header.
using SheetTable = QVector<QStringList>;

// A row read from a file: its number as a spreadsheet program shows it (from 1) and its
// cells. Rows without any text are not kept, so that empty lines cost nothing.
struct SheetRow {
    int line = 0;
    QStringList cells;
};
using SheetRows = QVector<SheetRow>;

// What a file being read may hold at most, whatever it is: reading refuses the whole file
// beyond these, so that time and memory stay bounded.
struct SheetLimits {
    static constexpr int kMaxRows = 1000001; // the header and a million rules
    static constexpr int kMaxColumns = 64;
    static constexpr int kMaxCellCharacters = 32767; // what a spreadsheet cell holds
};

// The columns a merchant sees for a rule, and the conversion between a rule and its cells.
// In a cell a reply's stored line breaks (backslash and "n") are real line breaks.
// The shop column is optional: files written before there were several shops have none and
// their rules answer in every shop, and a library without any shop's rule is written without
// it, exactly as before.
class RuleSheet {
public:
    enum Column {
        MatchType,
        Keywords,
        ReplyText,
        Picture,
        Emoji,
        Action,
        Priority,
        Shop,
        ColumnCount
    };
    static constexpr int kRequiredColumns = Shop;

    static const QStringList& headers();
    static QStringList cellsOf(const Rule& rule, bool withShop = true);
    static SheetTable tableOf(const QVector<Rule>& rules);

    static QString replyForSheet(const QString& storedReply);
    static QString replyForStore(const QString& cellText);
};

} // namespace kelvarin::exchange
