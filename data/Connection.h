#pragma once

#include "Sqlite.h"

#include <QObject>
#include <optional>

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

    // What tells one file from another: the same name may later name another file (one copied over it), which
    // another connection opened by that name would read instead.
    struct FileId {
        quint64 device = 0;
        quint64 index = 0; // the inode, or on Windows the file index
        friend bool operator==(const FileId &, const FileId &) = default;
    };
    // The file under `name` now; empty when there is none or it cannot be asked.
    static std::optional<FileId> fileIdAt(const QString &name);
    // The main database file as the engine has it open: its full name, independent of the working directory, and
    // its id, taken when it was opened. The name is empty for an in-memory or temporary database, the id when it
    // could not be told; another connection then cannot be sure to read this very file.
    struct OpenedFile {
        QString name;
        std::optional<FileId> id;
    };
    const OpenedFile &openedFile() const { return m_openedFile; }

private:
    QString m_fileName;
    sqlite::DatabasePtr m_db;
    quint64 m_opening = 0;
    OpenedFile m_openedFile;
};

} // namespace hunde
