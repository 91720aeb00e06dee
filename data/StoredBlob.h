#pragma once

#include "BlobStream.h"
#include "Connection.h"
#include "Field.h"
#include "Sqlite.h"
#include "Value.h"

#include <QByteArrayView>
#include <memory>
#include <optional>
#include <vector>

namespace hunde {

// The stored values of a result's rows that are read one row at a time (blobs, pictures, documents): where such a
// value lies in the file, known without reading it, and how it is read, on the query's connection or on another
// connection to the same file, as a thread of its own reads it. A row is found again as a write identifies it, so a
// value is only ever read for the row as read, never for another row that took its place. Every function throws
// Failure when the file cannot be read.

// How the rows of one table or view are found again: its declared key in key order, else every non-blob column as
// read. Generated and hidden columns, and columns the result lacks, are never compared.
struct RowIdentity {
    QString condition;             // " AND <column> IS ?<n>" per compared column, n from 2 on
    std::vector<int> fieldOf;      // per parameter from ?2 on, the result column it compares
    std::vector<QString> computed; // the table's columns computed as they are read, which cannot be streamed
};
RowIdentity lookUpRowIdentity(sqlite3 *db, const QString &table, const std::vector<Field> &fields);

// Where a value lies: the same place in the same state of the file holds the same bytes, so a caller that has one
// already knows the bytes are the same without reading them. A row id is reused once its row is deleted, and a view
// or a table WITHOUT ROWID has none, so the place carries the row as read: it is read only while the row still is.
struct StoredBlob {
    Connection::FileState file;
    QString table;
    QString column;
    std::optional<qint64> rowId; // where the rows have row ids; otherwise the row is found by rowKey alone
    qint64 size = -1;            // in bytes, of a blob that can be read piece by piece; -1 when not known unread
    QString rowCondition;        // the row id as ?1 (bound also without one), then the row as read from ?2 on
    std::vector<Value> rowKey;   // the values as read that rowCondition compares from ?2 on
    // Binds rowCondition's parameters in `stmt`.
    void bindRow(sqlite3_stmt *stmt) const;
    // Read piece by piece from the table (a blob of a row with a row id, not computed) rather than whole.
    bool isStreamed() const { return size >= 0; }
    friend bool operator==(const StoredBlob &, const StoredBlob &) = default;
};

// The value at `place` (table, column, row id, rowCondition and rowKey given) in the file as `connection` reads it
// now, asked at a cost that does not grow with the value: with the file's state, and its size when `streamed` and it
// is a blob. Empty when the row as read is no longer there, or when a value to be streamed is no blob (NULL, text, a
// number: the caller reads it as a value).
std::optional<StoredBlob> locateStoredBlob(const Connection &connection, StoredBlob place, bool streamed);

// The blob read piece by piece through `db`, any connection to the same file; nullptr when it cannot be streamed or
// its row is no longer the row as read (readWholeValue tells which). The stream keeps that connection's read open
// until it is destroyed: an open blob keeps the file read-locked against writers.
std::unique_ptr<BlobStream> openStoredBlob(sqlite3 *db, const StoredBlob &blob);

// A value read whole, as the engine hands out one it cannot stream (a view's column, a table WITHOUT ROWID, a column
// computed as it is read). The bytes are the engine's own, lent without a copy, and stay valid, with the connection's
// read, while this lives.
struct WholeValue {
    sqlite::StatementPtr statement;
    QByteArrayView bytes; // of a blob, or of a text; empty for NULL
};
// Through `db`, any connection to the same file. Empty when the row as read is no longer there, or when, without a
// row id, its values no longer tell it from every other row.
std::optional<WholeValue> readWholeValue(sqlite3 *db, const StoredBlob &blob);

} // namespace hunde
