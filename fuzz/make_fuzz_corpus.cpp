// Writes the seed corpus of the fuzz targets into <folder>/picture and <folder>/catalogue: small pictures of every
// format the program reads, bare and behind a header, the hostile pictures the tests know, and small catalogue files
// that hold some of them, one of them in a blob longer than a page.

#include "pictures/PictureTestSupport.h"

#include <QDir>
#include <QFile>

#include <sqlite3.h>

#include <cstdio>

using namespace picturetest;

namespace {

// A write that takes fewer bytes than given counts as a failure, and main then stops with an
// error.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Each entry is a file name and its bytes. main writes them all into one folder with truncation,
// so of two entries with the same name only the later one would remain.
QList<std::pair<QString, QByteArray>> pictures() {
    QList<std::pair<QString, QByteArray>> all;
    const QImage small = gradient(QSize(24, 16));
    const QImage alpha = colourful(QSize(20, 12));
    for (const char *format : {"png", "bmp", "jpeg", "tiff", "ppm", "xpm", "ico"}) {
        const QByteArray file = written(small, format);
        all.append({QStringLiteral("%1").arg(QLatin1String(format)), file});
        all.append({QStringLiteral("%1-header").arg(QLatin1String(format)), withHeader(format, file)});
        // A header that names another kind than the data are.
        all.append({QStringLiteral("%1-wrong-header").arg(QLatin1String(format)), withHeader("gif", file)});
    }
    all.append({QStringLiteral("png-alpha"), written(alpha, "png")});
    all.append({QStringLiteral("tiff-alpha"), written(alpha, "tiff")});
    all.append({QStringLiteral("png-grey"), written(small.convertToFormat(QImage::Format_Grayscale8), "png")});
    all.append({QStringLiteral("png-mono"), written(small.convertToFormat(QImage::Format_Mono), "png")});
    all.append({QStringLiteral("tiff-mono"), written(small.convertToFormat(QImage::Format_Mono), "tiff")});
    all.append({QStringLiteral("bmp-mono"), written(small.convertToFormat(QImage::Format_Mono), "bmp")});
    // Built with its own QImageWriter because progressive writing has to be switched on before
    // write encodes the picture.
    all.append({QStringLiteral("jpeg-progressive"), [&] {
                    QByteArray bytes;
                    QBuffer buffer(&bytes);
                    buffer.open(QIODevice::WriteOnly);
                    QImageWriter writer(&buffer, "jpeg");
                    writer.setProgressiveScanWrite(true);
                    writer.write(gradient(QSize(40, 24)));
                    return bytes;
                }()});
    all.append({QStringLiteral("gif"), gifFile()});
    all.append({QStringLiteral("gif-header"), withHeader("gif", gifFile())});
    all.append({QStringLiteral("cur-header"), withHeader("cur", cursorFile())});
    all.append({QStringLiteral("png-interlaced"), interlacedPng(small.convertToFormat(QImage::Format_Grayscale8))});
    // The largest sample, at x 7 and y 5, is 33000, so the values stay within 16 bits.
    all.append({QStringLiteral("png-16bit-trns"), deepPngWithTransparency(QSize(8, 6), 0x1234, [](int x, int y) {
                    return quint16(x * 4000 + y * 1000);
                })});
    all.append({QStringLiteral("hostile-png"), hugePng()});
    all.append({QStringLiteral("hostile-png-deep"), deepPng(9000, 9000)});
    all.append({QStringLiteral("hostile-bmp"), hugeBmp(100000)});
    // A BMP with a negative height stores its rows from the top down.
    all.append({QStringLiteral("hostile-bmp-top-down"), hugeBmp(-100000)});
    all.append({QStringLiteral("hostile-bmp-v5-1x126M"), v5Bmp(1, 126000000)});
    all.append({QStringLiteral("hostile-bmp-v5-2x42M"), v5Bmp(2, 42000000)});
    all.append({QStringLiteral("hostile-bmp-v5-6x22M"), v5Bmp(6, 22000000)});
    all.append({QStringLiteral("hostile-gif"), hugeGif()});
    all.append({QStringLiteral("hostile-tiff"), hugeTiff()});
    // Multiplied, the two numbers give a little over 2 to the power of 61; at four bytes a pixel
    // the size passes the signed 64-bit range.
    all.append({QStringLiteral("hostile-tiff-overflow"), rgbTiff(2147483647, 1073741825)});
    // These are 134,235,396 pixels: about 16 MiB at one bit each, but just over 512 MiB once each
    // takes four bytes.
    all.append({QStringLiteral("hostile-tiff-one-bit"), oneBitTiff(11586, 11586)});
    all.append({QStringLiteral("hostile-jpeg"), hugeJpeg()});
    all.append({QStringLiteral("hostile-jpeg-fill"), jpegWithFill(written(small, "jpeg"), 4096)});
    all.append({QStringLiteral("hostile-ico"), hugeIco()});
    all.append({QStringLiteral("hostile-icns"), hugeIcns()});
    return all;
}

bool run(sqlite3 *db, const char *sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A breed table as the program's, with pictures in a few rows: one behind a header, one bare and longer than a page,
// one NULL; a table without row ids and a view beside it.
bool writeCatalogue(const QString &path, const char *journal) {
    // A file left from an earlier run would be opened as it is, and CREATE TABLE would then fail
    // on the tables it holds.
    QFile::remove(path);
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK) {
        // sqlite3_open can hand out a handle even when it fails, and that handle has to be closed
        // too.
        sqlite3_close(db);
        return false;
    }
    // The page size comes first because it has to be set before the first table is created and
    // before the file enters WAL mode. The first failing step skips the rest.
    bool ok =
        run(db, "PRAGMA page_size = 512") && run(db, journal) &&
        run(db, "CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), FCI INTEGER, Kuerzel VARCHAR(10), "
                "Gruppe VARCHAR(40), Widerruf BOOLEAN, Image BLOB, Nomen BLOB)") &&
        run(db, "CREATE TABLE Notiz (Name TEXT PRIMARY KEY, Bild BLOB) WITHOUT ROWID") &&
        run(db, "CREATE VIEW Bilder AS SELECT Rasse, Image FROM Rasse");
    const QList<QByteArray> images = {withHeader("png", written(gradient(QSize(8, 6)), "png")),
                                      written(gradient(QSize(40, 30)), "bmp"), QByteArray()};
    sqlite3_stmt *insert = nullptr;
    // After an earlier failure nothing is prepared and insert stays null; the loop is then
    // skipped, and finalizing a null statement does nothing.
    ok = ok &&
         sqlite3_prepare_v2(db, "INSERT INTO Rasse (Rasse, FCI, Kuerzel, Widerruf, Image) VALUES (?, ?, ?, 'Y', ?)", -1,
                            &insert, nullptr) == SQLITE_OK;
    for (int row = 0; ok && row < images.size(); ++row) {
        const QByteArray name = "Rasse " + QByteArray::number(row);
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, row + 1);
        sqlite3_bind_text(insert, 3, "RS", 2, SQLITE_STATIC);
        // The null array in images stands for a NULL picture. It is bound explicitly because
        // sqlite3_reset keeps old bindings: without this the third row would repeat the second
        // row's picture.
        if (images[row].isNull())
            sqlite3_bind_null(insert, 4);
        else
            sqlite3_bind_blob(insert, 4, images[row].constData(), int(images[row].size()), SQLITE_TRANSIENT);
        ok = sqlite3_step(insert) == SQLITE_DONE && sqlite3_reset(insert) == SQLITE_OK;
    }
    // Finalized before the close below, which fails with SQLITE_BUSY while a statement is still
    // open.
    sqlite3_finalize(insert);
    ok = ok && run(db, "INSERT INTO Notiz VALUES ('a', x'89504e47')");
    // The close stands left of the && so that it runs even when a step failed. For the WAL file,
    // closing its last connection also moves the log's content into the database file, so the seed
    // is complete in one file.
    ok = sqlite3_close(db) == SQLITE_OK && ok;
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QFile::decodeName(argv[1]));
    if (!folder.mkpath(QStringLiteral("picture")) || !folder.mkpath(QStringLiteral("catalogue")))
        return 1;
    for (const auto &[name, bytes] : pictures())
        if (!writeFile(folder.filePath(QStringLiteral("picture/") + name), bytes))
            return 1;
    // WAL mode is recorded in the database file itself, so a reader that opens the second seed
    // takes the WAL path without setting anything.
    if (!writeCatalogue(folder.filePath(QStringLiteral("catalogue/rollback.db")), "PRAGMA journal_mode = DELETE") ||
        !writeCatalogue(folder.filePath(QStringLiteral("catalogue/wal.db")), "PRAGMA journal_mode = WAL"))
        return 1;
    return 0;
}
