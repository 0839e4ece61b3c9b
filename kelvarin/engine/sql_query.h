#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariantList>

namespace kelvarin {

// Prepares sql on q, binds the values in order and runs it; on failure the driver's words
// go to errorText (when given). Values are only ever bound, never put into the text.
bool runSql(QSqlQuery& q, const QString& sql, const QVariantList& binds, QString* errorText);

} // namespace kelvarin
