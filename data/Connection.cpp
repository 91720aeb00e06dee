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
}

} // namespace hunde
