/*
 * Runs one SELECT on a SQLite connection and presents its rows as a dataset with a current row,
 * begin and end flags, and editing. Opening prepares m_reader and fills m_rows: an editable result
 * is read whole, a read-only one gets a first batch and fetchMore brings the rest. Moves first go
 * through checkBrowseMode, which posts the pending row or drops an untouched new one, then through
 * setCurrent, which empties the cache of on-demand values. Fields marked onDemand are looked up in
 * the file by the row's identity, as a Value or as a stream. Adding or removing rows of an open
 * result must stay between its pair of signals, one before and one after.
 */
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

// Tested on every call, so a missing or closed connection ends in an SQLITE_MISUSE error instead
// of a null handle reaching SQLite.
sqlite3 *Query::db() const {
    if (!m_connection || !m_connection->handle())
        throw sqlite::error(SQLITE_MISUSE);
    return m_connection->handle();
}

void Query::setStatement(const SelectStatement &statement) {
    // Has to come before the new statement is stored: on-demand reads take the table name from
    // m_statement, so rows of the old result would otherwise be looked up in the new table.
    close();
    m_statement = statement;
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
        // A failure halfway through reading must not leave a partly filled result. No
        // currentRowChanged is sent here, because a closed query had no current row to lose.
        dropResult();
        emit resultChanged();
        emit stateChanged();
        throw;
    }
    emit resultChanged();
    emit currentRowChanged(m_current);
    emit stateChanged();
}

// Replaces the result inside a single about-to-change and changed pair, so listeners do not see a
// closed state in between. A pending edit is not posted; it goes with the old rows. If the new
// statement fails, the query ends up closed but keeps that statement.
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
    // A new number for each result makes Field objects from an earlier one fail in checkField and
    // makes rowIdentity look its answer up again.
    ++m_resultId;
    m_reader.prepare(db(), m_statement, m_resultId, m_readOnly, m_rows);
    if (!m_readOnly) {
        // Needs the fields of the prepared statement, so it cannot move above prepare.
        readTableInfo();
        // Every row now: a pending read would keep the file read-locked while the user edits.
        while (m_reader.step(m_rows)) {
        }
    } else {
        while (m_rows.readCount() < m_rowsReadOnOpen && m_reader.step(m_rows)) {
        }
    }
    // Rows that were stepped are counted by readCount but belong to count() only once listed here.
    m_rows.listRead();
    m_open = true;
    m_current = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
}

// Returns to the closed state without any signal; callers wrap it in theirs. Both flags are set
// and the position is -1, the same as for an empty result.
void Query::dropResult() {
    m_reader.clear();
    m_editor.clear();
    m_rows.clear();
    m_open = false;
    m_current = -1;
    m_bof = m_eof = true;
    m_cachedRow = -1;
    m_cache.clear();
}

// A pending edit is discarded, not posted. Callers that want it kept call checkBrowseMode first,
// as refresh does.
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
    return m_reader.findField(name);
}

Field Query::fieldByName(const QString &name) const {
    if (auto field = findField(name))
        return *field;
    throw Failure(QStringLiteral("%1 : Field not found : \"%2\"").arg(objectName(), name));
}

// Counts from 1 for display: row index 0 gives 1, and 0 means there is no current row.
int Query::recordNo() const {
    return m_open && m_current >= 0 ? m_current + 1 : 0;
}

// Reads up to count further rows and returns how many came; 0 means the end, a closed query or
// nothing left to read.
int Query::fetchMore(int count) {
    if (!m_open || !m_reader.isReading() || count <= 0)
        return 0;
    const int before = m_rows.readCount();
    // Rows are read first and listed afterwards, because their number must be known for the
    // signal. With 100 rows listed and 20 more read, the signal names 100 to 119. Nothing is
    // announced when no row came.
    auto append = [&] {
        const int fetched = m_rows.readCount() - before;
        if (fetched == 0)
            return;
        const int first = m_rows.count();
        emit rowsAboutToBeFetched(first, first + fetched - 1);
        m_rows.listRead();
        emit rowsFetched();
    };
    try {
        while (m_rows.readCount() - before < count && m_reader.step(m_rows)) {
        }
    } catch (...) {
        // Rows read before the failure are listed too; otherwise readCount would stay ahead of
        // count().
        append();
        throw;
    }
    const int fetched = m_rows.readCount() - before;
    append();
    return fetched;
}

