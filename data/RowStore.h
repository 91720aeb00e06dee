#pragma once

#include "Value.h"

#include <QByteArray>
#include <sqlite3.h>
#include <vector>

namespace hunde {

// Rows as a statement gave them, held at about what their values cost: the rows of a batch share one buffer of the
// values' bytes, and each value is its kind, offset and size in it. A Value is made only when one is asked for, so a
// list of a hundred thousand rows does not hold a hundred thousand vectors of objects.
class RowStore final {
public:
    // The statement columns each stored column is read from, and the column of the row id (-1: rows have none).
    void reset(std::vector<int> resultColumns, int rowIdColumn);
    void clear();

    int size() const { return m_size; }
    int columnCount() const { return int(m_resultColumns.size()); }
    // Appends the statement's current row. Throws Failure for a row whose values' bytes its batch cannot address
    // (more than 4 GiB of short values in one batch); the store is then as it was.
    void append(sqlite3_stmt *stmt);
    Value value(int row, int column) const;
    // 0 when the rows have no row id.
    qint64 rowId(int row) const;

private:
    // Kind in the low bits of sizeAndKind, the size in bytes above them.
    struct Cell {
        quint32 offset = 0; // into the batch's bytes; the value itself for a small integer; the index of a large value
        quint32 sizeAndKind = 0;
    };
    struct Batch {
        std::vector<Cell> cells;
        std::vector<char> bytes;
        // Long values keep their own array, so asking for one shares it instead of copying megabytes.
        std::vector<QByteArray> large;
        std::vector<qint64> rowIds;
    };

    std::vector<int> m_resultColumns;
    int m_rowIdColumn = -1;
    std::vector<Batch> m_batches;
    int m_size = 0;
};

} // namespace hunde
