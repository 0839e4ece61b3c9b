/*
 * Writes a table to a workbook in a temporary folder and copies it over the target only once it is
 * complete. All cell lengths are checked before anything is created; then the cells go into the
 * library's workbook, closing it produces the file, and WholeFile::copy delivers it. The first
 * error ends the writing of cells, yet the workbook is still closed.
 */
#include "xlsx_writer.h"

#include "whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <xlsxwriter.h>

namespace kelvarin::exchange {

namespace {

QString libraryError(lxw_error error) {
    return QString::fromUtf8(lxw_strerror(error));
}

} // namespace

Status XlsxWriter::write(const QString& path, const SheetTable& table,
                         const QList<int>& numberColumns) {
    auto fail = [](const QString& text) { return Status::failure(text); };
    // The row in the message counts from 1 with the header as row 1, as a spreadsheet program
    // shows it.
    for (int r = 0; r < table.size(); ++r)
        for (const QString& cell : table.at(r))
            if (cell.size() > kMaxCellCharacters)
                return fail(QStringLiteral("第 %1 行有一格超过 %2 个字符，Excel 表格放不下")
                                .arg(r + 1)
                                .arg(kMaxCellCharacters));

    // The library writes to a file by name; it is built in a private folder and copied whole
    // over the target at the end, so that a failure leaves the old file as it was.
    QTemporaryDir work;
    if (!work.isValid())
        return fail(QStringLiteral("无法创建临时文件夹：%1").arg(work.errorString()));
    const QString partial = work.filePath(QStringLiteral("book.xlsx"));
    lxw_workbook* book = workbook_new(QFile::encodeName(partial).constData());
    if (!book)
        return fail(QStringLiteral("无法创建文件：%1").arg(partial));
    lxw_worksheet* sheet = workbook_add_worksheet(book, "规则");
    lxw_format* header = workbook_add_format(book);
    format_set_bold(header);
    lxw_format* wrapped = workbook_add_format(book);
    format_set_text_wrap(wrapped);
    format_set_align(wrapped, LXW_ALIGN_VERTICAL_TOP);
    format_set_num_format(wrapped, "@"); // text, so that digits typed later stay text

    // Fifteen digits is what a double, and so an Excel number, keeps exactly. "-20" matches;
    // "1.5", "+5" or a longer number is written as text.
    static const QRegularExpression wholeNumber(QStringLiteral("^-?[0-9]{1,15}$"));
    lxw_error error = LXW_NO_ERROR;
    for (int r = 0; r < table.size() && error == LXW_NO_ERROR; ++r) {
        const QStringList& row = table.at(r);
        for (int c = 0; c < row.size() && error == LXW_NO_ERROR; ++c) {
            const QString& cell = row.at(c);
            // The header row is written as text even in a number column, and empty cells are not
            // written at all.
            if (r > 0 && numberColumns.contains(c) && wholeNumber.match(cell).hasMatch())
                error = worksheet_write_number(sheet, r, c, cell.toDouble(), nullptr);
            else if (!cell.isEmpty())
                error = worksheet_write_string(sheet, r, c, cell.toUtf8().constData(),
                                               r == 0 ? header : wrapped);
        }
    }
    if (error == LXW_NO_ERROR) {
        worksheet_freeze_panes(sheet, 1, 0);
        worksheet_set_column(sheet, RuleSheet::MatchType, RuleSheet::MatchType, 10, nullptr);
        worksheet_set_column(sheet, RuleSheet::Keywords, RuleSheet::Keywords, 30, nullptr);
        worksheet_set_column(sheet, RuleSheet::ReplyText, RuleSheet::ReplyText, 60, nullptr);
        worksheet_set_column(sheet, RuleSheet::Picture, RuleSheet::Priority, 12, nullptr);
    }
    // Must run after a failed cell too, because closing is also what frees the workbook. Its own
    // error counts only if no earlier one is there to report.
    const lxw_error closed = workbook_close(book);
    if (error == LXW_NO_ERROR)
        error = closed;
    if (error != LXW_NO_ERROR)
        return fail(QStringLiteral("写入 Excel 文件失败：%1").arg(libraryError(error)));
    // Has to happen before work goes out of scope, which deletes the folder and the finished file
    // in it.
    return WholeFile::copy(partial, path);
}

} // namespace kelvarin::exchange
