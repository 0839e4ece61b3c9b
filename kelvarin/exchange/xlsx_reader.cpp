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

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};

QString errorOf(archive* a) {
    const char* text = archive_error_string(a);
    return text ? QString::fromLocal8Bit(text) : QStringLiteral("未知错误");
}

// The parts we read, by their name in the package.
bool readParts(const QString& path, const QStringList& wanted, QHash<QString, QByteArray>* parts,
               QString* errorText) {
    std::unique_ptr<archive, ReadFree> a(archive_read_new());
    archive_read_support_format_zip(a.get());
    if (archive_read_open_filename(a.get(), QFile::encodeName(path).constData(), 1 << 16) !=
        ARCHIVE_OK) {
        *errorText = QStringLiteral("不是有效的 Excel 文件：%1").arg(errorOf(a.get()));
        return false;
    }
    archive_entry* entry = nullptr;
    for (;;) {
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF)
            return true;
        if (r < ARCHIVE_WARN) {
            *errorText = QStringLiteral("不是有效的 Excel 文件：%1").arg(errorOf(a.get()));
            return false;
        }
        const char* utf8 = archive_entry_pathname_utf8(entry);
        const QString name = utf8 ? QString::fromUtf8(utf8) : QString();
        if (!wanted.contains(name) || archive_entry_filetype(entry) != AE_IFREG)
            continue;
        QByteArray data;
        char block[1 << 16];
        for (;;) {
            const la_ssize_t n = archive_read_data(a.get(), block, sizeof block);
            if (n < 0) {
                *errorText = QStringLiteral("Excel 文件已损坏：%1").arg(errorOf(a.get()));
                return false;
            }
            if (n == 0)
                break;
            if (data.size() + n > XlsxReader::kMaxPartBytes) {
                *errorText = QStringLiteral("Excel 文件过大：%1").arg(name);
                return false;
            }
            data.append(block, n);
        }
        parts->insert(name, data);
    }
}

// Text of an element whose <t> children make up a string (<si> or <is>); phonetic runs
// (<rPh>) are not part of it.
QString stringItem(QXmlStreamReader& xml) {
    QString text;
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
    if (!text.contains(QStringLiteral("_x")))
        return text;
    static const QRegularExpression escape(QStringLiteral("_x([0-9A-Fa-f]{4})_"));
    QString out;
    qsizetype last = 0;
    auto it = escape.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        out += QChar(m.captured(1).toUShort(nullptr, 16));
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QStringList sharedStrings(const QByteArray& data) {
    QStringList strings;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"si")
            strings.append(unescapeExcel(stringItem(xml)));
    }
    return strings;
}

// "C12" -> column 2 (0-based); -1 when the reference has no letters.
int columnOf(QStringView reference) {
    int column = 0;
    int letters = 0;
    for (QChar c : reference) {
        if (c < u'A' || c > u'Z')
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
        ++letters;
    }
    return letters ? column - 1 : -1;
}

QString numberText(const QString& value) {
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (ok && std::isfinite(number) && number == std::floor(number) && std::fabs(number) < 1e15)
        return QString::number(static_cast<qint64>(number));
    return value;
}

// The first sheet the workbook lists, through its relationship; sheet1.xml when the
// workbook does not say.
QString firstSheetPart(const QHash<QString, QByteArray>& parts) {
    QString relationId;
    QXmlStreamReader book(parts.value(QStringLiteral("xl/workbook.xml")));
    while (!book.atEnd() && relationId.isEmpty()) {
        book.readNext();
        if (book.isStartElement() && book.name() == u"sheet")
            for (const QXmlStreamAttribute& attribute : book.attributes())
                if (attribute.name() == u"id")
                    relationId = attribute.value().toString();
    }
    QXmlStreamReader rels(parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
    while (!rels.atEnd() && !relationId.isEmpty()) {
        rels.readNext();
        if (rels.isStartElement() && rels.name() == u"Relationship" &&
            rels.attributes().value(QStringLiteral("Id")) == relationId) {
            QString target = rels.attributes().value(QStringLiteral("Target")).toString();
            if (target.startsWith(u'/'))
                return target.mid(1);
            return QStringLiteral("xl/") + target;
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

SheetTable sheetRows(const QByteArray& data, const QStringList& strings) {
    SheetTable table;
    QXmlStreamReader xml(data);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            // Rows may skip numbers (empty rows); keep the positions a merchant sees.
            const int number = xml.attributes().value(QStringLiteral("r")).toInt();
            while (number > 0 && table.size() < number - 1)
                table.append(QStringList());
            table.append(QStringList());
        } else if (xml.name() == u"c" && !table.isEmpty()) {
            const QString type = xml.attributes().value(QStringLiteral("t")).toString();
            int column = columnOf(xml.attributes().value(QStringLiteral("r")));
            QStringList& row = table.last();
            if (column < 0)
                column = row.size();
            QString value;
            bool haveValue = false;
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
            QString text;
            if (haveValue) {
                if (type == u"s") {
                    const int index = value.toInt();
                    text = index >= 0 && index < strings.size() ? strings.at(index) : QString();
                } else if (type == u"inlineStr" || type == u"str") {
                    text = unescapeExcel(value);
                } else if (type == u"b" || type == u"e") {
                    text = value;
                } else {
                    text = numberText(value);
                }
            }
            while (row.size() <= column)
                row.append(QString());
            row[column] = text;
        }
    }
    return table;
}

} // namespace

bool XlsxReader::read(const QString& path, SheetTable* table, QString* errorText) {
    QHash<QString, QByteArray> parts;
    const QStringList index = {QStringLiteral("xl/workbook.xml"),
                               QStringLiteral("xl/_rels/workbook.xml.rels"),
                               QStringLiteral("xl/sharedStrings.xml")};
    if (!readParts(path, index, &parts, errorText))
        return false;
    const QString sheetPart = firstSheetPart(parts);
    if (!readParts(path, {sheetPart}, &parts, errorText))
        return false;
    if (!parts.contains(sheetPart)) {
        *errorText = QStringLiteral("Excel 文件中没有工作表");
        return false;
    }
    *table = sheetRows(parts.value(sheetPart),
                       sharedStrings(parts.value(QStringLiteral("xl/sharedStrings.xml"))));
    return true;
}

} // namespace kelvarin::exchange
