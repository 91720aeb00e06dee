#include "Connection.h"

namespace hunde {

Connection::Connection(const QString &objectName, const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName) {
    setObjectName(objectName);
}

void Connection::open() {
    if (m_db)
        return;
    sqlite::DatabasePtr owned = sqlite::open(m_fileName);
    sqlite::execute(owned.get(), QStringLiteral("PRAGMA cache_size = %1").arg(CachePages));
    m_db = std::move(owned);
    // Counters of the engine start afresh with each connection: the opening tells two connections to one file apart.
    static quint64 openings = 0;
    m_opening = ++openings;
}

Connection::FileState Connection::fileState() const {
    if (!m_db)
        throw sqlite::error(SQLITE_MISUSE);
    // The pragma moves only with other connections' commits, the count of changes only with this one's own writes.
    sqlite::StatementPtr stmt = sqlite::prepare(m_db.get(), QStringLiteral("PRAGMA data_version"));
    sqlite::check(sqlite3_step(stmt.get()), SQLITE_ROW);
    return {m_opening, sqlite3_column_int64(stmt.get(), 0), sqlite3_total_changes64(m_db.get())};
}

} // namespace hunde
