#pragma once

#include "Sqlite.h"

#include <QIODevice>

namespace hunde {

// Reads one stored blob piece by piece through the engine's incremental I/O, so a document is never held whole.
class BlobStream final : public QIODevice {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BlobStream)
public:
    explicit BlobStream(sqlite::BlobPtr blob, QObject *parent = nullptr);

    bool isSequential() const override { return false; }
    qint64 size() const override { return m_size; }
    // The engine's result code of the first read that failed, SQLITE_OK while none has. A read that failed once fails
    // from then on: the bytes after a damaged piece are no part of a value that can be trusted.
    int failure() const { return m_failure; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    sqlite::BlobPtr m_blob;
    qint64 m_size;
    int m_failure = SQLITE_OK;
};

} // namespace hunde
