#include "Connection.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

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
    // Taken right after the engine opened the file, so it is the file the engine holds.
    const char *name = sqlite3_db_filename(m_db.get(), "main");
    m_openedFile.name = name ? QString::fromUtf8(name) : QString();
    m_openedFile.id = m_openedFile.name.isEmpty() ? std::nullopt : fileIdAt(m_openedFile.name);
}

std::optional<Connection::FileId> Connection::fileIdAt(const QString &name) {
#ifdef Q_OS_WIN
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(name.utf16()), 0,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return std::nullopt;
    return FileId{info.dwVolumeSerialNumber, (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
#else
    struct stat info {};
    if (::stat(QFile::encodeName(name).constData(), &info) != 0)
        return std::nullopt;
    return FileId{quint64(info.st_dev), quint64(info.st_ino)};
#endif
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
