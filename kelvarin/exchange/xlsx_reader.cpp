/*
 * Turns a workbook package into rows of cell text by going through the archive twice: first for
 * the workbook index and the shared strings, then for the one sheet that the index points to.
 * Parts are collected by name in a hash, and the shared strings are parsed before the sheet
 * because cells may hold only an index into them. Each stage reports failure through Status or
 * Result and read() stops at the first one, so a caller gets either the complete rows or an error.
 */
#include "xlsx_reader.h"

#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <archive.h>
#include <archive_entry.h>

#include <cmath>
#include <memory>

namespace kelvarin::exchange {

namespace {

// Lets unique_ptr release the archive on each of the early returns in readParts.
struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

// libarchive may have no message to give, hence the null check before the text is converted.
QString errorOf(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("未知错误");
}

// The parts we read, by their name in the package.
Status readParts(const QString& path, const QStringList& wanted,
                 QHash<QString, QByteArray>* parts) {
    std::unique_ptr<archive, ReadFree> a(archive_read_new());
    // No other format is enabled, so a file that is not a ZIP is refused on opening or at the
    // first header.
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 1 << 16) !=
        ARCHIVE_OK) {
        return Status::failure(QStringLiteral("不是有效的 Excel 文件：%1").arg(errorOf(a.get())));
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        // Reaching the end is a success even when a wanted part was not found; the caller has to
        // look in parts for what it cannot do without.
        if (r == ARCHIVE_EOF)
            return Status();
        // Failure codes lie below ARCHIVE_WARN, so an entry that only raises a warning is still
        // read.
        if (r < ARCHIVE_WARN) {
            return Status::failure(
                QStringLiteral("不是有效的 Excel 文件：%1").arg(errorOf(a.get())));
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString();
        // Data of a skipped entry needs no reading: the next header call moves past it.
        if (!wanted.contains(name) || archive_entry_filetype(entry) != AE_IFREG)
            continue;
        QByteArray data;
        char block[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), block, sizeof block);
            if (n < 0) {
                return Status::failure(
                    QStringLiteral("Excel 文件已损坏：%1").arg(errorOf(a.get())));
            }
            if (n == 0)
                break;
            // Counts the bytes really unpacked, not a size the package declares, and does so
            // before appending, so data never grows past the limit. The shift by 20 turns the
            // limit into the 128 MB shown in the message.
            if (data.size() + n > XlsxReader::kMaxPartBytes) {
                return Status::failure(QStringLiteral("Excel 文件过大（%1 解压后超过 %2 MB）")
                                           .arg(name)
                                           .arg(XlsxReader::kMaxPartBytes >> 20));
            }
            data.append(block, n);
        }
        // If the package holds the same name twice, the later entry replaces the earlier one.
        parts->insert(name, data);
    }
}

// Text of an element whose <t> children make up a string (<si> or <is>); phonetic runs
// (<rPh>) are not part of it.
QString stringItem(QXmlStreamReader& xml) {
    // Expects the reader on the opening tag and leaves it on the matching closing tag, so the
    // caller's loop can simply go on. Formatted text comes in several runs that are joined:
    // <t>ab</t> and <t>c</t> in two runs give "abc".
    QString text;
    // Copied into a string because the view from name() does not outlast the next readNext().
    const QString end = xml.name().toString();
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"rPh")
                ++phonetic;
            else if (xml.name() == u"t" && phonetic == 0)
                text += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == u"rPh")
                --phonetic;
            else if (xml.name() == end)
                break;
        }
    }
    return text;
}

