#pragma once

// Thin RAII layer over the SQLite C API, shared by the demo database writers.

#include <QByteArray>
#include <QString>

#include "data/Sqlite.h"

#include <memory>
#include <optional>

namespace hunde::demo::detail {

using DatabasePtr = hunde::sqlite::DatabasePtr;
using StatementPtr = hunde::sqlite::StatementPtr;

// Opens (creating) the database file at path; throws std::runtime_error.
DatabasePtr openDatabase(const QString &path);

void execute(sqlite3 *db, const char *sql);
StatementPtr prepare(sqlite3 *db, const char *sql);

void bindText(sqlite3_stmt *statement, int index, const QString &text);
void bindOptionalText(sqlite3_stmt *statement, int index, const std::optional<QString> &text);
void bindInt(sqlite3_stmt *statement, int index, qint64 value);
// The caller keeps data alive until the statement has been stepped: SQLite does not copy it.
void bindStaticBlob(sqlite3_stmt *statement, int index, const QByteArray &data);

// Steps an INSERT to completion and resets it for the next row.
void stepDone(sqlite3_stmt *statement);

// Writes a database under a temporary name and moves it over the target only once it is
// complete, so a failed run never leaves a half-written catalogue where the program looks.
class ReplacingFile {
public:
    explicit ReplacingFile(QString targetPath);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    const QString &workingPath() const { return m_workingPath; }
    // Call after the database handle has been closed.
    void commit();

private:
    QString m_targetPath;
    QString m_workingPath;
    bool m_committed = false;
};

} // namespace hunde::demo::detail
