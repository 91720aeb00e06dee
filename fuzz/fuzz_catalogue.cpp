// Opens the input as a catalogue file and reads it as the program does: every table's rows through a query, every
// value of each row, and each blob where it lies, piece by piece, decoded as a picture. A damaged file may fail with
// the data layer's Failure at any step; it must never crash, read outside a buffer or hang.

#include "data/Connection.h"
#include "data/Failure.h"
#include "data/Query.h"
#include "pictures/Picture.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>

namespace {

// Enough to reach every kind of page of a small file, and bounded whatever a damaged file claims.
constexpr int MostTables = 8;
constexpr int MostRows = 64;
constexpr qint64 MostBlobBytes = qint64(1) << 20;

QStringList tableNames(hunde::Connection &connection) {
    QStringList names;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(connection.handle(), "SELECT name FROM sqlite_master WHERE type IN ('table', 'view')", -1,
                           &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return names;
    }
    while (names.size() < MostTables && sqlite3_step(statement) == SQLITE_ROW)
        names.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))));
    sqlite3_finalize(statement);
    return names;
}

void readTable(hunde::Connection &connection, const QString &table) {
    hunde::Query query(QStringLiteral("ZQueryFuzz"), &connection, true);
    query.setStatement({table, {}, {}, {}});
    query.open();
    int rows = 0;
    for (query.first(); !query.isEof() && rows < MostRows; query.next(), ++rows) {
        for (const hunde::Field &field : query.fields()) {
            if (const std::optional<hunde::Query::StoredBlob> blob = query.storedBlob(field)) {
                if (std::unique_ptr<QIODevice> stream = query.openBlob(field, *blob)) {
                    (void)hunde::decodePicture(*stream, QSize(97, 57), 1);
                    stream->seek(0);
                    (void)stream->read(std::min(stream->size(), MostBlobBytes));
                }
            } else {
                const hunde::Value value = query.value(field);
                (void)hunde::decodePicture(QByteArrayView(value.toBytes()), QSize(97, 57), 1);
            }
        }
    }
}

} // namespace

// As the program's start-up does, before anything is decoded.
extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    hunde::allowPictureDecodeMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("hunde.db"));
    QFile::remove(path + QStringLiteral("-journal"));
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        hunde::Connection connection(QStringLiteral("ZConnection1"), path);
        connection.open();
        for (const QString &table : tableNames(connection)) {
            try {
                readTable(connection, table);
            } catch (const hunde::Failure &) {
                // A damaged table: the next one may still be read.
            }
        }
    } catch (const hunde::Failure &) {
    }
    return 0;
}