// The exact number requires reading to the end, so on a large read-only result this call can take
// long and hold many rows in memory.
int Query::recordCount() {
    while (fetchMore(1024) > 0) {
    }
    return m_open ? m_rows.count() : 0;
}

// Does nothing for an unchanged index. Callers that put a different row at the same index
// therefore set m_current to -1 beforehand.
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
    setCurrent(m_rows.isEmpty() ? -1 : 0);
    // Set after the move, so first() reports the beginning at once, whereas moveTo(0) clears both
    // flags.
    m_bof = true;
    m_eof = m_rows.isEmpty();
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
    setCurrent(m_rows.count() - 1);
    m_bof = m_rows.isEmpty();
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
        // Fetches only when the listed rows are used up. With 100 listed and the current index 99,
        // one more row is requested; if none comes, the position stays at 99 and m_eof is set.
        more = m_current + 1 < m_rows.count() || fetchMore(1) > 0;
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
    // Only rows already listed can be reached; a target beyond them is ignored, not fetched.
    if (!m_open || row == m_current || row < 0 || row >= m_rows.count())
        return;
    // Leaving the row may drop an untouched inserted row before the target, which then moves up by one.
    const int before = m_rows.count();
    const int left = m_current;
    checkBrowseMode();
    // Example: of 5 rows, row 2 is a new untouched one and the target is 4. Leaving drops row 2, 4
    // rows remain, and the target is now at 3.
    if (m_rows.count() < before && left >= 0 && left < row)
        --row;
    if (row == m_current || row < 0 || row >= m_rows.count())
        return;
    setCurrent(row);
    m_bof = m_eof = false;
    emit stateChanged();
}

void Query::refresh() {
    if (!m_open)
        return;
    // Must precede close, which would throw the pending edit away.
    checkBrowseMode();
    const int row = m_current;
    close();
    open();
    if (row > 0) {
        // The old position may lie beyond the first batch. For position 500 with 100 rows listed,
        // two fetches give 612 and the move succeeds; if the table now ends at 300 rows, the last
        // one, 299, is taken.
        while (row >= m_rows.count() && fetchMore(256) > 0) {
        }
        moveTo(qMin(row, m_rows.count() - 1));
    }
}

Value Query::readOnDemand(int row, const Field &field) const {
    // A row gone from the file since it was fetched, or whose row id another row has taken, holds nothing.
    return readOnDemandIfThere(row, field).value_or(Value());
}

// Keeps two cases apart that readOnDemand merges: nullopt means that no row matches the identity,
// a null Value means that the row is there and holds NULL.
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
    // Looked up once per result and kept under its number. The returned reference holds until a
    // later result replaces it.
    if (!m_identity || m_identity->first != m_resultId)
        m_identity.emplace(m_resultId, lookUpRowIdentity(db(), m_statement.table, fields()));
    return m_identity->second;
}

QString Query::rowCondition() const {
    // The parameter ?1 is the row id that bindRow supplies. Without a row id the text starts with
    // the constant 1, so that the identity's condition can be appended in the same way in both
    // cases.
    return (m_reader.rowIdName().isEmpty() ? QStringLiteral("1") : m_reader.rowIdName() + QStringLiteral(" = ?1")) +
           rowIdentity().condition;
}

std::vector<Value> Query::rowKeyOf(int row) const {
    std::vector<Value> key;
    const Row *loose = looseRow(row);
    for (int index : rowIdentity().fieldOf) {
        // The row must be found by what the file holds, so an edited row contributes its values as
        // read, not the new ones. An empty original means nothing was saved aside and the values
        // themselves still apply.
        if (loose)
            key.push_back((loose->original.empty() ? loose->values : loose->original)[size_t(index)]);
        else
            key.push_back(valueInMemory(row, index)); // a row never edited holds its values as read
    }
    return key;
}

