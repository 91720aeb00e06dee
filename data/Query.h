#pragma once

#include "Connection.h"
#include "Field.h"
#include "SelectStatement.h"
#include "Sqlite.h"
#include "Value.h"

#include <QIODevice>
#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

namespace hunde {

// A named result over one connection: the statement's rows, a current row, and the at-beginning / at-end states that
// record navigators show. Rows are fetched as they are needed; blob columns are never fetched with the rows but read
// for a single row when asked for, so memory does not grow with the pictures and documents of other rows.
class Query : public QObject {
    Q_OBJECT
public:
    Query(const QString &objectName, Connection *connection, bool readOnly, QObject *parent = nullptr);
    ~Query() override;

    Connection *connection() const { return m_connection; }
    bool isReadOnly() const { return m_readOnly; }

    // Closes an open query every time, even for the same statement.
    void setStatement(const SelectStatement &statement);
    const SelectStatement &statement() const { return m_statement; }

    // Opens the connection if needed, prepares the statement and fetches the first row. Throws Failure; on failure the
    // query stays closed.
    void open();
    void close();
    bool isOpen() const { return m_open; }

    // The current result's columns; the list is rebuilt by every open and close.
    const std::vector<Field> &fields() const { return m_fields; }
    // Names compare without regard to ASCII case. Throws Failure "<name> : Field not found : "<column>"".
    Field fieldByName(const QString &name) const;
    std::optional<Field> findField(const QString &name) const;

    // 1-based position of the current row in the whole result; 0 when closed or empty.
    int recordNo() const;
    // Rows of the whole result; fetches every remaining row.
    int recordCount();
    int fetchedCount() const { return int(m_rows.size()); }
    bool allFetched() const { return !m_stmt; }
    // Fetches up to count further rows; returns how many came.
    int fetchMore(int count);
    int currentRow() const { return m_current; }
    bool isEmpty() const { return m_rows.empty(); }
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
    // A value stored as text ends at its first zero byte.
    std::unique_ptr<QIODevice> openStream(const Field &field) const;

signals:
    // Around every change of the whole result: open, close, refresh.
    void resultAboutToChange();
    void resultChanged();
    void rowsAboutToBeFetched(int first, int last);
    void rowsFetched();
    void currentRowChanged(int row);
    // Open/closed, at-beginning/at-end or editing state changed: whatever a navigator shows.
    void stateChanged();

private:
    struct Row {
        qint64 rowId = 0;          // valid only where the result is fetched with row ids
        std::vector<Value> values; // NULL placeholders for on-demand columns
    };

    sqlite3 *db() const;
    void prepareResult();
    bool hasRowIds() const;
    void fetchWholeRows(sqlite::StatementPtr whole);
    void checkField(const Field &field) const;
    void bindParameters(sqlite3_stmt *stmt) const;
    std::optional<Row> stepRow();
    Value readOnDemand(const Row &row, const Field &field) const;
    int storageOnDemand(const Row &row, const Field &field) const;
    void setCurrent(int row);
    void dropResult();

    QPointer<Connection> m_connection;
    bool m_readOnly;
    SelectStatement m_statement;

    bool m_open = false;
    quint64 m_resultId = 0;      // counts every result opened, so fields of an earlier one are told apart
    sqlite::StatementPtr m_stmt; // the pending row fetch; finalized once every row is in
    std::vector<Field> m_fields;
    std::vector<int> m_resultColumn; // per field: its column in the row fetch, or -1 for on-demand
    QString m_rowIdName;             // how the table's row id is selected, empty when rows are fetched whole
    int m_rowIdColumn = -1;
    std::vector<Row> m_rows;
    int m_current = -1;
    bool m_bof = true;
    bool m_eof = true;

    // The on-demand values of the current row, read once each.
    mutable int m_cachedRow = -1;
    mutable std::vector<std::optional<Value>> m_cache;
};

} // namespace hunde
