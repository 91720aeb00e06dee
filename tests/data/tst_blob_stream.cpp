// A stored blob read piece by piece through the blob stream, as the picture view reads it.

#include "data/BlobStream.h"
#include "pictures/PictureTestSupport.h"

using namespace picturetest;

// Decodes each sample twice, once from a byte array and once through a BlobStream over the same
// bytes stored in an in-memory SQLite table, and requires both results to agree. The byte-array
// result is the reference, so rows need no expected picture, and truncated or unrecognised input
// fits the same table. Qt Test runs initTestCase first, then the _data method, then the test body
// once per row, each time with a new database.
class TestBlobStream final : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start-up, before anything is decoded.
    void initTestCase() { hunde::allowPictureDecodeMemory(); }
    void storedBlobDecodesLikeItsBytes_data();
    void storedBlobDecodesLikeItsBytes();
};

void TestBlobStream::storedBlobDecodesLikeItsBytes_data() {
    QTest::addColumn<QByteArray>("value");

    const QImage picture = colourful(QSize(300, 200)).convertToFormat(QImage::Format_RGB32);
    QTest::newRow("PNG with header") << withHeader("png", written(picture, "png"));
    QTest::newRow("interlaced PNG") << interlacedPng(picture.convertToFormat(QImage::Format_Grayscale8));
    QTest::newRow("BMP") << written(picture, "bmp");
    QTest::newRow("progressive JPEG with header") << withHeader("jpg", [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(picture);
        return bytes;
    }());
    QTest::newRow("TIFF") << written(picture, "tiff");
    QTest::newRow("PNG header over a BMP") << withHeader("png", written(picture, "bmp"));
    // The cut is made before the header is added, so the 200 bytes count encoded PNG data only.
    QTest::newRow("PNG cut short") << withHeader("png", written(picture, "png").left(200));
    QTest::newRow("PNG 11000 x 11000 over almost no data") << withHeader("png", hugePng(11000));
    QTest::newRow("unrecognised") << QByteArray("hello, world");
    QTest::newRow("header alone") << withHeader("png", {});
}

// Read piece by piece from the database, a stored picture shows as its bytes in memory do.
void TestBlobStream::storedBlobDecodesLikeItsBytes() {
    QFETCH(QByteArray, value);

    sqlite3 *opened = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &opened), SQLITE_OK);
    const hunde::sqlite::DatabasePtr db(opened);
    QCOMPARE(sqlite3_exec(db.get(), "CREATE TABLE t (v BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    const hunde::sqlite::StatementPtr insert =
        hunde::sqlite::prepare(db.get(), QStringLiteral("INSERT INTO t VALUES (?)"));
    // SQLITE_STATIC makes SQLite read the bytes in place, so value must stay unchanged until the
    // insert has run.
    sqlite3_bind_blob64(insert.get(), 1, value.constData(), sqlite3_uint64(value.size()), SQLITE_STATIC);
    QCOMPARE(sqlite3_step(insert.get()), SQLITE_DONE);
    sqlite3_blob *blob = nullptr;
    QCOMPARE(sqlite3_blob_open(db.get(), "main", "t", "v", sqlite3_last_insert_rowid(db.get()), 0, &blob), SQLITE_OK);
    hunde::BlobStream stream{hunde::sqlite::BlobPtr(blob)};

    // Smaller than the 300 x 200 sample and no whole fraction of it: 300/97 is about 3.09, 200/57
    // about 3.51.
    const QSize view(97, 57);
    const hunde::DecodedPicture fromBytes = hunde::decodePicture(value, view, 1);
    const hunde::DecodedPicture fromBlob = hunde::decodePicture(stream, view, 1);
    // QCOMPARE leaves the test at the first mismatch, so a differing failure is reported before
    // size or pixels.
    QCOMPARE(fromBlob.failure, fromBytes.failure);
    QCOMPARE(fromBlob.size, fromBytes.size);
    QCOMPARE(fromBlob.image, fromBytes.image);
}

QTEST_APPLESS_MAIN(TestBlobStream)
#include "tst_blob_stream.moc"
