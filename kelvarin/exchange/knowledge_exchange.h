#pragma once

#include "knowledge_entry.h"
#include "result.h"
#include "rule_sheet.h"

#include <QVector>

namespace kelvarin {
class KnowledgeStore;
}

namespace kelvarin::exchange {

// The knowledge base to and from a spreadsheet (.csv, .xlsx), through the same codecs and the
// same bounded reading as the rule library. Columns: 问题 (the phrasings, one a line), 答案,
// 图片, 商品ID (comma-separated; empty for every goods), 阶段, 有效期至 (YYYY-MM-DD or empty).
class KnowledgeExchange {
public:
    enum Column { Questions, Answer, Picture, Goods, Stage, ValidUntil, ColumnCount };

    static const QStringList& headers();
    static QStringList cellsOf(const KnowledgeEntry& entry);
    static SheetTable tableOf(const QVector<KnowledgeEntry>& entries);

    // The entries of rows read from a file, the first row the header (columns found by name,
    // in any order); one row that cannot be stored refuses the whole file, naming the row.
    static Result<QVector<KnowledgeEntry>> entriesOf(const SheetRows& rows);

    // Writes every entry to path whole; the number written.
    static Result<int> exportEntries(const KnowledgeStore& store, const QString& path);
    // Reads and checks the whole file (no store needed: this may run off the GUI thread).
    static Result<QVector<KnowledgeEntry>> readEntries(const QString& path);
    // Reads the file and stores its entries, all or nothing, after removing every entry when
    // replace is set; the number stored.
    static Result<int> importEntries(KnowledgeStore& store, const QString& path, bool replace);
};

} // namespace kelvarin::exchange
