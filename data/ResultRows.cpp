/*
 * Keeps a result's rows in display order as a list of integers, so edits and inserts never disturb
 * the store's own order. A slot of zero or more is a row number in the store; a negative one is
 * the complement of an index into the rows held whole. Reads go through the slot, and taking a row
 * out for editing rewrites its slot in place.
 */
#include "ResultRows.h"

namespace hunde {

// The store gets only the fetched fields, packed together: resultColumns {1, -1, 2} gives store
// columns {1, 2} and m_storeColumns {0, -1, 1}.
void ResultRows::reset(const std::vector<int> &resultColumns, int rowIdColumn) {
    std::vector<int> columns;
    m_storeColumns.assign(resultColumns.size(), -1);
    for (size_t i = 0; i < resultColumns.size(); ++i) {
        if (resultColumns[i] < 0)
            continue;
        m_storeColumns[i] = int(columns.size());
        columns.push_back(resultColumns[i]);
    }
    m_store.reset(std::move(columns), rowIdColumn);
    m_listed = 0;
    m_rows.clear();
    m_loose.clear();
}

void ResultRows::clear() {
    m_store.clear();
    m_storeColumns.clear();
    m_listed = 0;
    m_rows.clear();
    m_loose.clear();
}

void ResultRows::listRead() {
    // m_listed counts store rows, not list entries, so inserted or erased rows never cause one to
    // be listed twice or skipped.
    for (; m_listed < m_store.size(); ++m_listed)
        m_rows.push_back(m_listed);
}

const ResultRows::Row *ResultRows::looseRow(int row) const {
    const int slot = m_rows[size_t(row)];
    // The complement, unlike a minus sign, also makes index 0 negative: ~0 is -1, and ~-1 is 0
    // again.
    const int loose = ~slot; // a negative slot names a row held whole
    return slot < 0 ? m_loose[size_t(loose)].get() : nullptr;
}

ResultRows::Row &ResultRows::looseRowForEdit(int row) {
    int &slot = m_rows[size_t(row)];
    if (const int loose = ~slot; slot < 0)
        return *m_loose[size_t(loose)];
    auto loose = std::make_unique<Row>();
    loose->rowId = m_store.rowId(slot);
    // Read while the slot still names the store row; once it is rewritten below, the lookup would
    // go to the held row itself.
    loose->values = valuesInMemory(row);
    m_loose.push_back(std::move(loose));
    slot = ~int(m_loose.size() - 1);
    return *m_loose.back();
}

Value ResultRows::valueInMemory(int row, int fieldIndex) const {
    if (const Row *loose = looseRow(row))
        return loose->values[size_t(fieldIndex)];
    const int column = m_storeColumns[size_t(fieldIndex)];
    return column < 0 ? Value() : m_store.value(m_rows[size_t(row)], column);
}

std::vector<Value> ResultRows::valuesInMemory(int row) const {
    std::vector<Value> values;
    values.reserve(m_storeColumns.size());
    for (int i = 0; i < int(m_storeColumns.size()); ++i)
        values.push_back(valueInMemory(row, i));
    return values;
}

qint64 ResultRows::rowIdOf(int row) const {
    const Row *loose = looseRow(row);
    return loose ? loose->rowId : m_store.rowId(m_rows[size_t(row)]);
}

void ResultRows::insertNew(int at) {
    auto row = std::make_unique<Row>();
    row->values.resize(m_storeColumns.size());
    row->changed.assign(m_storeColumns.size(), false);
    row->state = Row::State::Inserted;
    m_loose.push_back(std::move(row));
    m_rows.insert(m_rows.begin() + at, ~int(m_loose.size() - 1));
}

void ResultRows::erase(int row) {
    const int slot = m_rows[size_t(row)];
    // Only the pointer is emptied; removing the entry would shift the indexes that other slots
    // hold.
    if (const int loose = ~slot; slot < 0)
        m_loose[size_t(loose)].reset();
    m_rows.erase(m_rows.begin() + row);
}

} // namespace hunde
