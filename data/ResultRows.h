#pragma once

#include "RowStore.h"
#include "Value.h"

#include <QtGlobal>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace hunde {

// The rows of one result as a query lists them: each held compactly in a RowStore as it was read, or held whole
// while it is edited, inserted or written back.
// - Owns the store, the rows held whole and the order of the listed rows. A row read into the store is listed only
//   when told (listRead), so whoever shows the rows can be told of them before they count.
// - Throws nothing of its own. Rows are addressed by their place in the list, which callers keep in range.
// - Promises: a row's values are the ones read until it is taken out to be held whole (looseRowForEdit); from then
//   on they are the held row's, and its row id is the one read unless a write gave it another.
class ResultRows final {
public:
    // A row held whole: being edited, inserted, or written back. It stays held for as long as the result is open.
    struct Row {
        enum class State { Unchanged, Modified, Inserted };
        qint64 rowId = 0;            // valid only where the result is fetched with row ids
        std::vector<Value> values;   // as shown, edits included; NULL placeholders for on-demand columns
        std::vector<Value> original; // as read, kept once the row is edited; empty while it equals values
        std::vector<bool> changed;   // per column, once edited
        State state = State::Unchanged;
        bool touched = false; // an inserted row that was given a value
    };

    ResultRows() = default;
    Q_DISABLE_COPY_MOVE(ResultRows)
    ~ResultRows() = default;

    // A new layout and no rows: per field, its column in the row fetch (-1 for a field read on demand), and the row
    // id's column (-1: the rows have none).
    void reset(const std::vector<int> &resultColumns, int rowIdColumn);
    // No rows and no layout.
    void clear();

    // Rows read into the store, listed or not.
    int readCount() const { return m_store.size(); }
    // Stores the statement's current row, unlisted.
    void read(sqlite3_stmt *stmt) { m_store.append(stmt); }
    // Lists the rows read since the last listing, after every row listed so far.
    void listRead();

    int count() const { return int(m_rows.size()); }
    bool isEmpty() const { return m_rows.empty(); }

    // The row held whole at that place; nullptr while it is held in the store.
    const Row *looseRow(int row) const;
    // The row at that place held whole, taken out of the store with its values as read where it is not yet.
    Row &looseRowForEdit(int row);
    // A field's value as held in memory: NULL for a field read on demand that was never set.
    Value valueInMemory(int row, int fieldIndex) const;
    std::vector<Value> valuesInMemory(int row) const;
    // 0 where the rows have no row id.
    qint64 rowIdOf(int row) const;

    // A new row with every value NULL, inserted at that place.
    void insertNew(int at);
    void erase(int row);

private:
    RowStore m_store;                // the rows as read, in the order read
    std::vector<int> m_storeColumns; // per field: its column in the store, or -1 for on-demand
    int m_listed = 0;                // rows of the store listed so far
    // The rows in order: a row of the store, or ~index into m_loose for a row held whole.
    std::vector<int> m_rows;
    std::vector<std::unique_ptr<Row>> m_loose;
};

} // namespace hunde
