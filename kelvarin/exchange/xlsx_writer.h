#pragma once

#include "result.h"

#include "rule_sheet.h"

#include <QString>

namespace kelvarin::exchange {

// Writes a table as the one worksheet of an Excel workbook (libxlsxwriter): the header row
// bold and frozen, line breaks wrapped, the priority column as numbers.
class XlsxWriter {
public:
    // numberColumns: columns whose whole-number cells are written as numbers.
    static Status write(const QString& path, const SheetTable& table,
                        const QList<int>& numberColumns);

    // What a cell may hold at most.
    static constexpr int kMaxCellCharacters = 32767;
};

} // namespace kelvarin::exchange