// Excel writes characters XML cannot hold as _xHHHH_.
QString unescapeExcel(const QString& text) {
    // Spares ordinary text, which has no escapes, the regular expression.
    if (!text.contains(QStringLiteral("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    // Matching resumes after the previous match, which keeps an escaped underscore literal: in
    // "_x005F_x000D_" the first seven characters become "_" and the remaining "x000D_" no longer
    // matches, giving "_x000D_" and not a carriage return.
    auto it = escape.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QChar(m.captured(1).toUShort(nullptr, 16));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QString xmlError(const QXmlStreamReader& xml, const QString& part) {
    return QStringLiteral("Excel 文件已损坏（%1 第 %2 行 XML 错误：%3），整个文件未导入")
        .arg(part)
        .arg(xml.lineNumber())
        .arg(xml.errorString());
}

// Returns an empty string when the text is acceptable. It has to see the text after unescaping:
// XML cannot contain a NUL, but "_x0000_" turns into one. The length is in UTF-16 units, so a
// character outside the basic plane counts as two.
QString cellProblem(const QString& text) {
    if (text.size() > SheetLimits::kMaxCellCharacters)
        return QStringLiteral("有一格超过 %1 个字符").arg(SheetLimits::kMaxCellCharacters);
    if (text.contains(QChar(0)))
        return QStringLiteral("含有空字符（NUL）");
    return QString();
}

Result<QStringList> sharedStrings(const QByteArray& data) {
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        // Empty strings are appended too, since cells refer to a string by its position and a
        // dropped one would shift all that follow.
        if (xml.isStartElement() && xml.name() == u"si")
            strings.append(unescapeExcel(stringItem(xml)));
    }
    // A workbook without shared strings arrives here as empty data, which the XML reader reports
    // as an error; that case is a valid empty list.
    if (xml.hasError() && !data.isEmpty())
        return Result<QStringList>::failure(xmlError(xml, QStringLiteral("共享字符串")));
    return strings;
}

// "C12" -> column 2 (0-based); -1 when the reference has no letters or names a column past
// the last one a workbook can have (XFD), which also keeps the sum from overflowing.
constexpr int kWorkbookColumns = 16384;
constexpr int kWorkbookRows = 1048576;

int columnOf(QStringView reference) {
    int column = 0;
    int letters = 0;
    for (QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        // Three letters reach at most 18278 (ZZZ), so the sum stays small and the final comparison
        // can turn away what lies past XFD.
        if (++letters > 3)
            return -1;
        // Base 26 with A as 1 and no zero digit: "AB12" gives 1, then 1 * 26 + 2 = 28, and so
        // index 27.
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return letters && column <= kWorkbookColumns ? column - 1 : -1;
}

// Drops the decimal or exponent form of whole numbers: "100.0" and "1E2" both become "100", while
// "0.5" comes back unchanged. Below 1e15 a double holds each whole number exactly, so the cast
// loses nothing; larger values and text that is no number keep their spelling.
QString numberText(const QString& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    return value;
}

// The first sheet the workbook lists, through its relationship; sheet1.xml when the
// workbook does not say.
Result<QString> firstSheetPart(const QHash<QString, QByteArray>& parts) {
    QString relationId;
    QXmlStreamReader book(parts.value(QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd() && relationId.isEmpty()) {
        book.readNext();
        if (book.isStartElement() && book.name() == u"sheet")
            for (const QXmlStreamAttribute& attribute : book.attributes())
                if (attribute.name() == u"id")
                    relationId = attribute.value().toString();
    }
    // A missing workbook part also makes the reader fail, but then the default sheet name below is
    // tried. Only a part that is present and breaks before giving an id is refused.
    if (book.hasError() && relationId.isEmpty() &&
        !parts.value(QStringLiteral("xl/workbook.xml")).isEmpty())
        return Result<QString>::failure(xmlError(book, QStringLiteral("workbook.xml")));
    QXmlStreamReader rels(parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd() && !relationId.isEmpty()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == u"Relationship" &&
            rels.attributes().value(QStringLiteral("Id")) == relationId) {
            QString target = rels.attributes().value(QStringLiteral("Target")).toString();
            // A target with a leading slash counts from the package root, others from xl/:
            // "/xl/worksheets/sheet2.xml" and "worksheets/sheet2.xml" both lead to the entry
            // "xl/worksheets/sheet2.xml".
            if (target.startsWith(u'/'))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    if (rels.hasError() && !relationId.isEmpty())
        return Result<QString>::failure(xmlError(rels, QStringLiteral("workbook.xml.rels")));
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// The sheet's rows with text. Row numbers and cell references are checked before they are
// used: a row must come after the one before it and within a workbook's rows, a reference
// within its columns; a cell with text past SheetLimits::kMaxColumns refuses the file.
Result<SheetRows> sheetRows(const QByteArray& data, const QStringList& strings) {
    using Failure = Result<SheetRows>;
    SheetRows rows;
    // Its line outlives the end of a row: the next row is checked against it, and error messages
    // count from it.
    SheetRow row;
    bool inRow = false;
    bool rowHasText = false;
    // Stores the current row if it has text and returns an error message, empty when all is well.
    // Clearing inRow makes a second call for the same row do nothing, so it can run both at a
    // row's end and at the next row's start.
    auto finishRow = [&]() -> QString {
        if (inRow && rowHasText) {
            if (rows.size() >= SheetLimits::kMaxRows)
                return QStringLiteral("文件超过 %1 行，整个文件未导入").arg(SheetLimits::kMaxRows);
            rows.append(row);
        }
        inRow = false;
        rowHasText = false;
        return QString();
    };
    // Holds row by reference, so the message names the row being read when it is called.
    auto refuse = [&row](const QString& what) {
        return Failure::failure(
            QStringLiteral("第 %1 行%2，整个文件未导入").arg(row.line).arg(what));
    };

    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement() && xml.name() == u"row") {
            if (const QString error = finishRow(); !error.isEmpty())
                return Failure::failure(error);
            continue;
        }
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            if (const QString error = finishRow(); !error.isEmpty())
                return Failure::failure(error);
            // Rows may skip numbers (empty rows); keep the numbers a merchant sees.
            const QStringView number = xml.attributes().value(QStringLiteral("r"));
            // A row without a number follows the one before it: after row 5 it is row 6.
            int line = row.line + 1;
            if (!number.isEmpty()) {
                bool ok = false;
                const qlonglong n = number.toLongLong(&ok);
                // Line starts at 0, so a number of 0 is refused, as is a repeated or backward one.
                // The upper bound also makes the cast to int below exact.
                if (!ok || n <= row.line || n > kWorkbookRows)
                    return Failure::failure(
                        QStringLiteral("第 %1 行之后的行号“%2”无效，整个文件未导入")
                            .arg(row.line)
                            .arg(number.left(20)));
                line = int(n);
            }
            row = SheetRow{line, {}};
            inRow = true;
        } else if (xml.name() == u"c" && inRow) {
            const QString type = xml.attributes().value(QStringLiteral("t")).toString();
            const QStringView reference = xml.attributes().value(QStringLiteral("r"));
            int column = reference.isEmpty() ? int(row.cells.size()) : columnOf(reference);
            if (column < 0)
                return refuse(QStringLiteral("的单元格位置“%1”无效").arg(reference.left(20)));
            QString value;
            bool haveValue = false;
            // Reads up to the closing tag of the cell. Other children, such as the <f> of a
            // formula, are passed over, so a formula cell yields its stored result.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == u"c")
                    break;
                if (!xml.isStartElement())
                    continue;
                if (xml.name() == u"v") {
                    value = xml.readElementText();
                    haveValue = true;
                } else if (xml.name() == u"is") {
                    value = stringItem(xml);
                    haveValue = true;
                }
            }
            // Leaves for the error report after the loop, so a value cut short by damaged XML is
            // not taken as the cell's text.
            if (xml.hasError())
                break;
            QString text;
            if (haveValue) {
                // Here the value is an index: with three shared strings only 0 to 2 are accepted.
                // The string was unescaped when the list was built; doing it again would turn a
                // literal "_x000D_" into a carriage return.
                if (type == u"s") {
                    bool ok = false;
                    const int index = value.toInt(&ok);
                    if (!ok || index < 0 || index >= strings.size())
                        return refuse(QStringLiteral("引用了不存在的共享字符串“%1”")
                                          .arg(QStringView(value).left(20)));
                    text = strings.at(index);
                } else if (type == u"inlineStr" || type == u"str") {
                    text = unescapeExcel(value);
                } else if (type == u"b" || type == u"e") {
                    // Booleans and error values keep their raw text, such as "1" or "#N/A".
                    text = value;
                } else {
                    text = numberText(value);
                }
            }
            if (text.isEmpty())
                continue; // a cell with a format only, wherever it is
            if (column >= SheetLimits::kMaxColumns)
                return refuse(QStringLiteral("超过 %1 列").arg(SheetLimits::kMaxColumns));
            if (const QString problem = cellProblem(text); !problem.isEmpty())
                return refuse(problem);
            // Fills the gap left by cells the file omits: a D cell (index 3) after a lone A cell
            // grows the list from one to four. If a reference comes twice in a row, the later text
            // wins.
            while (row.cells.size() <= column)
                row.cells.append(QString());
            row.cells[column] = text;
            // Blanks are stored as cell text but do not by themselves make the row worth keeping.
            rowHasText = rowHasText || !text.trimmed().isEmpty();
        }
    }
    if (xml.hasError())
        return Failure::failure(
            QStringLiteral("Excel 文件已损坏：第 %1 行附近 XML 错误（%2），整个文件未导入")
                .arg(inRow ? row.line : row.line + 1)
                .arg(xml.errorString()));
    if (const QString error = finishRow(); !error.isEmpty())
        return Failure::failure(error);
    return rows;
}

} // namespace

Result<SheetRows> XlsxReader::read(const QString& path) {
    QHash<QString, QByteArray> parts;
    const QStringList index = {QStringLiteral("xl/workbook.xml"),
                               QStringLiteral("xl/_rels/workbook.xml.rels"),
                               QStringLiteral("xl/sharedStrings.xml")};
    if (Status read = readParts(path, index, &parts); !read)
        return Result<SheetRows>::failure(read.error());
    const Result<QString> sheetPart = firstSheetPart(parts);
    if (!sheetPart)
        return Result<SheetRows>::failure(sheetPart.error());
    // A second pass is needed because the sheet's name is known only once the index has been read,
    // and the sheet may lie before it in the archive.
    if (Status read = readParts(path, {sheetPart.value()}, &parts); !read)
        return Result<SheetRows>::failure(read.error());
    if (!parts.contains(sheetPart.value()))
        return Result<SheetRows>::failure(QStringLiteral("Excel 文件中没有工作表"));
    // take() moves the XML out of the hash, so its memory is freed before the sheet, often the
    // largest part, is parsed.
    Result<QStringList> strings = sharedStrings(parts.take(QStringLiteral("xl/sharedStrings.xml")));
    if (!strings)
        return Result<SheetRows>::failure(strings.error());
    return sheetRows(parts.take(sheetPart.value()), strings.value());
}

} // namespace kelvarin::exchange
