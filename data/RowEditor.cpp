/*
 * Carries a held row through an edit: values are changed in memory against a snapshot of the row
 * as read, then either put back or written through the RowWriter. The edit state belongs to the
 * editor, while the change flags and snapshot live in the row passed in. readTableInfo has to come
 * before a post that writes or a delete, since both use the writer it creates.
 */
#include "RowEditor.h"

#include <algorithm>
#include <optional>

namespace hunde {

RowEditor::~RowEditor() = default;

void RowEditor::readTableInfo(const QString &owner, sqlite3 *db, const QString &table,
                              const std::vector<Field> &fields) {
    std::vector<RowWriter::ResultColumn> columns;
    columns.reserve(fields.size());
    for (const Field &field : fields)
        columns.push_back({field.name, !field.onDemand});
    m_writer = std::make_unique<RowWriter>(owner, db, table, std::move(columns));
}

void RowEditor::clear() {
    m_state = State::Browse;
    m_writer.reset();
}

void RowEditor::beginEdit() {
    if (m_state == State::Browse)
        m_state = State::Edit;
}

// An inserted row counts only once it was given a value, so a new row left blank has nothing to
// save.
bool RowEditor::isModified(const ResultRows::Row *row) const {
    if (m_state == State::Browse || !row)
        return false;
    return row->state == ResultRows::Row::State::Inserted ? row->touched
                                                          : row->state == ResultRows::Row::State::Modified;
}

void RowEditor::setValue(ResultRows::Row &row, const Field &field, const Value &value) {
    using RowState = ResultRows::Row::State;
    const auto i = size_t(field.index);
    // The snapshot is taken at the first change only, so later ones still compare with the value
    // as read: 5 typed over as 7 and then back to 5 clears the flag, and the row is Unchanged if
    // no other column is flagged.
    if (row.original.empty())
        row.original = row.values;
    if (row.changed.empty())
        row.changed.assign(row.values.size(), false);
    row.values[i] = value;
    row.changed[i] = row.state == RowState::Inserted || !(row.original[i] == value) || field.onDemand;
    if (row.state == RowState::Inserted)
        row.touched = true;
    else
        row.state = std::any_of(row.changed.begin(), row.changed.end(), [](bool c) { return c; }) ? RowState::Modified
                                                                                                  : RowState::Unchanged;
}

bool RowEditor::cancel(ResultRows::Row &row) {
    m_state = State::Browse;
    if (row.state == ResultRows::Row::State::Inserted)
        return false;
    // An empty snapshot means no value was ever set, so the values already are those as read.
    if (!row.original.empty())
        row.values = row.original;
    row.original.clear();
    row.changed.clear();
    row.state = ResultRows::Row::State::Unchanged;
    return true;
}

// An unchanged row is not written and just ends the edit, while an inserted row is written even if
// no value was typed. The state changes only after the write, so a throw leaves the edit open.
void RowEditor::post(ResultRows::Row &row) {
    using RowState = ResultRows::Row::State;
    if (row.changed.empty())
        row.changed.assign(row.values.size(), false);
    // Work on a copy: a failed write leaves the row exactly as typed.
    ResultRows::Row written = row;
    std::optional<StoredRow> stored;
    if (written.state == RowState::Inserted) {
        stored = m_writer->run(m_writer->insertStatement(written.values));
    } else if (written.state == RowState::Modified) {
        stored = m_writer->run(m_writer->updateStatement(written.values, valuesAsRead(written), written.changed));
    }
    if (stored) {
        // What the file holds: keys and defaults the engine filled in, values as their columns converted them.
        for (size_t i = 0; i < stored->values.size() && i < written.values.size(); ++i) {
            // A column without a stored value keeps the one typed.
            if (stored->values[i])
                written.values[i] = *stored->values[i];
        }
        if (stored->rowId)
            written.rowId = *stored->rowId;
    }
    // With the snapshot gone, the values just written become the baseline for the next edit. It is
    // cleared only now because the UPDATE needs the old values.
    written.original.clear();
    written.changed.clear();
    written.state = RowState::Unchanged;
    written.touched = false;
    row = std::move(written);
    m_state = State::Browse;
}

void RowEditor::deleteStored(const std::vector<Value> &asRead) const {
    m_writer->run(m_writer->deleteStatement(asRead));
}

// The reference points into the row, so it must be used before the row's values or snapshot
// change.
const std::vector<Value> &RowEditor::valuesAsRead(const ResultRows::Row &row) {
    return row.original.empty() ? row.values : row.original;
}

} // namespace hunde
