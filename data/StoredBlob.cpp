#include "StoredBlob.h"

#include "FieldType.h"

#include <algorithm>

namespace hunde {

namespace {

QString columnText(sqlite3_stmt *stmt, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

} // namespace

RowIdentity lookUpRowIdentity(sqlite3 *db, const QString &table, const std::vector<Field> &fields) {
    sqlite::StatementPtr info = sqlite::prepare(
        db, QStringLiteral("SELECT name, type, pk, hidden FROM pragma_table_xinfo(?1) ORDER BY pk, cid"));
    const QByteArray name = table.toUtf8();
    sqlite::check(sqlite3_bind_text(info.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT));
    struct Column {
        QString name;
        bool key;
        bool onDemand;
    };
    std::vector<Column> columns;
    RowIdentity identity;
    bool anyKey = false;
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        // 2 and 3: generated columns, 1: a virtual table's hidden ones.
        if (const int hidden = sqlite3_column_int(info.get(), 3); hidden != 0) {
            if (hidden >= 2)
                identity.computed.push_back(columnText(info.get(), 0));
            continue;
        }
        const bool key = sqlite3_column_int(info.get(), 2) > 0;
        anyKey = anyKey || key;
        columns.push_back(
            {columnText(info.get(), 0), key, isReadOnDemand(fieldTypeFromDeclared(columnText(info.get(), 1)).kind)});
    }
    sqlite::check(rc, SQLITE_DONE);
    for (const Column &column : columns) {
        if (anyKey ? !column.key : column.onDemand)
            continue;
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [&](const Field &f) { return sqlite::sameName(f.name, column.name); });
        if (field == fields.end() || field->onDemand)
            continue;
        identity.condition +=
            QStringLiteral(" AND %1 IS ?%2").arg(sqlite::quoteIdentifier(column.name)).arg(identity.fieldOf.size() + 2);
        identity.fieldOf.push_back(field->index);
    }
    return identity;
}

void StoredBlob::bindRow(sqlite3_stmt *stmt) const {
    // ?1 may be absent from the condition: the engine numbers the parameters up to the highest one named.
    if (sqlite3_bind_parameter_count(stmt) >= 1)
        sqlite::check(sqlite3_bind_int64(stmt, 1, rowId.value_or(0)));
    int index = 2;
    for (const Value &value : rowKey)
        sqlite::bind(stmt, index++, value);
}

std::optional<StoredBlob> locateStoredBlob(const Connection &connection, StoredBlob place, bool streamed) {
    // Neither typeof() nor length() of a stored blob loads it; a value that is not streamed is not looked at here at
    // all, since computing it may cost what reading it does.
    const QString columns =
        streamed ? QStringLiteral("typeof(%1) = 'blob', length(%1)").arg(sqlite::quoteIdentifier(place.column))
                 : QStringLiteral("1");
    sqlite::StatementPtr stmt = sqlite::prepare(
        connection.handle(), QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                 .arg(columns, sqlite::quoteIdentifier(place.table), place.rowCondition));
    place.bindRow(stmt.get());
    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE)
        return std::nullopt; // the row is gone from the file since it was fetched, or another took its row id
    sqlite::check(rc, SQLITE_ROW);
    if (streamed && sqlite3_column_int(stmt.get(), 0) == 0)
        return std::nullopt;
    // Asked while the statement still reads, so the state is the one in which the row was seen.
    place.file = connection.fileState();
    place.size = streamed ? sqlite3_column_int64(stmt.get(), 1) : -1;
    return place;
}

std::unique_ptr<BlobStream> openStoredBlob(sqlite3 *db, const StoredBlob &blob) {
    if (!blob.isStreamed() || !blob.rowId)
        return nullptr;
    sqlite3_blob *handle = nullptr;
    const int rc = sqlite3_blob_open(db, "main", blob.table.toUtf8().constData(), blob.column.toUtf8().constData(),
                                     *blob.rowId, 0, &handle);
    sqlite::BlobPtr owned(handle);
    if (rc == SQLITE_ERROR)
        return nullptr; // no such row or column any more, or a value that is no blob
    sqlite::check(rc);
    // Inside the read the open blob holds: the row it found is the row as read, or nothing is read. Its bytes may be
    // newer than when the row was seen, which is what the row holds now.
    sqlite::StatementPtr stmt = sqlite::prepare(
        db, QStringLiteral("SELECT 1 FROM %1 WHERE %2").arg(sqlite::quoteIdentifier(blob.table), blob.rowCondition));
    blob.bindRow(stmt.get());
    const int step = sqlite3_step(stmt.get());
    if (step == SQLITE_DONE)
        return nullptr;
    sqlite::check(step, SQLITE_ROW);
    return std::make_unique<BlobStream>(std::move(owned));
}

std::optional<WholeValue> readWholeValue(sqlite3 *db, const StoredBlob &blob) {
    const QString table = sqlite::quoteIdentifier(blob.table);
    if (!blob.rowId) {
        // Two rows alike in every compared column cannot be told apart: neither is read for the row shown.
        sqlite::StatementPtr count = sqlite::prepare(
            db,
            QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM %1 WHERE %2 LIMIT 2)").arg(table, blob.rowCondition));
        blob.bindRow(count.get());
        sqlite::check(sqlite3_step(count.get()), SQLITE_ROW);
        if (sqlite3_column_int(count.get(), 0) != 1)
            return std::nullopt;
    }
    WholeValue value{sqlite::prepare(db, QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                             .arg(sqlite::quoteIdentifier(blob.column), table, blob.rowCondition)),
                     {}};
    blob.bindRow(value.statement.get());
    const int rc = sqlite3_step(value.statement.get());
    if (rc == SQLITE_DONE)
        return std::nullopt;
    sqlite::check(rc, SQLITE_ROW);
    // The value is converted to bytes before its length is asked, as the engine wants it.
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(value.statement.get(), 0));
    const int size = sqlite3_column_bytes(value.statement.get(), 0);
    if (!bytes && size > 0)
        throw sqlite::error(sqlite3_errcode(db)); // out of memory
    value.bytes = QByteArrayView(bytes, size);
    return value;
}

} // namespace hunde
