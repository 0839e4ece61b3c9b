/*
 * Converts sheet tables to CSV bytes and back. Writing guards each cell against formulas, quotes
 * it where needed and encodes the text as UTF-8 behind a mark. Reading first settles the encoding
 * in decodeText, then runs the text through a character-by-character state machine in parse, which
 * takes the guard off again as each field ends. The first error ends the reading with a message
 * that no partial rows accompany, and the methods keep no state between calls.
 */
#include "csv_codec.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace kelvarin::exchange {

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

// The leading apostrophes are part of the pattern so that guarding can be undone exactly: a cell
// '=A is written as ''=A and loses one apostrophe on reading, giving '=A back.
const QRegularExpression& formulaStart() {
    static const QRegularExpression start(QStringLiteral("^'*[=+\\-@\t\r]"));
    return start;
}

// Expects the cell already guarded, so the apostrophe ends up inside the quotes: =A,1 becomes
// '=A,1 and then "'=A,1".
QString quoted(const QString& field) {
    if (!field.contains(u',') && !field.contains(u'"') && !field.contains(u'\n') &&
        !field.contains(u'\r'))
        return field;
    QString text = field;
    text.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + text + u'"';
}

} // namespace

QByteArray CsvCodec::encode(const SheetTable& table) {
    QString text;
    for (const QStringList& row : table) {
        QStringList fields;
        fields.reserve(row.size());
        for (const QString& cell : row)
            fields.append(quoted(guardFormula(cell)));
        text += fields.join(u',');
        text += QStringLiteral("\r\n");
    }
    return kUtf8Mark + text.toUtf8();
}

namespace {

// Counts physical line breaks before offset, starting at 1. Unlike the record number in parse,
// this also counts breaks inside quoted fields.
int lineOfOffset(const QByteArray& bytes, qsizetype offset) {
    return int(QByteArrayView(bytes).first(offset).count('\n')) + 1;
}

// Whether bytes that are not valid UTF-8 still look like UTF-8 with a few bad bytes (more
// well-formed multi-byte sequences than broken ones) rather than text of another encoding.
// firstBad receives the offset of the first broken sequence.
bool mostlyUtf8(const QByteArray& bytes, qsizetype* firstBad) {
    qsizetype good = 0;
    qsizetype bad = 0;
    *firstBad = -1;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // C0 and C1 could only start overlong forms, and F5 and above lie beyond Unicode, so they
        // get length 0 and count as bad, as does a continuation byte without a lead.
        const int length = c >= 0xC2 && c <= 0xDF   ? 2
                           : c >= 0xE0 && c <= 0xEF ? 3
                           : c >= 0xF0 && c <= 0xF4 ? 4
                                                    : 0;
        // A sequence cut off by the end of the data is bad, and the check also keeps the loop
        // below from reading past it.
        bool ok = length > 0 && i + length <= n;
        for (int k = 1; ok && k < length; ++k)
            ok = (p[i + k] & 0xC0) == 0x80;
        if (ok) {
            ++good;
            i += length;
        } else {
            if (*firstBad < 0)
                *firstBad = i;
            ++bad;
            // Only one byte is skipped after a bad one, so a well-formed sequence starting at the
            // next byte is still counted.
            ++i;
        }
    }
    // A tie is not enough: one good and one bad sequence give false, and the caller goes on to try
    // GB18030.
    return good > bad;
}

bool looksLikeUtf16(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return true;
    // Without the mark: every other byte of Latin text is zero.
    const QByteArrayView head = QByteArrayView(bytes).first(std::min<qsizetype>(bytes.size(), 512));
    // A quarter of the first 512 bytes being zero is enough. "a,b," in UTF-16 has 8 bytes with 4
    // zeros, and 4 * 4 >= 8. Fewer than 4 bytes are never judged this way.
    return head.size() >= 4 && head.count('\0') * 4 >= head.size();
}

} // namespace

Result<QString> CsvCodec::decodeText(const QByteArray& bytes, QString* encoding) {
    if (looksLikeUtf16(bytes))
        return Result<QString>::failure(
            QStringLiteral("文件是 UTF-16 编码，无法读取：请在表格软件中另存为“CSV UTF-8”"));
    // Comes after the UTF-16 test, as such a file is full of zero bytes and would otherwise get
    // this less helpful message.
    if (const qsizetype nul = bytes.indexOf('\0'); nul >= 0)
        return Result<QString>::failure(QStringLiteral("第 %1 行含有空字符（NUL），整个文件未导入")
                                            .arg(lineOfOffset(bytes, nul)));

    // Stateless makes a sequence left incomplete at the end an error rather than something kept
    // for a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (encoding)
            *encoding = bytes.startsWith(kUtf8Mark) ? QStringLiteral("UTF-8（带 BOM）")
                                                    : QStringLiteral("UTF-8");
        // A mark left in the text would become part of the first header cell, which would then
        // match no column name.
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    qsizetype firstBad = -1;
    if (bytes.startsWith(kUtf8Mark) || mostlyUtf8(bytes, &firstBad))
        return Result<QString>::failure(
            QStringLiteral("文件是 UTF-8 编码，但第 %1 行有无效的字节，整个文件未导入")
                .arg(lineOfOffset(bytes, std::max<qsizetype>(firstBad, 0))));
    QStringDecoder gb18030("GB18030");
    text = gb18030.decode(bytes);
    if (gb18030.hasError()) {
        const qsizetype bad = text.indexOf(QChar(QChar::ReplacementCharacter));
        const int line = bad < 0 ? 1 : int(QStringView(text).first(bad).count(u'\n')) + 1;
        return Result<QString>::failure(
            QStringLiteral("文件编码无法识别（不是 UTF-8 也不是 GB18030），第 %1 行有无效的字节")
                .arg(line));
    }
    if (encoding)
        *encoding = QStringLiteral("GB18030");
    return text;
}

