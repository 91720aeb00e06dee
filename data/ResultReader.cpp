#include "ResultReader.h"

#include "ResultRows.h"
#include "StoredBlob.h"
#include "Value.h"

#include <QStringList>

namespace hunde {

ResultReader::ResultReader() = default;

ResultReader::~ResultReader() = default;

void ResultReader::prepare(sqlite3 *db, const SelectStatement &statement, quint64 resultId, bool readOnly,
                           ResultRows &rows) {
    m_db = db;
    m_statement = statement;
    m_resultId = resultId;
    m_readOnly = readOnly;
    prepareResult(rows);
}

void ResultReader::bindParameters(sqlite3_stmt *stmt) const {
    int index = 1;
    for (const QVariant &param : m_statement.params)
        sqlite::bind(stmt, index++, valueFromVariant(param));
}

void ResultReader::prepareResult(ResultRows &rows) {
    if (reusePlan()) {
        layOut(rows);
        return;
    }
    // The statement as written gives the result's columns and declared types; it is never stepped.
    sqlite::StatementPtr whole = sqlite::prepare(m_db, m_statement.sql());
    const int columns = sqlite3_column_count(whole.get());
    bool anyOnDemand = false;
    for (int i = 0; i < columns; ++i) {
        Field field;
        field.name = QString::fromUtf8(sqlite3_column_name(whole.get(), i));
        field.declaredType = QString::fromUtf8(sqlite3_column_decltype(whole.get(), i));
        field.type = fieldTypeFromDeclared(field.declaredType);
        field.index = i;
        field.onDemand = isReadOnDemand(field.type.kind);
        field.result = m_resultId;
        anyOnDemand = anyOnDemand || field.onDemand;
        m_fields.push_back(field);
    }

    if (anyOnDemand && sqlite::hasRowIds(m_db, m_statement.table)) {
        // Select the row id and the other columns; blob columns are read later by row id. A row id hidden by columns
        // of all its names: the rows are then found as without one.
        for (const char *alias : {"rowid", "_rowid_", "oid"}) {
            if (!findField(QLatin1String(alias))) {
                m_rowIdName = QLatin1String(alias);
                break;
            }
        }
    }
    // Without row ids (a view, a table WITHOUT ROWID) a read-only result finds a row's blobs again by the row as read,
    // so they are read only for the row shown; an editable one, or one whose rows cannot be told apart, holds its
    // rows whole.
    if (anyOnDemand && (!m_rowIdName.isEmpty() ||
                        (m_readOnly && !lookUpRowIdentity(m_db, m_statement.table, m_fields).fieldOf.empty()))) {
        QStringList selected;
        if (!m_rowIdName.isEmpty())
            selected << sqlite::quoteIdentifier(m_rowIdName);
        for (const Field &field : m_fields) {
            m_resultColumns.push_back(field.onDemand ? -1 : int(selected.size()));
            if (!field.onDemand)
                selected << sqlite::quoteIdentifier(field.name);
        }
        // The statement as written stays inside, so an ordering by column position still counts the table's columns;
        // the engine flattens the sub-select, and the blobs never pass through its sorter.
        sqlite3_stmt *lean = nullptr;
        const QByteArray sql =
            QStringLiteral("SELECT %1 FROM (%2)")
                .arg(selected.join(QLatin1String(", ")),
                     m_statement.selectSql(m_rowIdName.isEmpty() ? QStringLiteral("*")
                                                                 : QStringLiteral("*, ") + m_rowIdName))
                .toUtf8();
        if (sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &lean, nullptr) == SQLITE_OK) {
            m_stmt.reset(lean);
            m_rowIdColumn = m_rowIdName.isEmpty() ? -1 : 0;
        } else {
            sqlite3_finalize(lean);
            m_rowIdName.clear();
            m_resultColumns.clear();
        }
    }
    if (!m_stmt)
        fetchWholeRows(std::move(whole));
    bindParameters(m_stmt.get());
    keepPlan();
    layOut(rows);
}

