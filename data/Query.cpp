#include "Query.h"

#include "BlobStream.h"
#include "Connection.h"

#include <QBuffer>
#include <algorithm>

namespace hunde {

Query::Query(const QString &objectName, Connection *connection, bool readOnly, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_readOnly(readOnly) {
    setObjectName(objectName);
}

Query::~Query() = default;

sqlite3 *Query::db() const {
    if (!m_connection || !m_connection->handle())
        throw sqlite::error(SQLITE_MISUSE);
    return m_connection->handle();
}

void Query::setStatement(const SelectStatement &statement) {
    close();
    m_statement = statement;
}

void Query::bindParameters(sqlite3_stmt *stmt) const {
    int index = 1;
    for (const QVariant &param : m_statement.params)
        sqlite::bind(stmt, index++, valueFromVariant(param));
}

void Query::prepareResult() {
    ++m_resultId;
    if (reusePlan()) {
        resetStore();
        return;
    }
    // The statement as written gives the result's columns and declared types; it is never stepped.
    sqlite::StatementPtr whole = sqlite::prepare(db(), m_statement.sql());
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

    if (anyOnDemand && sqlite::hasRowIds(db(), m_statement.table)) {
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
    if (anyOnDemand && (!m_rowIdName.isEmpty() || (m_readOnly && !rowIdentity().fieldOf.empty()))) {
        QStringList selected;
        if (!m_rowIdName.isEmpty())
            selected << sqlite::quoteIdentifier(m_rowIdName);
        for (const Field &field : m_fields) {
            m_resultColumn.push_back(field.onDemand ? -1 : int(selected.size()));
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
        if (sqlite3_prepare_v2(db(), sql.constData(), int(sql.size()), &lean, nullptr) == SQLITE_OK) {
            m_stmt.reset(lean);
            m_rowIdColumn = m_rowIdName.isEmpty() ? -1 : 0;
        } else {
            sqlite3_finalize(lean);
            m_rowIdName.clear();
        }
    }
    if (!m_stmt)
        fetchWholeRows(std::move(whole));
    bindParameters(m_stmt.get());
    keepPlan();
    resetStore();
}

void Query::resetStore() {
    std::vector<int> columns;
    m_storeColumn.assign(m_fields.size(), -1);
    for (size_t i = 0; i < m_fields.size() && i < m_resultColumn.size(); ++i) {
        if (m_resultColumn[i] < 0)
            continue;
        m_storeColumn[i] = int(columns.size());
        columns.push_back(m_resultColumn[i]);
    }
    m_store.reset(std::move(columns), m_rowIdColumn);
}

bool Query::reusePlan() {
    if (!m_plan || !m_plan->stmt || m_plan->db != db() || m_plan->sql != m_statement.sql())
        return false;
    m_fields = m_plan->fields;
    for (Field &field : m_fields)
        field.result = m_resultId;
    m_resultColumn = m_plan->resultColumn;
    m_rowIdName = m_plan->rowIdName;
    m_rowIdColumn = m_plan->rowIdColumn;
    m_stmt = std::move(m_plan->stmt);
    m_stmtOfPlan = true;
    m_planReused = true;
    bindParameters(m_stmt.get());
    return true;
}

void Query::keepPlan() {
    m_plan.reset(new Plan{db(), m_statement.sql(), m_fields, m_resultColumn, m_rowIdName, m_rowIdColumn, {}, 0});
    m_stmtOfPlan = true;
    m_planReused = false;
}

void Query::releaseStatement() {
    if (m_stmt && m_stmtOfPlan && m_plan && !m_plan->stmt) {
        sqlite3_reset(m_stmt.get()); // ends the read and releases the file
        m_plan->stmt = std::move(m_stmt);
    }
    m_stmt.reset();
    m_stmtOfPlan = false;
    m_planReused = false;
}

void Query::fetchWholeRows(sqlite::StatementPtr whole) {
    m_rowIdName.clear();
    m_rowIdColumn = -1;
    m_resultColumn.clear();
    for (Field &field : m_fields) {
        m_resultColumn.push_back(field.index);
        field.onDemand = false;
    }
    m_stmt = std::move(whole);
}

bool Query::stepRow() {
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
    if (m_stmtOfPlan && m_store.size() == 0) {
        const int reprepared = sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        if (m_planReused && reprepared != m_plan->reprepared) {
            // Prepared anew for a changed schema: its columns, their types and the table's row ids may differ
            // from what the plan says. No one holds this result's fields before its first row is in.
            m_stmt.reset();
            m_stmtOfPlan = false;
            m_plan.reset();
            m_fields.clear();
            m_resultColumn.clear();
            m_rowIdName.clear();
            m_rowIdColumn = -1;
            prepareResult();
            return stepRow();
        }
        m_plan->reprepared = reprepared;
        m_planReused = false;
    }
    if (rc == SQLITE_DONE) {
        releaseStatement();
        return false;
    }
    if (m_rowIdColumn >= 0 && sqlite3_column_type(stmt, m_rowIdColumn) == SQLITE_NULL) {
        // No row id leads back to this row, so its blobs could never be read later: take the rows whole. This is
        // only ever seen on the first row, before anyone holds the fields.
        if (m_store.size() > 0) {
            m_stmt.reset();
            throw sqlite::error(SQLITE_MISMATCH);
        }
        m_stmtOfPlan = false;
        fetchWholeRows(sqlite::prepare(db(), m_statement.sql()));
        bindParameters(m_stmt.get());
        keepPlan();
        resetStore();
        return stepRow();
    }
    m_store.append(stmt);
    return true;
}

void Query::open() {
    if (m_open)
        return;
    if (!m_connection)
        throw sqlite::error(SQLITE_MISUSE);
    m_connection->open();

    emit resultAboutToChange();
    try {
        readResult();
    } catch (...) {
        dropResult();
        emit resultChanged();
        emit stateChanged();
        throw;
    }
    emit resultChanged();
    emit currentRowChanged(m_current);
    emit stateChanged();
}

void Query::reopen(const SelectStatement &statement) {
    if (!m_open) {
        m_statement = statement;
        open();
        return;
    }
    if (!m_connection)
        throw sqlite::error(SQLITE_MISUSE);
    emit resultAboutToChange();
    try {
        dropResult();
        m_statement = statement;
        readResult();
    } catch (...) {
        dropResult();
        emit resultChanged();
        emit currentRowChanged(-1);
        emit stateChanged();
        throw;
    }
    emit resultChanged();
    // The same position is another row now, so it is told even when it is the first row again.
    emit currentRowChanged(m_current);
    emit stateChanged();
}

void Query::readResult() {
    prepareResult();
    if (!m_readOnly) {
        readTableInfo();
        // Every row now: a pending read would keep the file read-locked while the user edits.
        while (stepRow()) {
        }
    } else {
        while (m_store.size() < m_rowsReadOnOpen && stepRow()) {
        }
    }
    appendFetched(0);
    m_open = true;
    m_current = m_rows.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.empty();
}

void Query::dropResult() {
    releaseStatement();
    m_editState = EditState::Browse;
    m_writer.reset();
    m_fields.clear();
    m_resultColumn.clear();
    m_rowIdName.clear();
    m_rowIdColumn = -1;
    m_store.clear();
    m_storeColumn.clear();
    m_rows.clear();
    m_loose.clear();
    m_open = false;
    m_current = -1;
    m_bof = m_eof = true;
    m_cachedRow = -1;
    m_cache.clear();
}

void Query::close() {
    if (!m_open)
        return;
    emit resultAboutToChange();
    dropResult();
    emit resultChanged();
    emit currentRowChanged(-1);
    emit stateChanged();
}

std::optional<Field> Query::findField(const QString &name) const {
    for (const Field &field : m_fields) {
        if (sqlite::sameName(field.name, name))
            return field;
    }
    return std::nullopt;
}

Field Query::fieldByName(const QString &name) const {
    if (auto field = findField(name))
        return *field;
    throw Failure(QStringLiteral("%1 : Field not found : \"%2\"").arg(objectName(), name));
}

int Query::recordNo() const {
    return m_open && m_current >= 0 ? m_current + 1 : 0;
}

int Query::fetchMore(int count) {
    if (!m_open || !m_stmt || count <= 0)
        return 0;
    const int before = m_store.size();
    auto append = [&] {
        const int fetched = m_store.size() - before;
        if (fetched == 0)
            return;
        const int first = int(m_rows.size());
        emit rowsAboutToBeFetched(first, first + fetched - 1);
        appendFetched(before);
        emit rowsFetched();
    };
    try {
        while (m_store.size() - before < count && stepRow()) {
        }
    } catch (...) {
        append();
        throw;
    }
    const int fetched = m_store.size() - before;
    append();
    return fetched;
}

void Query::appendFetched(int first) {
    for (int row = first; row < m_store.size(); ++row)
        m_rows.push_back(row);
}

int Query::recordCount() {
    while (fetchMore(1024) > 0) {
    }
    return m_open ? int(m_rows.size()) : 0;
}

void Query::setCurrent(int row) {
    if (row == m_current)
        return;
    m_current = row;
    m_cachedRow = -1; // the previous row's pictures and documents are not kept
    m_cache.clear();
    emit currentRowChanged(row);
}

void Query::first() {
    if (!m_open)
        return;
    checkBrowseMode();
    setCurrent(m_rows.empty() ? -1 : 0);
    m_bof = true;
    m_eof = m_rows.empty();
    emit stateChanged();
}

void Query::last() {
    if (!m_open)
        return;
    checkBrowseMode();
    try {
        recordCount();
    } catch (...) {
        // Position and states are as before the move; the rows that did come in stay listed.
        emit stateChanged();
        throw;
    }
    setCurrent(int(m_rows.size()) - 1);
    m_bof = m_rows.empty();
    m_eof = true;
    emit stateChanged();
}

void Query::next() {
    if (!m_open)
        return;
    checkBrowseMode();
    if (m_eof)
        return;
    bool more = false;
    try {
        more = m_current + 1 < int(m_rows.size()) || fetchMore(1) > 0;
    } catch (...) {
        emit stateChanged();
        throw;
    }
    if (more)
        setCurrent(m_current + 1);
    else
        m_eof = true;
    m_bof = false;
    emit stateChanged();
}

void Query::prior() {
    if (!m_open)
        return;
    checkBrowseMode();
    if (m_bof)
        return;
    m_eof = false;
    if (m_current > 0)
        setCurrent(m_current - 1);
    else
        m_bof = true;
    emit stateChanged();
}

void Query::moveTo(int row) {
    if (!m_open || row == m_current || row < 0 || row >= int(m_rows.size()))
        return;
    // Leaving the row may drop an untouched inserted row before the target, which then moves up by one.
    const int before = int(m_rows.size());
    const int left = m_current;
    checkBrowseMode();
    if (int(m_rows.size()) < before && left >= 0 && left < row)
        --row;
    if (row == m_current || row < 0 || row >= int(m_rows.size()))
        return;
    setCurrent(row);
    m_bof = m_eof = false;
    emit stateChanged();
}

void Query::refresh() {
    if (!m_open)
        return;
    checkBrowseMode();
    const int row = m_current;
    close();
    open();
    if (row > 0) {
        while (row >= int(m_rows.size()) && fetchMore(256) > 0) {
        }
        moveTo(qMin(row, int(m_rows.size()) - 1));
    }
}

Value Query::readOnDemand(int row, const Field &field) const {
    // A row gone from the file since it was fetched, or whose row id another row has taken, holds nothing.
    return readOnDemandIfThere(row, field).value_or(Value());
}

std::optional<Value> Query::readOnDemandIfThere(int row, const Field &field) const {
    StoredBlob place;
    place.rowId = rowIdOf(row);
    place.rowKey = rowKeyOf(row);
    sqlite::StatementPtr stmt =
        sqlite::prepare(db(), QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                  .arg(sqlite::quoteIdentifier(field.name), sqlite::quoteIdentifier(m_statement.table),
                                       rowCondition()));
    place.bindRow(stmt.get());
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    sqlite::check(rc, SQLITE_ROW);
    return sqlite::columnValue(stmt.get(), 0);
}

const RowIdentity &Query::rowIdentity() const {
    if (!m_identity || m_identity->first != m_resultId)
        m_identity.emplace(m_resultId, lookUpRowIdentity(db(), m_statement.table, m_fields));
    return m_identity->second;
}

QString Query::rowCondition() const {
    return (m_rowIdName.isEmpty() ? QStringLiteral("1") : m_rowIdName + QStringLiteral(" = ?1")) +
           rowIdentity().condition;
}

std::vector<Value> Query::rowKeyOf(int row) const {
    std::vector<Value> key;
    const Row *loose = looseRow(row);
    for (int index : rowIdentity().fieldOf) {
        if (loose)
            key.push_back((loose->original.empty() ? loose->values : loose->original)[size_t(index)]);
        else
            key.push_back(valueInMemory(row, index)); // a row never edited holds its values as read
    }
    return key;
}

void Query::checkField(const Field &field) const {
    if (field.result != m_resultId || field.index < 0 || field.index >= int(m_fields.size()))
        throw Failure(QStringLiteral("%1 : Field \"%2\" is not in the current result").arg(objectName(), field.name));
}

Value Query::valueAt(int row, const Field &field) const {
    if (!m_open)
        return {};
    checkField(field);
    if (row < 0 || row >= int(m_rows.size()))
        return {};
    const Row *loose = looseRow(row);
    // A value set in memory is the row's value until it is posted or cancelled, whatever the file holds.
    if (!field.onDemand || (loose && (loose->state == Row::State::Inserted ||
                                      (!loose->changed.empty() && loose->changed[size_t(field.index)]))))
        return valueInMemory(row, field.index);
    if (row != m_current)
        return readOnDemand(row, field);
    if (m_cachedRow != row) {
        m_cache.assign(m_fields.size(), std::nullopt);
        m_cachedRow = row;
    }
    auto &cached = m_cache[size_t(field.index)];
    if (!cached)
        cached = readOnDemand(row, field);
    return *cached;
}

const Query::Row *Query::looseRow(int row) const {
    const int slot = m_rows[size_t(row)];
    const int loose = ~slot; // a negative slot names a row held whole
    return slot < 0 ? m_loose[size_t(loose)].get() : nullptr;
}

Query::Row &Query::looseRowForEdit(int row) {
    int &slot = m_rows[size_t(row)];
    if (const int loose = ~slot; slot < 0)
        return *m_loose[size_t(loose)];
    auto loose = std::make_unique<Row>();
    loose->rowId = m_store.rowId(slot);
    loose->values = valuesInMemory(row);
    m_loose.push_back(std::move(loose));
    slot = ~int(m_loose.size() - 1);
    return *m_loose.back();
}

Value Query::valueInMemory(int row, int fieldIndex) const {
    if (const Row *loose = looseRow(row))
        return loose->values[size_t(fieldIndex)];
    const int column = m_storeColumn[size_t(fieldIndex)];
    return column < 0 ? Value() : m_store.value(m_rows[size_t(row)], column);
}

std::vector<Value> Query::valuesInMemory(int row) const {
    std::vector<Value> values;
    values.reserve(m_fields.size());
    for (int i = 0; i < int(m_fields.size()); ++i)
        values.push_back(valueInMemory(row, i));
    return values;
}

qint64 Query::rowIdOf(int row) const {
    const Row *loose = looseRow(row);
    return loose ? loose->rowId : m_store.rowId(m_rows[size_t(row)]);
}

void Query::eraseRow(int row) {
    const int slot = m_rows[size_t(row)];
    if (const int loose = ~slot; slot < 0)
        m_loose[size_t(loose)].reset();
    m_rows.erase(m_rows.begin() + row);
}

Value Query::value(const Field &field) const {
    return valueAt(m_current, field);
}

QString Query::text(const QString &fieldName) const {
    const Field &field = fieldByName(fieldName);
    return contentText(field.type.kind, value(field));
}

std::unique_ptr<QIODevice> Query::openStream(const Field &field) const {
    if (const std::optional<StoredBlob> blob = storedBlob(field)) {
        if (std::unique_ptr<QIODevice> stream = openBlob(field, *blob))
            return stream;
        // Gone or changed since it was looked at: fall back to the value itself.
    }
    Value stored = value(field);
    if (m_open && m_current >= 0 && field.onDemand && stored.isNull()) {
        // NULL also stands for a row no longer in the file: its document is not empty, it cannot be read.
        const Row *loose = looseRow(m_current);
        const bool inMemory = loose && (loose->state == Row::State::Inserted ||
                                        (!loose->changed.empty() && loose->changed[size_t(field.index)]));
        if (!inMemory && !readOnDemandIfThere(m_current, field))
            throw Failure(QStringLiteral("%1 : Record not found or changed by another user").arg(objectName()));
    }
    QByteArray bytes = stored.toBytes();
    if (stored.storage() == Value::Storage::Text) {
        // A document stored as text reads as a C string does.
        const qsizetype end = bytes.indexOf('\0');
        if (end >= 0)
            bytes.truncate(end);
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

std::optional<Query::StoredBlob> Query::storedBlob(const Field &field) const {
    if (!m_open)
        return std::nullopt;
    checkField(field);
    if (m_current < 0 || !field.onDemand)
        return std::nullopt;
    const Row *loose = looseRow(m_current);
    if (loose &&
        (loose->state == Row::State::Inserted || (!loose->changed.empty() && loose->changed[size_t(field.index)])))
        return std::nullopt;
    StoredBlob place;
    place.table = m_statement.table;
    place.column = field.name;
    if (!m_rowIdName.isEmpty())
        place.rowId = rowIdOf(m_current);
    place.rowCondition = rowCondition();
    place.rowKey = rowKeyOf(m_current);
    const std::vector<QString> &computed = rowIdentity().computed;
    const bool streamed = place.rowId && std::none_of(computed.begin(), computed.end(), [&](const QString &column) {
                              return sqlite::sameName(column, field.name);
                          });
    return locateStoredBlob(*m_connection, std::move(place), streamed);
}

std::unique_ptr<BlobStream> Query::openBlob(const Field &field, const StoredBlob &blob) const {
    if (!m_open || !blob.isStreamed() || !blob.rowId)
        return nullptr;
    checkField(field);
    sqlite3_blob *handle = nullptr;
    const int rc = sqlite3_blob_open(db(), "main", blob.table.toUtf8().constData(), blob.column.toUtf8().constData(),
                                     *blob.rowId, 0, &handle);
    sqlite::BlobPtr owned(handle);
    if (rc == SQLITE_ERROR)
        return nullptr; // no such row or column any more, or a value that is no blob
    sqlite::check(rc);
    // The open blob holds the read in which it was found: checked inside it, the place cannot change before it is
    // read.
    if (storedBlob(field) != blob)
        return nullptr;
    return std::make_unique<BlobStream>(std::move(owned));
}

// ---- Editing ----

void Query::readTableInfo() {
    std::vector<RowWriter::ResultColumn> columns;
    for (const Field &field : m_fields)
        columns.push_back({field.name, !field.onDemand});
    m_writer = std::make_unique<RowWriter>(objectName(), db(), m_statement.table, std::move(columns));
}

bool Query::isModified() const {
    if (m_current < 0 || m_editState == EditState::Browse)
        return false;
    const Row *row = looseRow(m_current);
    if (!row)
        return false;
    return row->state == Row::State::Inserted ? row->touched : row->state == Row::State::Modified;
}

void Query::insertRow(int at) {
    auto row = std::make_unique<Row>();
    row->values.resize(m_fields.size());
    row->changed.assign(m_fields.size(), false);
    row->state = Row::State::Inserted;
    emit rowAboutToBeInserted(at);
    m_loose.push_back(std::move(row));
    m_rows.insert(m_rows.begin() + at, ~int(m_loose.size() - 1));
    emit rowInserted(at);
    m_editState = EditState::Insert;
    m_current = -1; // so the new row announces itself as current even at the same position
    setCurrent(at);
    m_bof = m_eof = false;
    emit stateChanged();
}

void Query::edit() {
    if (!canModify() || m_editState != EditState::Browse)
        return;
    if (m_rows.empty()) {
        append();
        return;
    }
    m_editState = EditState::Edit;
    emit stateChanged();
}

void Query::insert() {
    if (!canModify())
        return;
    const int before = int(m_rows.size());
    const int left = m_current;
    checkBrowseMode();
    int at = qMax(0, m_current);
    if (int(m_rows.size()) < before && left >= 0 && left < m_current)
        --at;
    insertRow(qMin(at, int(m_rows.size())));
}

void Query::append() {
    if (!canModify())
        return;
    checkBrowseMode();
    insertRow(int(m_rows.size()));
    m_eof = true;
    emit stateChanged();
}

Query::Row &Query::currentRowForEdit() {
    if (!canModify() || m_current < 0)
        throw Failure(QStringLiteral("%1 : Cannot modify a read-only dataset").arg(objectName()));
    if (m_editState == EditState::Browse)
        m_editState = EditState::Edit;
    return looseRowForEdit(m_current);
}

void Query::setValue(const Field &field, const Value &value) {
    if (m_readOnly || !m_open)
        return;
    checkField(field);
    if (m_rows.empty())
        append();
    const EditState before = m_editState;
    Row &row = currentRowForEdit();
    const size_t i = size_t(field.index);
    if (row.original.empty())
        row.original = row.values;
    if (row.changed.empty())
        row.changed.assign(m_fields.size(), false);
    row.values[i] = value;
    row.changed[i] = row.state == Row::State::Inserted || !(row.original[i] == value) || field.onDemand;
    if (row.state == Row::State::Inserted)
        row.touched = true;
    else
        row.state = std::any_of(row.changed.begin(), row.changed.end(), [](bool c) { return c; })
                        ? Row::State::Modified
                        : Row::State::Unchanged;
    emit rowChanged(m_current);
    if (before != m_editState)
        emit stateChanged();
}

void Query::setText(const Field &field, const QString &text) {
    setValue(field, valueFromText(field.type, text));
}

void Query::cancel() {
    if (!m_open || m_editState == EditState::Browse)
        return;
    Row &row = looseRowForEdit(m_current);
    if (row.state == Row::State::Inserted) {
        m_editState = EditState::Browse;
        dropCurrentRow();
        return;
    }
    if (!row.original.empty())
        row.values = row.original;
    row.original.clear();
    row.changed.clear();
    row.state = Row::State::Unchanged;
    m_editState = EditState::Browse;
    m_cachedRow = -1;
    m_cache.clear();
    emit rowChanged(m_current);
    emit stateChanged();
}

void Query::dropCurrentRow() {
    const int row = m_current;
    emit rowAboutToBeRemoved(row);
    eraseRow(row);
    m_cachedRow = -1;
    m_cache.clear();
    emit rowRemoved(row);
    m_current = -1;
    setCurrent(m_rows.empty() ? -1 : qMin(row, int(m_rows.size()) - 1));
    m_bof = m_current <= 0;
    m_eof = m_rows.empty() || m_current == int(m_rows.size()) - 1;
    emit stateChanged();
}

void Query::checkBrowseMode() {
    if (!m_open || m_editState == EditState::Browse)
        return;
    const Row *row = looseRow(m_current);
    if (row && row->state == Row::State::Inserted && !row->touched) {
        m_editState = EditState::Browse;
        dropCurrentRow();
        return;
    }
    post();
}

void Query::post() {
    if (!m_open || m_editState == EditState::Browse)
        return;
    Row &row = looseRowForEdit(m_current);
    if (row.changed.empty())
        row.changed.assign(m_fields.size(), false);
    // Work on a copy: a failed write leaves the row exactly as typed.
    Row written = row;
    std::optional<StoredRow> stored;
    if (written.state == Row::State::Inserted) {
        stored = m_writer->run(m_writer->insertStatement(written.values));
    } else if (written.state == Row::State::Modified) {
        const std::vector<Value> &asRead = written.original.empty() ? written.values : written.original;
        stored = m_writer->run(m_writer->updateStatement(written.values, asRead, written.changed));
    }
    if (stored) {
        // What the file holds: keys and defaults the engine filled in, values as their columns converted them.
        for (size_t i = 0; i < stored->values.size() && i < written.values.size(); ++i) {
            if (stored->values[i])
                written.values[i] = *stored->values[i];
        }
        if (stored->rowId)
            written.rowId = *stored->rowId;
    }
    written.original.clear();
    written.changed.clear();
    written.state = Row::State::Unchanged;
    written.touched = false;
    row = std::move(written);
    m_editState = EditState::Browse;
    // Pictures and documents are read again by the row id the file has now.
    m_cachedRow = -1;
    m_cache.clear();
    emit rowChanged(m_current);
    emit stateChanged();
}

void Query::deleteRecord() {
    if (!canModify() || m_current < 0)
        return;
    const Row *row = looseRow(m_current);
    if (!row || row->state != Row::State::Inserted) {
        // A pending edit is not written first: the row is identified by its values as read.
        const std::vector<Value> asRead = !row                    ? valuesInMemory(m_current)
                                          : row->original.empty() ? row->values
                                                                  : row->original;
        m_writer->run(m_writer->deleteStatement(asRead));
    }
    m_editState = EditState::Browse;
    dropCurrentRow();
}

} // namespace hunde
