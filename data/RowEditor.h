#pragma once

#include "Field.h"
#include "ResultRows.h"
#include "RowWriter.h"
#include "Value.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace hunde {

// The editing of a result's current row: the edit state, the changes typed into the row held whole, and their write.
// - Owns the edit state and, for an editable result, the RowWriter that knows its table (readTableInfo).
// - Throws Failure when the table cannot be described or a write fails. A failed post leaves the row exactly as
//   typed and the state as it was; a failed delete leaves the state as it was.
// - Promises: after a post the row holds what the file holds (keys, defaults and conversions read back), its row id
//   is the file's, and it is unchanged; after a cancel it holds its values as read.
class RowEditor final {
public:
    enum class State { Browse, Edit, Insert };

    RowEditor() = default;
    ~RowEditor();
    Q_DISABLE_COPY_MOVE(RowEditor)

    // Describes the result's table for writes: `owner` names the failures, as the query the rows belong to.
    void readTableInfo(const QString &owner, sqlite3 *db, const QString &table, const std::vector<Field> &fields);
    // Back to browsing a result that is not edited.
    void clear();

    State state() const { return m_state; }
    bool isEditing() const { return m_state != State::Browse; }
    // Edit state, from browsing; an insert or an edit under way stays as it is.
    void beginEdit();
    void beginInsert() { m_state = State::Insert; }
    // Back to browsing, with no write: the row left is dropped by the caller or stays as it is.
    void endEdit() { m_state = State::Browse; }

    // True when `row` holds changes that are not written yet.
    bool isModified(const ResultRows::Row *row) const;
    // Changes one value of the row in memory and marks it changed where it differs from the value as read; a value
    // read on demand counts as changed, as it was never compared.
    static void setValue(ResultRows::Row &row, const Field &field, const Value &value);
    // The row's values as read and back to browsing; false for an inserted row, which has none and is to be dropped.
    bool cancel(ResultRows::Row &row);
    // Writes a modified or inserted row (one UPDATE of the changed columns, or one INSERT) and goes back to browsing.
    void post(ResultRows::Row &row);
    // Deletes the row stored with these values as read.
    void deleteStored(const std::vector<Value> &asRead) const;
    // A held row's values as it was read from the file.
    static const std::vector<Value> &valuesAsRead(const ResultRows::Row &row);

private:
    State m_state = State::Browse;
    std::unique_ptr<RowWriter> m_writer; // editable results only
};

} // namespace hunde
