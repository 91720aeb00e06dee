#pragma once

#include "Field.h"
#include "SelectStatement.h"
#include "Sqlite.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace hunde {

class ResultRows;

// The reading of one result: its statement prepared, bound and stepped row by row into the rows a query holds.
// - Owns the statement that steps the result, until every row is in, and the plan of the last statement text it
//   prepared: what preparing it found out, and its statement, which the same text with other parameters resets and
//   binds anew instead of preparing it and looking up the table again. The engine prepares a kept statement anew
//   when the schema changed; the facts are then looked up afresh before the first row is stored.
// - Where the table has row ids, blob columns are left out of the row fetch; they are read for one row at a time, by
//   row id (rowIdName). A row that comes without a row id has the rows fetched whole instead.
// - prepare and step throw Failure: the engine's, or a row too large to hold. After one the caller drops the result
//   (clear); a failed step ends the read and forgets the plan, so the next run looks everything up again.
// - Promises: the fields are final once the first row is in, and carry the result id given to prepare.
class ResultReader final {
public:
    ResultReader();
    ~ResultReader();
    Q_DISABLE_COPY_MOVE(ResultReader)

    // Prepares and binds `statement` on `db` and lays out `rows` for its rows, with none read yet. A read-only result
    // without row ids whose rows can be told apart reads its blob columns only when asked, by the row as read.
    void prepare(sqlite3 *db, const SelectStatement &statement, quint64 resultId, bool readOnly, ResultRows &rows);
    // Reads the next row into `rows`; false once every row is in, when the statement is released.
    bool step(ResultRows &rows);
    // Ends the read: the file is released, and the statement goes back to its plan.
    void release();
    // Releases the read and forgets the result's fields; the plan is kept.
    void clear();

    // True while rows are left to read.
    bool isReading() const { return bool(m_stmt); }
    const std::vector<Field> &fields() const { return m_fields; }
    std::optional<Field> findField(const QString &name) const;
    // How the table's row id is selected; empty when the rows are fetched whole.
    const QString &rowIdName() const { return m_rowIdName; }

private:
    // What preparing a statement text found out, and its statement, kept between runs: every keystroke runs the same
    // text with other parameters.
    struct Plan {
        sqlite3 *db = nullptr;
        QString sql;
        std::vector<Field> fields;
        std::vector<int> resultColumns;
        QString rowIdName;
        int rowIdColumn = -1;
        sqlite::StatementPtr stmt; // empty while a result steps it
        int reprepared = 0;        // the engine's count of fresh preparations when the facts were looked up
    };

    void prepareResult(ResultRows &rows);
    bool reusePlan();
    void keepPlan();
    void fetchWholeRows(sqlite::StatementPtr whole);
    void bindParameters(sqlite3_stmt *stmt) const;
    void layOut(ResultRows &rows) const;

    sqlite3 *m_db = nullptr;
    SelectStatement m_statement;
    quint64 m_resultId = 0;
    sqlite::StatementPtr m_stmt; // the pending row fetch; released once every row is in
    std::unique_ptr<Plan> m_plan;
    bool m_readOnly = false;   // a read-only result without row ids finds its rows' blobs by the rows as read
    bool m_stmtOfPlan = false; // m_stmt is the plan's statement, to be handed back to it
    bool m_planReused = false; // the plan was made by an earlier run and its first row is not stepped yet
    std::vector<Field> m_fields;
    std::vector<int> m_resultColumns; // per field: its column in the row fetch, or -1 for on-demand
    QString m_rowIdName;              // how the table's row id is selected, empty when rows are fetched whole
    int m_rowIdColumn = -1;
};

} // namespace hunde
