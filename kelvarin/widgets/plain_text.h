#pragma once

#include <QString>
#include <QTextDocument>

namespace kelvarin {

// A tooltip that shows text exactly as written. Qt reads a tooltip as markup whenever it
// looks like markup, so text from a page, a buyer or a file is escaped into a paragraph.
inline QString plainToolTip(const QString& text) {
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace kelvarin