void ResultReader::layOut(ResultRows &rows) const {
    rows.reset(m_resultColumns, m_rowIdColumn);
}

bool ResultReader::reusePlan() {
    if (!m_plan || !m_plan->stmt || m_plan->db != m_db || m_plan->sql != m_statement.sql())
        return false;
    m_fields = m_plan->fields;
    for (Field &field : m_fields)
        field.result = m_resultId;
    m_resultColumns = m_plan->resultColumns;
    m_rowIdName = m_plan->rowIdName;
    m_rowIdColumn = m_plan->rowIdColumn;
    m_stmt = std::move(m_plan->stmt);
    m_stmtOfPlan = true;
    m_planReused = true;
    bindParameters(m_stmt.get());
    return true;
}

void ResultReader::keepPlan() {
    m_plan = std::make_unique<Plan>(
        Plan{m_db, m_statement.sql(), m_fields, m_resultColumns, m_rowIdName, m_rowIdColumn, {}, 0});
    m_stmtOfPlan = true;
    m_planReused = false;
}

void ResultReader::release() {
    if (m_stmt && m_stmtOfPlan && m_plan && !m_plan->stmt) {
        sqlite3_reset(m_stmt.get()); // ends the read and releases the file
        m_plan->stmt = std::move(m_stmt);
    }
    m_stmt.reset();
    m_stmtOfPlan = false;
    m_planReused = false;
}

void ResultReader::clear() {
    release();
    m_fields.clear();
    m_resultColumns.clear();
    m_rowIdName.clear();
    m_rowIdColumn = -1;
}

void ResultReader::fetchWholeRows(sqlite::StatementPtr whole) {
    m_rowIdName.clear();
    m_rowIdColumn = -1;
    m_resultColumns.clear();
    for (Field &field : m_fields) {
        m_resultColumns.push_back(field.index);
        field.onDemand = false;
    }
    m_stmt = std::move(whole);
}

std::optional<Field> ResultReader::findField(const QString &name) const {
    for (const Field &field : m_fields) {
        if (sqlite::sameName(field.name, name))
            return field;
    }
    return std::nullopt;
}

bool ResultReader::step(ResultRows &rows) {
    if (!m_stmt)
        return false;
    sqlite3_stmt *stmt = m_stmt.get();
    const int rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        m_stmt.reset();
        m_stmtOfPlan = false;
        m_plan.reset(); // the next run looks everything up again
        throw sqlite::error(rc);
    }
    if (m_stmtOfPlan && rows.readCount() == 0) {
        const int reprepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (m_planReused && reprepared != m_plan->reprepared) {
            // Prepared anew for a changed schema: its columns, their types and the table's row ids may differ
            // from what the plan says. No one holds this result's fields before its first row is in.
            m_stmt.reset();
            m_stmtOfPlan = false;
            m_plan.reset();
            clear();
            prepareResult(rows);
            return step(rows);
        }
        m_plan->reprepared = reprepared;
        m_planReused = false;
    }
    if (rc == SQLITE_DONE) {
        release();
        return false;
    }
    if (m_rowIdColumn >= 0 && sqlite3_column_type(stmt, m_rowIdColumn) == SQLITE_NULL) {
        // No row id leads back to this row, so its blobs could never be read later: take the rows whole. This is
        // only ever seen on the first row, before anyone holds the fields.
        if (rows.readCount() > 0) {
            m_stmt.reset();
            throw sqlite::error(SQLITE_MISMATCH);
        }
        m_stmtOfPlan = false;
        fetchWholeRows(sqlite::prepare(m_db, m_statement.sql()));
        bindParameters(m_stmt.get());
        keepPlan();
        layOut(rows);
        return step(rows);
    }
    try {
        rows.read(stmt);
    } catch (...) {
        // A row that cannot be held ends the result, as one the engine cannot read does.
        m_stmt.reset();
        m_stmtOfPlan = false;
        m_plan.reset();
        throw;
    }
    return true;
}

} // namespace hunde
