#pragma once

#include <QString>
#include <QtTest/qtestcase.h>
#include <sqlite3.h>

// Writes a fixture database with plain SQL through a connection of its own. Returns false (and says why) on failure.
inline bool writeFixture(const QString &fileName, const QString &sql) {
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    char *error = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK)
        qWarning("fixture %s: %s", qPrintable(fileName), error ? error : sqlite3_errstr(rc));
    sqlite3_free(error);
    sqlite3_close_v2(db);
    return rc == SQLITE_OK;
}

inline const char *const BreedTable = "CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), FCI INTEGER, "
                                      "Kuerzel VARCHAR(10), Gruppe VARCHAR(40), Widerruf BOOLEAN, Image BLOB, "
                                      "Nomen BLOB);";

// n breeds named "Rasse 001" ... with distinct IDs in reverse order of their names.
inline QString numberedBreeds(int n) {
    QString sql = QString::fromLatin1(BreedTable);
    for (int i = 1; i <= n; ++i)
        sql += QStringLiteral("INSERT INTO Rasse VALUES (%1, 'Rasse %2', %3, 'R%3', 'Vorstehhunde', 'N', "
                              "zeroblob(100), NULL);")
                   .arg(1000 - i)
                   .arg(i, 3, 10, QLatin1Char('0'))
                   .arg(i);
    return sql;
}
