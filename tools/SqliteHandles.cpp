/*
 * Wraps SQLite calls so that failures become std::runtime_error, and builds database files beside
 * their target before moving them into place. A writer creates a ReplacingFile, opens its working
 * path, prepares a statement, then binds and steps it once per row. The handle must be closed
 * before commit; without a successful commit the destructor deletes the working file.
 */
#include "SqliteHandles.h"

#include <QFile>
#include <QFileInfo>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

namespace hunde::demo::detail {

namespace {

[[noreturn]] void fail(sqlite3 *db, const std::string &what) {
    std::string message = what;
    // The message belongs to the connection, so it is copied before unwinding can close the
    // handle. A null handle occurs when SQLite could not even allocate one.
    if (db)
        message += ": " + std::string(sqlite3_errmsg(db));
    throw std::runtime_error(message);
}

void check(sqlite3_stmt *statement, int rc, const char *what) {
    if (rc != SQLITE_OK)
        fail(sqlite3_db_handle(statement), what);
}

// A crashed earlier run may have left a rollback journal that SQLite would replay into the new file.
void removeCompanions(const QString &path) {
    for (const char *suffix : {"-journal", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void removeWithCompanions(const QString &path) {
    QFile::remove(path);
    removeCompanions(path);
}

} // namespace

DatabasePtr openDatabase(const QString &path) {
    sqlite3 *raw = nullptr;
    const QByteArray name = path.toUtf8();
    const int rc = sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually hands out a handle even when opening fails, so ownership is taken before rc
    // is examined.
    DatabasePtr db(raw);
    if (rc != SQLITE_OK)
        fail(db.get(), "cannot open " + name.toStdString());
    sqlite3_extended_result_codes(db.get(), 1);
    return db;
}

void execute(sqlite3 *db, const char *sql) {
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = std::string("SQL failed (") + sql + "): " + (error ? error : "unknown error");
        // The error text was allocated by SQLite and must be freed here, after copying it and
        // before throwing.
        sqlite3_free(error);
        throw std::runtime_error(message);
    }
}

StatementPtr prepare(sqlite3 *db, const char *sql) {
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        fail(db, std::string("cannot prepare ") + sql);
    return StatementPtr(raw);
}

void bindText(sqlite3_stmt *statement, int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed on return.
    check(statement,
          sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()), SQLITE_TRANSIENT,
                              SQLITE_UTF8),
          "cannot bind text");
}

// An absent value is stored as NULL, whereas a present but empty string is stored as empty text.
void bindOptionalText(sqlite3_stmt *statement, int index, const std::optional<QString> &text) {
    if (text)
        bindText(statement, index, *text);
    else
        check(statement, sqlite3_bind_null(statement, index), "cannot bind NULL");
}

void bindInt(sqlite3_stmt *statement, int index, qint64 value) {
    check(statement, sqlite3_bind_int64(statement, index, value), "cannot bind integer");
}

void bindStaticBlob(sqlite3_stmt *statement, int index, const QByteArray &data) {
    check(statement,
          sqlite3_bind_blob64(statement, index, data.constData(), sqlite3_uint64(data.size()), SQLITE_STATIC),
          "cannot bind blob");
}

void stepDone(sqlite3_stmt *statement) {
    // A returned row counts as a failure too, so this suits only statements without results.
    if (sqlite3_step(statement) != SQLITE_DONE)
        fail(sqlite3_db_handle(statement), "cannot insert row");
    sqlite3_reset(statement);
    // Resetting keeps the bindings. Clearing them drops pointers to caller-owned blobs and makes a
    // column left unbound in the next row NULL instead of a repeat.
    sqlite3_clear_bindings(statement);
}

ReplacingFile::ReplacingFile(QString targetPath)
    : m_targetPath(std::move(targetPath))
    , m_workingPath(m_targetPath + QStringLiteral(".partial")) {
    removeWithCompanions(m_workingPath);
}

ReplacingFile::~ReplacingFile() {
    if (!m_committed)
        removeWithCompanions(m_workingPath);
}

void ReplacingFile::commit() {
    removeCompanions(m_targetPath);
    // QFile::rename refuses an existing target, and deleting it first would lose the old catalogue if the move then
    // failed; std::filesystem::rename replaces the target in one step, so readers see either the old or the new file.
    std::error_code error;
    std::filesystem::rename(QFileInfo(m_workingPath).filesystemFilePath(), QFileInfo(m_targetPath).filesystemFilePath(),
                            error);
    if (error)
        throw std::runtime_error("cannot move the finished database to " + m_targetPath.toStdString() + ": " +
                                 error.message());
    // Set only after the move succeeded, so a throw above still lets the destructor clean up.
    m_committed = true;
}

} // namespace hunde::demo::detail