// Guards the later indexing by field.index: a field of an older result could point at another
// column or past the end.
void Query::checkField(const Field &field) const {
    if (field.result != m_resultId || field.index < 0 || field.index >= int(m_reader.fields().size()))
        throw Failure(QStringLiteral("%1 : Field \"%2\" is not in the current result").arg(objectName(), field.name));
}

Value Query::valueAt(int row, const Field &field) const {
    if (!m_open)
        return {};
    checkField(field);
    if (row < 0 || row >= m_rows.count())
        return {};
    const Row *loose = looseRow(row);
    // A value set in memory is the row's value until it is posted or cancelled, whatever the file holds.
    if (!field.onDemand || (loose && (loose->state == Row::State::Inserted ||
                                      (!loose->changed.empty() && loose->changed[size_t(field.index)]))))
        return valueInMemory(row, field.index);
    // Values of other rows are read from the file each time; caching is kept to the current row so
    // that memory does not grow while a list is painted or scanned.
    if (row != m_current)
        return readOnDemand(row, field);
    if (m_cachedRow != row) {
        m_cache.assign(m_reader.fields().size(), std::nullopt);
        m_cachedRow = row;
    }
    auto &cached = m_cache[size_t(field.index)];
    // Filled per field on first use. If the read throws, the entry stays empty and the next call
    // tries again.
    if (!cached)
        cached = readOnDemand(row, field);
    return *cached;
}

Value Query::value(const Field &field) const {
    return valueAt(m_current, field);
}

QString Query::text(const QString &fieldName) const {
    // The reference extends the life of the Field returned by value, so it remains valid to the
    // end of the function.
    const Field &field = fieldByName(fieldName);
    return contentText(field.type.kind, value(field));
}

// Tries to stream straight from the file and otherwise copies the value into a buffer. The caller
// owns the device, which is already open for reading.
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
        // The value above came through readOnDemand, where a vanished row and a stored NULL look
        // alike, so the row is asked for once more to tell them apart.
        if (!inMemory && !readOnDemandIfThere(m_current, field))
            throw Failure(QStringLiteral("%1 : Record not found or changed by another user").arg(objectName()));
    }
    QByteArray bytes = stored.toBytes();
    if (stored.storage() == Value::Storage::Text) {
        // A document stored as text reads as a C string does.
        const qsizetype end = bytes.indexOf('\0');
        // A text of "abc", a zero byte and "def" yields the 3 bytes "abc"; blobs are left whole.
        if (end >= 0)
            bytes.truncate(end);
    }
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

// Describes where the current row's value lies in the file, or gives nullopt when it has no place
// there: no current row, a field held in memory, or a value set but not yet posted.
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
    if (!m_reader.rowIdName().isEmpty())
        place.rowId = rowIdOf(m_current);
    place.rowCondition = rowCondition();
    place.rowKey = rowKeyOf(m_current);
    const std::vector<QString> &computed = rowIdentity().computed;
    // Incremental reading addresses a value by row id and real column, so it is ruled out without
    // a row id and for computed columns.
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
    // Takes ownership before the result code is looked at, so the handle is closed on every way
    // out, including a throw from check.
    sqlite::BlobPtr owned(handle);
    if (rc == SQLITE_ERROR)
        return nullptr; // no such row or column any more, or a value that is no blob
    // Other errors, such as a locked file, are thrown and do not lead to the fallback in
    // openStream.
    sqlite::check(rc);
    // The open blob holds the read in which it was found: checked inside it, the place cannot change before it is
    // read.
    if (storedBlob(field) != blob)
        return nullptr;
    return std::make_unique<BlobStream>(std::move(owned));
}

// ---- Editing ----

void Query::readTableInfo() {
    m_editor.readTableInfo(objectName(), db(), m_statement.table, m_reader.fields());
}

bool Query::isModified() const {
    if (m_current < 0 || !isEditing())
        return false;
    return m_editor.isModified(m_rows.looseRow(m_current));
}

void Query::insertRow(int at) {
    emit rowAboutToBeInserted(at);
    m_rows.insertNew(at);
    emit rowInserted(at);
    m_editor.beginInsert();
    m_current = -1; // so the new row announces itself as current even at the same position
    setCurrent(at);
    m_bof = m_eof = false;
    emit stateChanged();
}

