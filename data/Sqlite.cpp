/*
 * Wraps the engine's C calls so that result codes become Failure exceptions and handles are owned
 * from the moment they exist. A statement goes from prepare() through bind() to the caller's own
 * stepping, and columnValue() then copies out the row. Text crosses to the engine as UTF-8.
 * quoteIdentifier() and sameName() follow the engine's rules for names, which callers need when
 * they build statements or match columns.
 */
#include "Sqlite.h"

namespace hunde::sqlite {

Failure error(int resultCode) {
    return Failure(QStringLiteral("SQL Error: %1").arg(QString::fromUtf8(sqlite3_errstr(resultCode))));
}

DatabasePtr open(const QString &fileName) {
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    DatabasePtr owned(db); // the engine hands out a handle even when opening fails
    // Checked only once owned holds the handle, so the throw also closes it.
    check(rc);
    return owned;
}

void execute(sqlite3 *db, const QString &sql) {
    check(sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr));
}

StatementPtr prepare(sqlite3 *db, const QString &sql) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // With no tail pointer, only the first statement in the text is compiled and the rest is
    // ignored; blank text succeeds with a null statement.
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    StatementPtr owned(stmt);
    check(rc);
    return owned;
}

Value columnValue(sqlite3_stmt *stmt, int column) {
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return Value::integer(sqlite3_column_int64(stmt, column));
    case SQLITE_FLOAT:
        return Value::real(sqlite3_column_double(stmt, column));
    case SQLITE_TEXT:
        // The array copies the bytes, because the engine's pointer lasts only until the statement
        // steps on or is finalized.
        return Value::text(QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)),
                                      sqlite3_column_bytes(stmt, column)));
    case SQLITE_BLOB:
        return Value::blob(QByteArray(static_cast<const char *>(sqlite3_column_blob(stmt, column)),
                                      sqlite3_column_bytes(stmt, column)));
    default:
        return {};
    }
}

void bind(sqlite3_stmt *stmt, int index, const Value &value) {
    int rc = SQLITE_OK;
    switch (value.storage()) {
    case Value::Storage::Null:
        rc = sqlite3_bind_null(stmt, index);
        break;
    case Value::Storage::Integer:
        rc = sqlite3_bind_int64(stmt, index, value.toInteger());
        break;
    case Value::Storage::Float:
        rc = sqlite3_bind_double(stmt, index, value.toFloat());
        break;
    case Value::Storage::Text: {
        const QByteArray text = value.toBytes();
        // SQLITE_TRANSIENT makes the engine take its own copy, as text is destroyed at the end of
        // this case.
        rc = sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                 SQLITE_UTF8);
        break;
    }
    case Value::Storage::Blob: {
        const QByteArray bytes = value.toBytes();
        // constData() is not null even for an empty array, so an empty blob is not bound as NULL.
        rc = sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    check(rc);
}

QString quoteIdentifier(const QString &name) {
    QString quoted = name;
    // Doubling keeps an inner quote from ending the identifier: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

bool sameName(const QString &a, const QString &b) {
    if (a.size() != b.size())
        return false;
    // ID matches id, but Ä and ä stay different.
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (lower(a[i].unicode()) != lower(b[i].unicode()))
            return false;
    }
    return true;
}

bool hasRowIds(sqlite3 *db, const QString &table) {
    // The engine's own description of the table, rather than a search of its CREATE text, which may mention
    // WITHOUT ROWID in a name or a comment.
    StatementPtr stmt = prepare(db, QStringLiteral("SELECT 1 FROM pragma_table_list WHERE schema = 'main' AND "
                                                   "type = 'table' AND wr = 0 AND name = ?1 COLLATE NOCASE"));
    const QByteArray name = table.toUtf8();
    check(sqlite3_bind_text(stmt.get(), 1, name.constData(), int(name.size()), SQLITE_TRANSIENT));
    const int rc = sqlite3_step(stmt.get());
    // An engine error must not pass for the answer "no row ids".
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        throw error(rc);
    // No row also covers a missing table, a virtual one and one outside the main schema.
    return rc == SQLITE_ROW;
}

} // namespace hunde::sqlite
