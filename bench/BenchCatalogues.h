#pragma once

// The large synthetic breed catalogue that bench_breed_query and bench_breed_page share: written once into the
// temporary folder and reused by later runs of either program, since rewriting it takes a while and wears the disk.

#include "DemoDatabase.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QString>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace bench {

constexpr int LargeBreeds = 10000;
// Sizes of real breed pictures and FCI standard documents, so reading a row costs what it costs in use.
constexpr qint64 PictureBytes = 150000;
constexpr qint64 DocumentBytes = 430000;
// The blobs alone; pages and row headers add a few per cent.
constexpr qint64 LargeCatalogueBytes = qint64(LargeBreeds) * (PictureBytes + DocumentBytes);

inline QString largeCataloguePath() {
    return QDir::tempPath() + QStringLiteral("/hunde-bench-%1.db").arg(LargeBreeds);
}

inline double gigabytes(qint64 bytes) {
    return double(bytes) / 1e9;
}

// Whether a previous run's file holds what this run would write: that many breeds, each picture and document
// within the bounds.
inline bool holdsCatalogue(const QString &path, int breeds, qint64 minPicture, qint64 maxPicture, qint64 minDocument,
                           qint64 maxDocument) {
    if (!QFileInfo(path).isFile())
        return false;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    bool usable = false;
    sqlite3_stmt *stmt = nullptr;
    // length() reads the blob sizes from the row headers, not the blobs, so this check stays quick.
    if (rc == SQLITE_OK &&
        sqlite3_prepare_v2(db,
                           "SELECT count(*), min(length(Image)), max(length(Image)), min(length(Nomen)), "
                           "max(length(Nomen)) FROM Rasse",
                           -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        usable = sqlite3_column_int64(stmt, 0) == breeds && sqlite3_column_int64(stmt, 1) >= minPicture &&
                 sqlite3_column_int64(stmt, 2) <= maxPicture && sqlite3_column_int64(stmt, 3) >= minDocument &&
                 sqlite3_column_int64(stmt, 4) <= maxDocument;
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return usable;
}

// Reuses the large catalogue at path or writes it. Throws std::runtime_error when the temporary folder lacks the room.
inline void ensureLargeCatalogue(const QString &path) {
    // Pages and row headers add a little over the blobs; far more or less is another or a truncated file, which the
    // file's size tells without opening it.
    const qint64 size = QFileInfo(path).size();
    if (size >= LargeCatalogueBytes && size <= LargeCatalogueBytes + LargeCatalogueBytes / 20 &&
        holdsCatalogue(path, LargeBreeds, PictureBytes, PictureBytes, DocumentBytes, DocumentBytes)) {
        std::fprintf(stderr, "Reusing %s\n", qPrintable(QDir::toNativeSeparators(path)));
        return;
    }
    // Finding out before the write spares a long run that ends with a full disk.
    const qint64 available = QStorageInfo(QDir::tempPath()).bytesAvailable();
    if (available >= 0 && available < LargeCatalogueBytes + LargeCatalogueBytes / 20)
        throw std::runtime_error(QStringLiteral("--large needs about %1 GB in %2, only %3 GB are free")
                                     .arg(gigabytes(LargeCatalogueBytes), 0, 'f', 1)
                                     .arg(QDir::toNativeSeparators(QDir::tempPath()))
                                     .arg(gigabytes(available), 0, 'f', 1)
                                     .toStdString());
    std::fprintf(stderr, "Writing %s (about %.1f GB) ...\n", qPrintable(QDir::toNativeSeparators(path)),
                 gigabytes(LargeCatalogueBytes));
    hunde::demo::writeSyntheticBreedDatabase(path, LargeBreeds, PictureBytes, DocumentBytes);
}

} // namespace bench
