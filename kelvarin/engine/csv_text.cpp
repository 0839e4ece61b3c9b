/*
 * Turns texts into CSV: field() and textField() each make one finished field, and row() joins them
 * without escaping anything itself.
 */
#include "csv_text.h"

namespace kelvarin::csv {

QString field(const QString& text) {
    const bool quoted = text.contains(QLatin1Char('"')) || text.contains(QLatin1Char(',')) ||
                        text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quoted)
        return text;
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

QString textField(const QString& text) {
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    // The apostrophe goes in before quoting, so a comma later in the text still counts: =A1,B2
    // becomes "'=A1,B2".
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return field(QLatin1Char('\'') + text);
    return field(text);
}

QString row(const QStringList& fields) {
    return fields.join(QLatin1Char(',')) + QLatin1String("\r\n");
}

} // namespace kelvarin::csv
