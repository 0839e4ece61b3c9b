#pragma once

#include "result.h"

#include "rule_sheet.h"

#include <QString>

namespace kelvarin::exchange {

// Reads the first worksheet of an Excel workbook (.xlsx) as cell texts: the ZIP through
// libarchive, the XML of the shared strings and the sheet through QXmlStreamReader. Numbers
// come back as written ("100"), a whole number stored as "100.0" or "1E2" as "100".
class XlsxReader {
public:
    // The rows with text, or why the file is refused (a damaged part, a row number or cell
    // reference out of range, more than SheetLimits allow), naming the row.
    static Result<SheetRows> read(const QString& path);

    // A part of the workbook larger than this unpacked is refused.
    static constexpr qint64 kMaxPartBytes = qint64(128) << 20;
};

} // namespace kelvarin::exchange
