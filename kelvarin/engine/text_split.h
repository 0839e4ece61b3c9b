#pragma once

#include <QString>
#include <QStringList>

namespace kelvarin {

// Splits at every separator, keeping empty fields (a trailing empty one included).
inline QStringList splitKeepEmpty(const QString& text, const QString& separator) {
    return text.split(separator, Qt::KeepEmptyParts, Qt::CaseSensitive);
}

} // namespace kelvarin
