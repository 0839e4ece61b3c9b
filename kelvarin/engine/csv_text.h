#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin::csv {

// One field as RFC 4180 writes it: quoted when it holds a quote, a comma or a line break,
// with its quotes doubled.
QString field(const QString& text);
// A field whose text came from outside (a buyer, the page): as field(), and a text that a
// spreadsheet would run as a formula (starting with = + - @ or a tab) gets a leading '.
QString textField(const QString& text);
// Fields already made by field()/textField(), joined, with the line's CRLF.
QString row(const QStringList& fields);

} // namespace kelvarin::csv