void Query::edit() {
    if (!canModify() || isEditing())
        return;
    if (m_rows.isEmpty()) {
        // With no row to edit, editing starts a new one.
        append();
        return;
    }
    m_editor.beginEdit();
    emit stateChanged();
}

void Query::insert() {
    if (!canModify())
        return;
    const int before = m_rows.count();
    const int left = m_current;
    checkBrowseMode();
    int at = qMax(0, m_current);
    if (m_rows.count() < before && left >= 0 && left < m_current)
        --at;
    insertRow(qMin(at, m_rows.count()));
}

void Query::append() {
    if (!canModify())
        return;
    checkBrowseMode();
    insertRow(m_rows.count());
    // insertRow clears both flags, so the end flag is set afterwards and the state is announced
    // again.
    m_eof = true;
    emit stateChanged();
}

Query::Row &Query::currentRowForEdit() {
    if (!canModify() || m_current < 0)
        throw Failure(QStringLiteral("%1 : Cannot modify a read-only dataset").arg(objectName()));
    m_editor.beginEdit();
    return m_rows.looseRowForEdit(m_current);
}

void Query::setValue(const Field &field, const Value &value) {
    if (m_readOnly || !m_open)
        return;
    checkField(field);
    if (m_rows.isEmpty())
        append();
    // Taken after a possible append, which announces its own change of state; the signal below
    // then reports just the step from browsing to editing.
    const EditState before = editState();
    RowEditor::setValue(currentRowForEdit(), field, value);
    emit rowChanged(m_current);
    if (before != editState())
        emit stateChanged();
}

void Query::setText(const Field &field, const QString &text) {
    setValue(field, valueFromText(field.type, text));
}

void Query::cancel() {
    if (!m_open || !isEditing())
        return;
    // A false result means there is nothing to return to, and the row is removed from the list.
    if (!m_editor.cancel(m_rows.looseRowForEdit(m_current))) {
        dropCurrentRow();
        return;
    }
    m_cachedRow = -1;
    m_cache.clear();
    emit rowChanged(m_current);
    emit stateChanged();
}

void Query::dropCurrentRow() {
    const int row = m_current;
    emit rowAboutToBeRemoved(row);
    m_rows.erase(row);
    m_cachedRow = -1;
    m_cache.clear();
    emit rowRemoved(row);
    m_current = -1;
    // The following row moves into the freed index and becomes current; if the last of 3 rows is
    // dropped, min(2, 1) selects row 1.
    setCurrent(m_rows.isEmpty() ? -1 : qMin(row, m_rows.count() - 1));
    m_bof = m_current <= 0;
    m_eof = m_rows.isEmpty() || m_current == m_rows.count() - 1;
    emit stateChanged();
}

// Called before moving, inserting or refreshing. If post throws, the exception leaves the caller
// before it has moved, so the user stays on the row that could not be written.
void Query::checkBrowseMode() {
    if (!m_open || !isEditing())
        return;
    const Row *row = m_rows.looseRow(m_current);
    if (row && row->state == Row::State::Inserted && !row->touched) {
        m_editor.endEdit();
        dropCurrentRow();
        return;
    }
    post();
}

void Query::post() {
    if (!m_open || !isEditing())
        return;
    m_editor.post(m_rows.looseRowForEdit(m_current));
    // Pictures and documents are read again by the row id the file has now.
    m_cachedRow = -1;
    m_cache.clear();
    emit rowChanged(m_current);
    emit stateChanged();
}

void Query::deleteRecord() {
    if (!canModify() || m_current < 0)
        return;
    const Row *row = m_rows.looseRow(m_current);
    // An inserted row is not in the file yet, so removing it from the list is enough.
    if (!row || row->state != Row::State::Inserted) {
        // A pending edit is not written first: the row is identified by its values as read.
        m_editor.deleteStored(row ? RowEditor::valuesAsRead(*row) : m_rows.valuesInMemory(m_current));
    }
    // Reached only when the deletion in the file succeeded; on an exception the row stays listed
    // and current.
    m_editor.endEdit();
    dropCurrentRow();
}

} // namespace hunde
