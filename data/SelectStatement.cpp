/*
 * Assembles SELECT text from ready-made SQL fragments; only the table name is quoted here.
 */
#include "SelectStatement.h"

#include "Sqlite.h"

namespace hunde {

QString SelectStatement::selectSql(const QString &columns) const {
    // Both arguments are substituted in one pass, so a "%2" inside columns stays as written.
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns, sqlite::quoteIdentifier(table));
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    return sql;
}

} // namespace hunde
