#pragma once

#include "rule_store.h"

#include <QStringList>
#include <QVector>

namespace kelvarin::exchange {

// A spreadsheet as rows of cell texts, the first row the header.
using SheetTable = QVector<QStringList>;

// The columns a merchant sees for a rule, and the conversion between a rule and its cells.
// In a cell a reply's stored line breaks (backslash and "n") are real line breaks.
class RuleSheet {
public:
    enum Column { MatchType, Keywords, ReplyText, Picture, Emoji, Action, Priority, ColumnCount };

    static const QStringList& headers();
    static QStringList cellsOf(const Rule& rule);
    static SheetTable tableOf(const QVector<Rule>& rules);

    static QString replyForSheet(const QString& storedReply);
    static QString replyForStore(const QString& cellText);
};

} // namespace kelvarin::exchange
