#pragma once

// Test tables write a probe report as its fields joined by "<br>", as the page once showed
// them; this turns such a text into the report the probe returns now.

#include "chat_report.h"

namespace kelvarin::test {

inline ChatReport reportFrom(const QString& text) {
    ChatReport report;
    if (text.isEmpty())
        return report;
    report.fields = text.split(QStringLiteral("<br>"), Qt::KeepEmptyParts);
    if (report.fields.size() != 1 && report.fields.size() != ChatReport::kFieldCount)
        report.fields.clear(); // what the probe's result could never hold is no report
    return report;
}

} // namespace kelvarin::test
