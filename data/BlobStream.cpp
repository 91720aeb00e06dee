#include "BlobStream.h"

namespace hunde {

BlobStream::BlobStream(sqlite::BlobPtr blob, QObject *parent)
    : QIODevice(parent)
    , m_blob(std::move(blob))
    , m_size(sqlite3_blob_bytes(m_blob.get())) {
    // Unbuffered: the engine is the buffer, and pos() is then the position within the blob.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 BlobStream::readData(char *data, qint64 maxSize) {
    if (m_failure != SQLITE_OK)
        return -1;
    const qint64 count = qMin(maxSize, m_size - pos());
    if (count <= 0)
        return 0;
    const int rc = sqlite3_blob_read(m_blob.get(), data, int(count), int(pos()));
    if (rc != SQLITE_OK) {
        m_failure = rc;
        setErrorString(QString::fromUtf8(sqlite3_errstr(rc)));
        return -1;
    }
    return count;
}

} // namespace hunde
