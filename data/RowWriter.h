#pragma once

#include "FieldType.h"
#include "Sqlite.h"
#include "Value.h"

#include <QString>
#include <optional>
#include <vector>

namespace hunde {

// One write as it goes to the engine: the statement text and its bound values in order.
struct WriteStatement {
    QString sql;
    std::vector<Value> params;
};

// The row as the file holds it right after a write.
struct StoredRow {
    std::vector<std::optional<Value>> values; // per result column; nothing for a column not read back
    std::optional<qint64> rowId;              // the engine's row id, where the table has one
};

// Turns the state of one row of a table's result into one statement and reads back what the file stored. The query
// keeps the rows and their states; this knows the table.
// - Columns, primary key (in key order), declared types and defaults come from the table's own description, read
//   when the writer is made; the result's columns are matched to them by name without regard to ASCII case.
// - A row is identified by its key values as read, or, without a declared key, by all its non-blob columns as read,
//   each compared with IS so that NULL matches NULL. An update also compares every changed column with its value as
//   read: when another program changed that value meanwhile no row matches, and the write fails instead of
//   overwriting it.
// - An insert names only the columns that hold a value, so the engine applies every declared default itself; a 0 in
//   the column that is the table's row id is left to the engine as well. An update gives a column cleared to NULL its
//   declared default.
// - Inserts and updates read back what they stored (RETURNING), values and row id, in the same statement.
class RowWriter final {
public:
    struct ResultColumn {
        QString name;
        bool inMemory = true; // false for a column the result reads on demand: never read back, never compared
    };

    // owner names the writer in its messages, as the query it writes for. Throws Failure when the table cannot be
    // described.
    RowWriter(const QString &owner, sqlite3 *db, const QString &table, std::vector<ResultColumn> result);
    // It borrows the connection's handle without owning it; a copy would be a second borrower nobody accounts for.
    Q_DISABLE_COPY_MOVE(RowWriter)

    // Values are per result column. asRead is the row as it was read from the file.
    WriteStatement insertStatement(const std::vector<Value> &values) const;
    WriteStatement updateStatement(const std::vector<Value> &values, const std::vector<Value> &asRead,
                                   const std::vector<bool> &changed) const;
    WriteStatement deleteStatement(const std::vector<Value> &asRead) const;

    // Runs one write inside a savepoint, kept only when it changed exactly one row: otherwise it fails with
    // "%d record(s) updated. ..." and the file is as before. Throws Failure.
    StoredRow run(const WriteStatement &statement) const;

    // The result column that is the table's row id (its sole INTEGER PRIMARY KEY), -1 for none.
    int rowIdColumn() const { return m_rowIdColumn; }

private:
    struct TableColumn {
        QString name;
        FieldType type;
        QString declaredType;
        QString defaultSql;  // the declared default as written; empty for none
        int keyPosition = 0; // 1-based position in the primary key, 0 when not part of it
        int result = -1;     // the result's column of that name, -1 when the result lacks it
    };

    void describeTable();
    const TableColumn *tableColumnOf(int resultColumn) const;
    std::vector<int> identityColumns() const;
    QString identityCondition(const std::vector<Value> &asRead, std::vector<Value> &params,
                              std::vector<int> &compared) const;
    QString returningClause() const;
    Value defaultValue(const TableColumn &column) const;

    QString m_owner;
    sqlite3 *m_db;
    QString m_table;
    std::vector<ResultColumn> m_result;
    std::vector<TableColumn> m_columns;
    QString m_rowIdName; // how the row id is named in statements; empty when the table has none or hides it
    int m_rowIdColumn = -1;
};

} // namespace hunde
