#pragma once

#include "Sqlite.h"

#include <QObject>

namespace hunde {

// One database file, opened by its name as given, so a relative name is resolved against the working directory.
// Auto-commit, no busy time-out: a locked file fails at once.
class Connection : public QObject {
    Q_OBJECT
public:
    static constexpr int CachePages = 10000;

    Connection(const QString &objectName, const QString &fileName, QObject *parent = nullptr);

    QString fileName() const { return m_fileName; }
    bool isOpen() const { return bool(m_db); }
    // Opens the file if it is not open yet; the engine creates a missing file. Throws Failure.
    void open();
    sqlite3 *handle() const { return m_db.get(); }

private:
    QString m_fileName;
    sqlite::DatabasePtr m_db;
};

} // namespace hunde
