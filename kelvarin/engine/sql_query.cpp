/*
 * Takes one statement through prepare, bind and execute on the caller's query, returning false at
 * the first step that fails.
 */
#include "sql_query.h"

#include <QSqlError>

namespace kelvarin {

bool runSql(QSqlQuery& q, const QString& sql, const QVariantList& binds, QString* errorText) {
    if (!q.prepare(sql)) {
        if (errorText)
            *errorText = q.lastError().text();
        return false;
    }
    // Binding follows prepare, which clears earlier values.
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        if (errorText)
            *errorText = q.lastError().text();
        return false;
    }
    return true;
}

} // namespace kelvarin
