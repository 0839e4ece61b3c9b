/*
 * Moves knowledge entries between the store and .csv or .xlsx sheets. Export reads the entries,
 * lays them out as a header row plus one row each, and writes them in the format the file's ending
 * names. Import runs the other way: the sheet is read, its columns are found by header, each row
 * is turned into an entry and checked, and only a fully accepted list reaches the store. Errors
 * are passed up as messages, with the row named where one is at fault.
 */
#include "knowledge_exchange.h"

#include "csv_codec.h"
#include "knowledge_store.h"
#include "rule_exchange.h"
#include "whole_file.h"
#include "xlsx_writer.h"

namespace kelvarin::exchange {

namespace {

const QString kDateFormat = QStringLiteral("yyyy-MM-dd");

// Only tells the two formats apart; exportEntries has already refused other endings, so false
// means CSV there.
bool isXlsx(const QString& path) {
    return path.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive);
}

// Empty for column -1, a header the file lacks, and for rows shorter than the header, so callers
// need no checks of their own.
QString cell(const QStringList& cells, int column) {
    return column >= 0 && column < cells.size() ? cells.at(column) : QString();
}

// Each character of separators acts as a line break. Parts are trimmed and blank ones dropped, so
// "12, 34,,56" split at commas gives 12, 34 and 56.
QStringList listOf(const QString& text, const QString& separators) {
    QString plain = text;
    for (const QChar c : separators)
        plain.replace(c, QLatin1Char('\n'));
    QStringList items;
    for (const QString& part : plain.split(QLatin1Char('\n'))) {
        if (!part.trimmed().isEmpty())
            items << part.trimmed();
    }
    return items;
}

} // namespace

// The order is binding: entriesOf looks names up by column number, and cellsOf lists its values in
// this same order.
const QStringList& KnowledgeExchange::headers() {
    static const QStringList names = {QStringLiteral("问题"), QStringLiteral("答案"),
                                      QStringLiteral("图片"), QStringLiteral("商品ID"),
                                      QStringLiteral("阶段"), QStringLiteral("有效期至")};
    return names;
}

// The joining characters must be ones entriesOf splits at: line breaks for questions, commas for
// goods IDs. An entry without a valid date gets an empty cell.
QStringList KnowledgeExchange::cellsOf(const KnowledgeEntry& entry) {
    return {entry.questions.join(QLatin1Char('\n')),
            entry.answer,
            entry.picture,
            entry.goodsIds.join(QLatin1Char(',')),
            entry.stage,
            entry.validUntil.isValid() ? entry.validUntil.toString(kDateFormat) : QString()};
}

SheetTable KnowledgeExchange::tableOf(const QVector<KnowledgeEntry>& entries) {
    SheetTable table;
    table.reserve(entries.size() + 1);
    table.append(headers());
    for (const KnowledgeEntry& e : entries)
        table.append(cellsOf(e));
    return table;
}

// Columns may stand in any order and unknown ones are ignored. A sheet with only a header gives an
// empty list, not a failure.
Result<QVector<KnowledgeEntry>> KnowledgeExchange::entriesOf(const SheetRows& rows) {
    using Failure = Result<QVector<KnowledgeEntry>>;
    if (rows.isEmpty())
        return Failure::failure(QStringLiteral("文件是空的，没有表头"));
    QVector<int> at(ColumnCount, -1);
    const QStringList header = rows.first().cells;
    for (int c = 0; c < ColumnCount; ++c) {
        for (int i = 0; i < header.size(); ++i) {
            // There is no early exit, so when a header appears twice the last column with it is
            // used.
            if (header.at(i).trimmed() == headers().at(c))
                at[c] = i;
        }
    }
    // Only these two columns must exist; the others stay at -1 and read as empty.
    for (int c : {Questions, Answer}) {
        if (at[c] < 0)
            return Failure::failure(QStringLiteral("第 %1 行：缺少“%2”列（表头应为：%3）")
                                        .arg(rows.first().line)
                                        .arg(headers().at(c), headers().join(QLatin1Char(','))));
    }
    QVector<KnowledgeEntry> entries;
    entries.reserve(rows.size() - 1);
    for (int r = 1; r < rows.size(); ++r) {
        const SheetRow& row = rows.at(r);
        auto refuse = [&](const QString& why) {
            return Failure::failure(
                QStringLiteral("第 %1 行：%2（整个文件未导入）").arg(row.line).arg(why));
        };
        KnowledgeEntry e;
        // Line feeds always split; the carriage return is added for cells whose breaks are CR LF
        // or CR, the empty parts between them being dropped.
        e.questions = listOf(cell(row.cells, at[Questions]), QStringLiteral("\r"));
        e.answer = cell(row.cells, at[Answer]).trimmed();
        e.picture = cell(row.cells, at[Picture]).trimmed();
        // Splits at the full-width comma as well, which Chinese input methods produce.
        e.goodsIds = listOf(cell(row.cells, at[Goods]), QStringLiteral(",\uFF0C\r"));
        e.stage = cell(row.cells, at[Stage]).trimmed();
        const QString until = cell(row.cells, at[ValidUntil]).trimmed();
        // An empty cell leaves validUntil invalid, which cellsOf writes as empty again; text that
        // is no date refuses the whole file.
        if (!until.isEmpty()) {
            e.validUntil = QDate::fromString(until, kDateFormat);
            if (!e.validUntil.isValid())
                return refuse(QStringLiteral("有效期至“%1”不是 YYYY-MM-DD 格式的日期").arg(until));
        }
        // The first entry with a problem ends the import, so the message names one row at a time.
        if (const QString problem = KnowledgeStore::problemWith(e); !problem.isEmpty())
            return refuse(problem);
        entries.append(e);
    }
    return entries;
}

Result<int> KnowledgeExchange::exportEntries(const KnowledgeStore& store, const QString& path) {
    if (!RuleExchange::isSupported(path))
        return Result<int>::failure(QStringLiteral("只支持 .csv 和 .xlsx 文件：%1").arg(path));
    const Result<QVector<KnowledgeEntry>> entries = store.entries();
    if (!entries)
        return Result<int>::failure(entries.error());
    const SheetTable table = tableOf(entries.value());
    const Status written = isXlsx(path) ? XlsxWriter::write(path, table, {})
                                        : WholeFile::write(path, CsvCodec::encode(table));
    if (!written)
        return Result<int>::failure(written.error());
    // Counts the entries, not the header row.
    return int(entries.value().size());
}

Result<QVector<KnowledgeEntry>> KnowledgeExchange::readEntries(const QString& path) {
    Result<SheetRows> rows = RuleExchange::readSheet(path);
    if (!rows)
        return Result<QVector<KnowledgeEntry>>::failure(rows.error());
    return entriesOf(rows.value());
}

Result<int> KnowledgeExchange::importEntries(KnowledgeStore& store, const QString& path,
                                             bool replace) {
    // The whole file is read and checked before the store is touched, so a bad row cannot cost
    // existing entries even when replace is set.
    const Result<QVector<KnowledgeEntry>> entries = readEntries(path);
    if (!entries)
        return Result<int>::failure(entries.error());
    if (const Status s = store.importEntries(entries.value(), replace); !s)
        return Result<int>::failure(s.error());
    return int(entries.value().size());
}

} // namespace kelvarin::exchange
