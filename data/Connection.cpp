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
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(m_fileName.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    sqlite::DatabasePtr owned(db); // the engine hands out a handle even when opening fails
    sqlite::check(rc);
    sqlite::check(sqlite3_exec(owned.get(),
                               QStringLiteral("PRAGMA cache_size = %1").arg(CachePages).toUtf8().constData(), nullptr,
                               nullptr, nullptr));
    m_db = std::move(owned);
}

} // namespace hunde