Result<SheetRows> CsvCodec::read(const QByteArray& bytes, QString* encoding) {
    Result<QString> text = decodeText(bytes, encoding);
    if (!text)
        return Result<SheetRows>::failure(text.error());
    return parse(text.value());
}

// Whole numbers such as -5 or +86 stay as they are, but -5.5 matches the formula pattern only and
// becomes '-5.5.
QString CsvCodec::guardFormula(const QString& cell) {
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!formulaStart().match(cell).hasMatch() || wholeNumber.match(cell).hasMatch())
        return cell;
    return u'\'' + cell;
}

// An apostrophe goes only when a formula start follows it, so 'hello keeps its own.
QString CsvCodec::unguardFormula(const QString& cell) {
    return cell.startsWith(u'\'') && formulaStart().match(cell).hasMatch() ? cell.mid(1) : cell;
}

// The lambdas return an empty string on success and the message otherwise; the loop stops at the
// first message. Between fields the state is FieldStart, and AfterQuote means a closing quote was
// seen, after which only a comma or a line break may come.
Result<SheetRows> CsvCodec::parse(const QString& text) {
    enum State { FieldStart, Unquoted, Quoted, AfterQuote };
    using Failure = Result<SheetRows>;
    SheetRows rows;
    QStringList row;
    QString field;
    State state = FieldStart;
    int line = 1; // the record, as a spreadsheet program numbers its rows
    bool rowHasText = false;

    auto endField = [&]() -> QString {
        if (field.contains(QChar(0)))
            return QStringLiteral("第 %1 行含有空字符（NUL），整个文件未导入").arg(line);
        if (!field.isEmpty()) {
            if (row.size() >= SheetLimits::kMaxColumns)
                return QStringLiteral("第 %1 行超过 %2 列，整个文件未导入")
                    .arg(line)
                    .arg(SheetLimits::kMaxColumns);
            // A row whose cells are all blank is dropped by endRow, yet it still advances line, so
            // later messages keep the numbering.
            rowHasText = rowHasText || !field.trimmed().isEmpty();
        }
        // Empty cells past the last column a rule has cost nothing.
        if (row.size() < SheetLimits::kMaxColumns)
            row.append(unguardFormula(field));
        field.clear();
        state = FieldStart;
        return QString();
    };
    auto endRow = [&]() -> QString {
        if (rowHasText) {
            if (rows.size() >= SheetLimits::kMaxRows)
                return QStringLiteral("文件超过 %1 行，整个文件未导入").arg(SheetLimits::kMaxRows);
            rows.append(SheetRow{line, row});
        }
        row.clear();
        rowHasText = false;
        ++line;
        return QString();
    };
    auto grow = [&](QChar c) -> QString {
        // Checked before appending, so a cell may hold exactly the maximum.
        if (field.size() >= SheetLimits::kMaxCellCharacters)
            return QStringLiteral("第 %1 行有一格超过 %2 个字符，整个文件未导入")
                .arg(line)
                .arg(SheetLimits::kMaxCellCharacters);
        field += c;
        return QString();
    };

    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        QString error;
        switch (state) {
        case Quoted:
            if (c == u'"') {
                // Two quotes inside a quoted field stand for one, and the second is skipped:
                // "a""b" reads as a"b.
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    error = grow(c);
                    ++i;
                } else {
                    state = AfterQuote;
                }
            } else {
                error = grow(c);
            }
            break;
        case FieldStart:
        case Unquoted:
        case AfterQuote:
            if (c == u',') {
                error = endField();
            } else if (c == u'\r' || c == u'\n') {
                // CR LF is taken as one break; a lone CR or LF ends the record as well.
                if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                    ++i;
                // A line that is only a line break stays an empty row and costs nothing.
                if (!(state == FieldStart && row.isEmpty() && field.isEmpty()))
                    error = endField();
                if (error.isEmpty())
                    error = endRow();
            } else if (state == AfterQuote) {
                error = QStringLiteral("第 %1 行：引号结束后还有文字（引号中的引号应写成两个）")
                            .arg(line);
            } else if (c == u'"') {
                if (state == FieldStart)
                    state = Quoted;
                else
                    error = QStringLiteral("第 %1 行：引号出现在一格的中间（应把整格放在引号中，"
                                           "其中的引号写成两个）")
                                .arg(line);
            } else {
                state = Unquoted;
                error = grow(c);
            }
            break;
        }
        if (!error.isEmpty())
            return Failure::failure(error);
    }
    // line moves only when a record ends, so it names the record in which the open quote stands,
    // even if the field ran over many lines.
    if (state == Quoted)
        return Failure::failure(
            QStringLiteral("第 %1 行：引号没有结束（文件不完整或引号不成对）").arg(line));
    // Finishes a last record that has no line break after it. For "a," the state is FieldStart but
    // row holds one cell, so the empty second cell is still added. After a final line break
    // nothing is left to do.
    if (state != FieldStart || !row.isEmpty()) {
        QString error = endField();
        if (error.isEmpty())
            error = endRow();
        if (!error.isEmpty())
            return Failure::failure(error);
    }
    return rows;
}

} // namespace kelvarin::exchange
