#pragma once

// The statement of the breed list's text columns, as the program runs it for the list: what the bare windows show
// and what the benchmarks count the rows by.

#include <sqlite3.h>

#include <QByteArray>

#include <stdexcept>

namespace bench {

// What the list shows, with the list's filter and order; "?" rather than "?1" so QSqlQuery binds it by position too.
inline constexpr const char *TextColumnsSql =
    "SELECT ID, Rasse, FCI, Kuerzel, Gruppe, Widerruf FROM Rasse WHERE Rasse LIKE '%' || ? || '%' "
    "AND Kuerzel LIKE '%' || ? || '%' AND Widerruf LIKE '%' || ? AND Gruppe LIKE ? || '%' ORDER BY Rasse";

inline sqlite3_stmt *prepareTextColumns(sqlite3 *db, const QByteArray &name) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, TextColumnsSql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_STATIC);
    for (int parameter = 2; parameter <= 4; ++parameter)
        sqlite3_bind_text(stmt, parameter, "", 0, SQLITE_STATIC);
    return stmt;
}

} // namespace bench
