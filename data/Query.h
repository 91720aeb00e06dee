#pragma once

#include "Connection.h"
#include "Field.h"
#include "ResultReader.h"
#include "ResultRows.h"
#include "RowEditor.h"
#include "SelectStatement.h"
#include "Sqlite.h"
#include "StoredBlob.h"
#include "Value.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

namespace hunde {

// A named result over one connection, with a current row and the at-beginning / at-end states that navigators show.
// The face of three parts it owns: ResultReader reads the result, ResultRows holds its rows, RowEditor edits a row;
// this class moves the current row and tells every change through its signals.
// - Rows are fetched as they are needed. Blob columns are read only for one row, when asked for (value, openStream).
// - Failures throw Failure. A failed open leaves the query closed; a failed post leaves the file as it was and the row
//   in edit with its typed values; a move whose implicit post fails does not happen.
// - After a post the row in memory is the row in the file (keys, defaults and conversions read back).
// - An editable result reads all its rows when it opens, so no pending read holds a lock on the file.
class Query final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Query)
public:
    Query(const QString &objectName, Connection *connection, bool readOnly, QObject *parent = nullptr);
    ~Query() override;

    using EditState = RowEditor::State;

    Connection *connection() const { return m_connection; }
    bool isReadOnly() const { return m_readOnly; }
    bool canModify() const { return m_open && !m_readOnly; }
    EditState editState() const { return m_editor.state(); }
    bool isEditing() const { return m_editor.isEditing(); }

    // Closes an open query every time, even for the same statement.
    void setStatement(const SelectStatement &statement);
    const SelectStatement &statement() const { return m_statement; }

    // Opens the connection if needed, prepares the statement and fetches the first row, or as many rows as set below.
    // Throws Failure; on failure the query stays closed.
    void open();
    // Rows a read-only result reads when it opens, before anyone is told of it; at least 1.
    void setRowsReadOnOpen(int rows) { m_rowsReadOnOpen = qMax(1, rows); }
    void close();
    // Runs another statement in place of the current result, as close, setStatement and open would, but told as one
    // change of the whole result and one new current row, so views and bound controls follow once. A closed query
    // opens. Unposted changes are dropped as close drops them. Throws Failure; on failure the query is closed.
    void reopen(const SelectStatement &statement);
    bool isOpen() const { return m_open; }

    // The current result's columns; the list is rebuilt by every open and close.
    const std::vector<Field> &fields() const { return m_reader.fields(); }
    // Names compare without regard to ASCII case. Throws Failure "<name> : Field not found : "<column>"".
    Field fieldByName(const QString &name) const;
    std::optional<Field> findField(const QString &name) const;

    // 1-based position of the current row in the whole result; 0 when closed or empty.
    int recordNo() const;
    // Rows of the whole result; fetches every remaining row.
    int recordCount();
    int fetchedCount() const { return m_rows.count(); }
    bool allFetched() const { return !m_reader.isReading(); }
    // Fetches up to count further rows; returns how many came.
    int fetchMore(int count);
    int currentRow() const { return m_current; }
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool isBof() const { return m_bof; }
    bool isEof() const { return m_eof; }

    void first();
    void prior();
    void next();
    void last();
    // Runs the statement again and stays at the same position where the result still reaches it.
    void refresh();
    // Makes a fetched row current, as a click into a grid does; staying on the current row changes nothing.
    void moveTo(int row);

    // The value of the current row (NULL without one or while closed) or of a fetched row; blob columns are read
    // on demand. Throws Failure for a field of an earlier result.
    Value value(const Field &field) const;
    Value valueAt(int row, const Field &field) const;
    QString text(const QString &fieldName) const;
    // The bytes of the current row's value, streamed from the file for blobs; empty when there is no current row.
    // A value stored as text ends at its first zero byte. Throws Failure when the file cannot be read, or when the
    // row is no longer in the file (deleted, or its row id taken by another row): a missing document is not empty.
    std::unique_ptr<QIODevice> openStream(const Field &field) const;

    // Where the current row's value of `field` lies (data/StoredBlob.h), asked at a cost that does not grow with it
    // and without reading it. Empty when the value is not read from the file one row at a time: a column fetched
    // with its rows, a row inserted or changed in memory, no current row, a closed query, the row no longer in the
    // file, a blob column of a table with row ids holding no blob; value() then has it. Throws Failure for a field of
    // an earlier result or when the file cannot be read.
    using StoredBlob = hunde::StoredBlob;
    std::optional<StoredBlob> storedBlob(const Field &field) const;
    // The blob read piece by piece, when the current row's value of `field` still is `blob`; nullptr when it is not
    // (another row, a closed query, the file written since) or cannot be streamed (then value() reads it). An open
    // blob keeps the file read-locked against other writers: close it before returning to the event loop. Throws
    // Failure when the file cannot be read.
    std::unique_ptr<BlobStream> openBlob(const Field &field, const StoredBlob &blob) const;
    // The same blob read through another connection to the same file, as a thread of its own reads it.
    static std::unique_ptr<BlobStream> openStoredBlob(sqlite3 *db, const StoredBlob &blob) {
        return hunde::openStoredBlob(db, blob);
    }

    // Editing. Each does nothing on a read-only or closed query and throws Failure when a write fails.
    // The current row into edit state; on an empty result, a new row is appended instead.
    void edit();
    // A new empty row before the current one, or at the end; the row left first is posted or dropped.
    void insert();
    void append();
    // Changes the current row in memory, entering edit state; nothing is written before a post.
    void setValue(const Field &field, const Value &value);
    // The typed text as the stored value by the column's kind: empty as NULL, yes/no as "Y"/"N", numbers as numbers.
    void setText(const Field &field, const QString &text);
    // Writes the current row when it changed (one UPDATE of the changed columns, or one INSERT) and returns to browse.
    void post();
    // The row returns to its values as read; an inserted row is dropped.
    void cancel();
    // Deletes the current row from the file (a row never posted is only dropped); callers ask the user first.
    void deleteRecord();
    // Leaves the current row as a move does: posts a modified row, drops an untouched inserted one.
    void checkBrowseMode();
    // True when the current row holds changes that are not written yet.
    bool isModified() const;

