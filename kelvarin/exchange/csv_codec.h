#pragma once

#include "result.h"
#include "rule_sheet.h"

#include <QByteArray>
#include <QString>

namespace kelvarin::exchange {

// Comma-separated values as RFC 4180 has them: a field with a comma, a quote or a line
// break is quoted, quotes inside doubled; records end in CR LF. Written in UTF-8 with a
// byte order mark, so that a spreadsheet program on Chinese Windows shows the Chinese.
//
// A cell that a spreadsheet program would run as a formula (starting with "=", "+", "-", "@",
// a tab or CR, after any apostrophes; whole numbers excepted) is written behind one more
// apostrophe, which reading takes off again: keywords can come from what buyers wrote.
//
// Reading takes everything or refuses the file, naming the row: a quote out of place, an
// unfinished quoted field, a NUL character, bytes of no known encoding, or more than
// SheetLimits allow.
class CsvCodec {
public:
    static QByteArray encode(const SheetTable& table);

    // Reads UTF-8 (with or without the mark) when the bytes are valid UTF-8, GB18030 (what
    // such a program writes on Chinese Windows) otherwise. encoding receives the name used.
    static Result<SheetRows> read(const QByteArray& bytes, QString* encoding = nullptr);

    static Result<QString> decodeText(const QByteArray& bytes, QString* encoding = nullptr);
    static Result<SheetRows> parse(const QString& text);

    static QString guardFormula(const QString& cell);
    static QString unguardFormula(const QString& cell);
};

} // namespace kelvarin::exchange
