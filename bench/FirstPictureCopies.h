#pragma once

// Copies of the benchmarks' catalogues whose first breed shows a large picture at start-up, made for one run.

#include "BenchCatalogues.h"
#include "BenchPictures.h"
#include "TextColumns.h"
#include "data/Connection.h"

#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSize>
#include <QStorageInfo>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace bench {

// A folder of its own in which the catalogue is hunde.db; large files are linked rather than copied.
inline QString folderFor(const QTemporaryDir &run, const std::string &label, const QString &file) {
    QString folder = run.filePath(QString::fromStdString(label));
    QDir().mkpath(folder);
    const QString link = folder + QStringLiteral("/hunde.db");
    if (!QFile::link(file, link))
        throw std::runtime_error("cannot link " + file.toStdString() + " into " + folder.toStdString());
    return folder;
}

// The first breed's picture, the one a start-up shows: the catalogue's own small one, or a large one put in its place.
struct FirstPicture {
    std::string label;
    const char *format = nullptr; // null: the catalogue's own picture
    QSize size;
    bool view = false; // `Rasse` a view over the table, whose pictures the engine hands out only whole
};

inline const FirstPicture FirstPictures[] = {
    {"small", nullptr, {}},
    {"jpeg-45MP", "jpeg", QSize(8256, 5504)},
    {"png-100MP", "png", QSize(10000, 10000)},
    {"png-100MP-view", "png", QSize(10000, 10000), true},
};

// A camera's photograph, grain and all, as its JPEG comes out of the camera; a scan as a PNG with a scanner's grain
// over flat shapes, which draw quickly, stored with zlib's fastest level (11 on the PNG writer's scale of 0 to 100,
// where 1 would store the pixels uncompressed).
inline QByteArray makeFirstPicture(const FirstPicture &picture) {
    const bool jpeg = std::string(picture.format) == "jpeg";
    const QImage image =
        jpeg ? photoLikePicture(picture.size, 45) : photoLikePicture(picture.size, 100, {.soft = false, .grain = true});
    return jpeg ? encoded(image, "jpeg", 92) : encoded(image, "png", -1, 11);
}

// The catalogue's breed shown first at start-up: the first row of the list's statement.
inline qint64 firstBreedId(sqlite3 *db) {
    sqlite3_stmt *stmt = prepareTextColumns(db, QByteArray());
    const qint64 id = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    if (id < 0)
        throw std::runtime_error("the catalogue lists no breed");
    return id;
}

inline void execute(const QString &path, const char *sql) {
    hunde::Connection writer(QStringLiteral("BenchWriter"), path);
    writer.open();
    if (sqlite3_exec(writer.handle(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot reshape the copy: ") + sqlite3_errmsg(writer.handle()));
}

inline void storeFirstPicture(const QString &path, const QByteArray &bytes) {
    hunde::Connection writer(QStringLiteral("BenchWriter"), path);
    writer.open();
    sqlite3 *db = writer.handle();
    sqlite3_stmt *update = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Rasse SET Image = ? WHERE ID = ?", -1, &update, nullptr);
    sqlite3_bind_blob64(update, 1, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_STATIC);
    sqlite3_bind_int64(update, 2, firstBreedId(db));
    const int rc = sqlite3_step(update);
    sqlite3_finalize(update);
    if (rc != SQLITE_DONE || sqlite3_changes(db) != 1)
        throw std::runtime_error(std::string("cannot store the first picture: ") + sqlite3_errmsg(db));
}

// The catalogues with another first picture. The catalogues themselves are written once and reused by later runs, so
// they are never changed: each gets one copy for the run, made when a case first needs it, whose first breed's
// picture is replaced case by case. The filesystem may share the copy's blocks with the catalogue's; where it cannot,
// the copy is a whole one (about 6 GB for the 10,000 breeds), and a case is skipped when the folder lacks the room.
class FirstPictureCopies {
public:
    explicit FirstPictureCopies(const QTemporaryDir &run)
        : m_run(run) {}

    // The folder in which the catalogue `label`, the file `path` in `folder`, is hunde.db with `picture` as its first
    // breed's picture.
    QString folderWith(const std::string &label, const QString &path, const QString &folder,
                       const FirstPicture &picture) {
        if (!picture.format)
            return folder;
        Copy &copy = copyOf(label, path);
        if (copy.stored != picture.label) {
            if (copy.view)
                execute(copy.path, "DROP VIEW Rasse; ALTER TABLE RasseDaten RENAME TO Rasse;");
            copy.view = false;
            storeFirstPicture(copy.path, bytesOf(picture));
            if (picture.view)
                execute(copy.path,
                        "ALTER TABLE Rasse RENAME TO RasseDaten; CREATE VIEW Rasse AS SELECT * FROM RasseDaten;");
            copy.view = picture.view;
            copy.stored = picture.label;
        }
        return copy.folder;
    }

    const QByteArray &bytesOf(const FirstPicture &picture) {
        // By what the picture is made of, not by its case: the view case shows the same picture as the table's.
        const std::string key = std::string(picture.format) + ' ' + std::to_string(picture.size.width()) + 'x' +
                                std::to_string(picture.size.height());
        auto found = m_pictures.find(key);
        if (found == m_pictures.end()) {
            std::fprintf(stderr, "Making a %s first picture ...\n", picture.label.c_str());
            found = m_pictures.emplace(key, makeFirstPicture(picture)).first;
        }
        return found->second;
    }

private:
    // Room for the largest first picture beside a copy.
    static constexpr qint64 PictureRoom = qint64(1024) * 1024 * 1024;

    struct Copy {
        QString path;
        QString folder;
        std::string stored; // the first picture it holds now
        bool view = false;  // its `Rasse` is a view over the table
    };

    Copy &copyOf(const std::string &catalogueLabel, const QString &cataloguePath) {
        auto found = m_copies.find(catalogueLabel);
        if (found != m_copies.end())
            return found->second;
        const QString label = QString::fromStdString(catalogueLabel) + QStringLiteral("-first-picture");
        const QString path = m_run.filePath(label + QStringLiteral(".db"));
        const qint64 size = QFileInfo(cataloguePath).size();
        // Room for the copy and the largest first picture beside it.
        const qint64 available = QStorageInfo(m_run.path()).bytesAvailable();
        if (available >= 0 && available < size + PictureRoom)
            throw std::runtime_error(QStringLiteral("a copy of %1 with another first picture needs %2 GB, only %3 GB "
                                                    "are free")
                                         .arg(QDir::toNativeSeparators(cataloguePath))
                                         .arg(gigabytes(size + PictureRoom), 0, 'f', 1)
                                         .arg(gigabytes(available), 0, 'f', 1)
                                         .toStdString());
        std::fprintf(stderr, "Copying %s (%.1f GB) to give its first breed other pictures ...\n",
                     qPrintable(QDir::toNativeSeparators(cataloguePath)), gigabytes(size));
        if (!QFile::copy(cataloguePath, path))
            throw std::runtime_error("cannot copy " + cataloguePath.toStdString() + " to " + path.toStdString());
        Copy copy{path, folderFor(m_run, label.toStdString(), path), {}, false};
        return m_copies.emplace(catalogueLabel, std::move(copy)).first->second;
    }

    const QTemporaryDir &m_run;
    std::map<std::string, QByteArray> m_pictures;
    std::map<std::string, Copy> m_copies;
};

} // namespace bench
