#pragma once

#include "Failure.h"
#include "Value.h"

#include <memory>
#include <sqlite3.h>

namespace hunde::sqlite {

struct DatabaseCloser {
    // close_v2 lets a connection go before its last statement: the handle lingers until that statement is finalized.
    void operator()(sqlite3 *db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
struct BlobCloser {
    void operator()(sqlite3_blob *blob) const { sqlite3_blob_close(blob); }
};

using DatabasePtr = std::unique_ptr<sqlite3, DatabaseCloser>;
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;
using BlobPtr = std::unique_ptr<sqlite3_blob, BlobCloser>;

// The user sees only the engine's generic text for the result code, never the statement or the detailed message.
Failure error(int resultCode);

// Throws error(rc) unless rc is one of the accepted codes.
inline void check(int rc, int accepted = SQLITE_OK) {
    if (rc != accepted)
        throw error(rc);
}

// Opens the file for reading and writing; the engine creates a missing file. Throws Failure.
DatabasePtr open(const QString &fileName);

// Runs statements that return no rows, one after the other; the first that fails throws Failure.
void execute(sqlite3 *db, const QString &sql);

StatementPtr prepare(sqlite3 *db, const QString &sql);

// A column of the statement's current row, with the storage class the engine reports.
Value columnValue(sqlite3_stmt *stmt, int column);

// Binds a value with its own storage class to a 1-based parameter. Throws Failure.
void bind(sqlite3_stmt *stmt, int index, const Value &value);

// Quotes an identifier for statement text: the identifier can then contain anything, quotes included.
QString quoteIdentifier(const QString &name);

// Whether two names of columns or tables are the same to the engine, which folds only ASCII letters.
bool sameName(const QString &a, const QString &b);

// Whether the file has a table of that name whose row ids lead back to its rows: not a view (it answers the row-id
// statement too, but with NULLs), not a table WITHOUT ROWID (it rejects that statement). Throws Failure.
bool hasRowIds(sqlite3 *db, const QString &table);

} // namespace hunde::sqlite
