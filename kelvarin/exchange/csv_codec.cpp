#include "csv_codec.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace kelvarin::exchange {

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF");

const QRegularExpression& formulaStart() {
    static const QRegularExpression start(QStringLiteral("^'*[=+\\-@\t\r]"));
    return start;
}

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

QString CsvCodec::decodeText(const QByteArray& bytes, QString* encoding) {
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        if (encoding)
            *encoding = bytes.startsWith(kUtf8Mark) ? QStringLiteral("UTF-8（带 BOM）")
                                                    : QStringLiteral("UTF-8");
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
        return text;
    }
    QStringDecoder gb18030("GB18030");
    if (encoding)
        *encoding = QStringLiteral("GB18030");
    return gb18030.decode(bytes);
}

SheetTable CsvCodec::decode(const QByteArray& bytes, QString* encoding) {
    SheetTable table = parse(decodeText(bytes, encoding));
    for (QStringList& row : table)
        for (QString& cell : row)
            cell = unguardFormula(cell);
    return table;
}

QString CsvCodec::guardFormula(const QString& cell) {
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
    if (!formulaStart().match(cell).hasMatch() || wholeNumber.match(cell).hasMatch())
        return cell;
    return u'\'' + cell;
}

QString CsvCodec::unguardFormula(const QString& cell) {
    return cell.startsWith(u'\'') && formulaStart().match(cell).hasMatch() ? cell.mid(1) : cell;
}

SheetTable CsvCodec::parse(const QString& text) {
    SheetTable table;
    QStringList row;
    QString field;
    bool inQuotes = false;
    bool rowHasContent = false; // a final line break does not start another record
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (inQuotes) {
            if (c == u'"') {
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    inQuotes = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            inQuotes = true;
            rowHasContent = true;
        } else if (c == u',') {
            row.append(field);
            field.clear();
            rowHasContent = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            row.append(field);
            table.append(row);
            row.clear();
            field.clear();
            rowHasContent = false;
        } else {
            field += c;
            rowHasContent = true;
        }
    }
    if (rowHasContent || !field.isEmpty()) {
        row.append(field);
        table.append(row);
    }
    return table;
}

} // namespace kelvarin::exchange