signals:
    // Around every change of the whole result: open, close, refresh.
    void resultAboutToChange();
    void resultChanged();
    void rowsAboutToBeFetched(int first, int last);
    void rowsFetched();
    void currentRowChanged(int row);
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    // Values of a row changed in memory: edited, posted (the file may have filled in defaults or a key) or cancelled.
    void rowChanged(int row);
    // Open/closed, at-beginning/at-end or editing state changed: whatever a navigator shows.
    void stateChanged();

private:
    using Row = ResultRows::Row;

    sqlite3 *db() const;
    void readResult();
    void checkField(const Field &field) const;
    // By position in the result: a row id may since hold another row, which must not be read for it.
    Value readOnDemand(int row, const Field &field) const;
    std::optional<Value> readOnDemandIfThere(int row, const Field &field) const;
    const RowIdentity &rowIdentity() const;
    // How rowCondition of a StoredBlob finds the row: by its row id where the rows have one, and the row as read.
    QString rowCondition() const;
    std::vector<Value> rowKeyOf(int row) const;
    // The held rows as the blob reading asks for them.
    const Row *looseRow(int row) const { return m_rows.looseRow(row); }
    Value valueInMemory(int row, int fieldIndex) const { return m_rows.valueInMemory(row, fieldIndex); }
    qint64 rowIdOf(int row) const { return m_rows.rowIdOf(row); }
    void setCurrent(int row);
    void dropResult();
    void readTableInfo();
    void insertRow(int at);
    void dropCurrentRow();
    Row &currentRowForEdit();

    QPointer<Connection> m_connection;
    bool m_readOnly;
    SelectStatement m_statement;

    bool m_open = false;
    int m_rowsReadOnOpen = 1;
    quint64 m_resultId = 0; // counts every result opened, so fields of an earlier one are told apart
    ResultReader m_reader;
    ResultRows m_rows;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;
    RowEditor m_editor;

    // The on-demand values of the current row, read once each.
    mutable int m_cachedRow = -1;
    mutable std::vector<std::optional<Value>> m_cache;
    // How this result's rows are known again in the file, looked up once per result when a blob is first read.
    mutable std::optional<std::pair<quint64, RowIdentity>> m_identity;
};

} // namespace hunde
