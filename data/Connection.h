#pragma once

#include "Sqlite.h"

#include <QObject>

namespace hunde {

// One database file, opened by its name as given, so a relative name is resolved against the working directory.
// Auto-commit, no busy time-out: a locked file fails at once.
class Connection final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Connection)
public:
    static constexpr int CachePages = 10000;

    Connection(const QString &objectName, const QString &fileName, QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    bool isOpen() const { return bool(m_db); }
    // Opens the file if it is not open yet; the engine creates a missing file. Throws Failure.
    void open();
    sqlite3 *handle() const { return m_db.get(); }

    // The file as this connection sees it, told without reading any table: when two states are equal, nothing was
    // written to the file in between, neither through this connection nor by another one. Only meaningful on an open
    // connection. Asked inside a read (a statement stepped and not reset), it is the state that read sees.
    struct FileState {
        quint64 opening = 0;   // which opening of a connection, unique within the program
        qint64 committed = 0;  // moves on when another connection has committed to the file
        qint64 ownChanges = 0; // rows this connection has written
        friend bool operator==(const FileState &, const FileState &) = default;
    };
    // Throws Failure when the file cannot be read, as when another program holds it locked.
    FileState fileState() const;

private:
    QString m_fileName;
    sqlite::DatabasePtr m_db;
    quint64 m_opening = 0;
};

} // namespace hunde
