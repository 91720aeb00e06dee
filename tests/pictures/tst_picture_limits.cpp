// What a picture may take: files that declare more than decoding may hold are refused before anything is allocated.

#include "pictures/PictureTestSupport.h"
#include "support/ProcessMemory.h"

#include <zlib.h>

#include <vector>

using namespace picturetest;

class TestPictureLimits final : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start-up, before anything is decoded.
    void initTestCase() { hunde::allowPictureDecodeMemory(); }
    void hostilePictureIsRefused_data();
    void hostilePictureIsRefused();
    void chunkLongerThanTheFileTakesNoMemory_data();
    void chunkLongerThanTheFileTakesNoMemory();
    void rowsMissingFromTheFileCostNothing_data();
    void rowsMissingFromTheFileCostNothing();
    void deepPictureIsShown_data();
    void deepPictureIsShown();
    void stripsDeclaredByAFewBytesTakeNothing_data();
    void stripsDeclaredByAFewBytesTakeNothing();
};

namespace {

// A genuine black 16-bit RGBA PNG of any size, compressed as it is made: a few hundred kilobytes for 100 megapixels.
QByteArray blackDeepPng(quint32 width, quint32 height) {
    z_stream zip{};
    deflateInit(&zip, 1);
    const QByteArray row(1 + qsizetype(width) * 8, '\0');
    QByteArray data;
    std::vector<char> out(1 << 16);
    for (quint32 y = 0; y <= height; ++y) {
        const bool last = y == height;
        zip.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(row.constData()));
        zip.avail_in = last ? 0 : uInt(row.size());
        do {
            zip.next_out = reinterpret_cast<Bytef *>(out.data());
            zip.avail_out = uInt(out.size());
            deflate(&zip, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(out.data(), qsizetype(out.size() - zip.avail_out));
        } while (zip.avail_out == 0);
    }
    deflateEnd(&zip);
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x10\x06\0\0\0", 5);
    return PngSignature + pngChunk("IHDR", header) + pngChunk("IDAT", data) + pngChunk("IEND", {});
}

// An uncompressed RGB TIFF that names neither its rows per strip nor its strips' sizes: libtiff then takes the whole
// picture for one strip and cuts it into strips of a few rows as it opens the file, one entry per strip.
// Without bits per sample, a sample is one bit.
QByteArray tiffOfOneStrip(quint32 width, quint32 height, bool big) {
    constexpr quint16 Short = 3, Long = 4;
    const QList<std::pair<quint16, quint32>> fields = {
        {256, width}, {257, height}, {259, 1}, {262, 2}, {273, 0}, {277, 3},
    };
    const int entrySize = big ? 20 : 12;
    const quint32 dataAt = (big ? 16 + 8 : 8 + 2) + quint32(fields.size()) * entrySize + (big ? 8 : 4);
    QByteArray bytes =
        big ? QByteArray("II+\0\x08\0\0\0", 8) + le32(16) + le32(0) + le32(quint32(fields.size())) + le32(0)
            : QByteArray("II*\0", 4) + le32(8) + le16(quint16(fields.size()));
    for (const auto &[tag, value] : fields) {
        const quint16 type = value > 0xffff || tag == 273 ? Long : Short;
        const quint32 stored = tag == 273 ? dataAt : value;
        const QByteArray inPlace = type == Short ? le16(quint16(stored)) + le16(0) : le32(stored);
        bytes += le16(tag) + le16(type) + (big ? le32(1) + le32(0) + inPlace + le32(0) : le32(1) + inPlace);
    }
    return bytes + QByteArray(big ? 8 : 4, '\0') + QByteArray(16, '\x7f');
}

// At its own size when the view is invalid, else drawn for the view.
hunde::DecodedPicture decodedFor(const QByteArray &bytes, QSize view) {
    return view.isValid() ? hunde::decodePicture(bytes, view, 1) : hunde::decodePicture(bytes);
}

} // namespace

void TestPictureLimits::hostilePictureIsRefused_data() {
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("failure"); // when the header names it

    // Where the reader tells the size before decoding, the picture is refused before anything is allocated.
    QTest::newRow("PNG 100000 x 100000") << QByteArray("png") << hugePng() << TooLarge;
    QTest::newRow("GIF 65535 x 65535") << QByteArray("gif") << hugeGif() << TooLarge;
    QTest::newRow("TIFF 100000 x 100000") << QByteArray("tiff") << hugeTiff() << TooLarge;
    QTest::newRow("BMP 100000 x 100000") << QByteArray("bmp") << hugeBmp(100000) << DecoderText;
    QTest::newRow("BMP 100000 x 100000 top-down") << QByteArray("bmp") << hugeBmp(-100000) << DecoderText;
    QTest::newRow("JPEG 65535 x 65535") << QByteArray("jpeg") << hugeJpeg() << DecoderText;
    QTest::newRow("PPM 100000 x 100000") << QByteArray("ppm") << QByteArray("P6\n100000 100000\n255\nabc")
                                         << DecoderText;
    QTest::newRow("PBM 100000 x 100000") << QByteArray("pbm") << QByteArray("P1\n100000 100000\n0 1 1 0\n")
                                         << DecoderText;
    QTest::newRow("PGM width beyond 2^32")
        << QByteArray("pgm") << QByteArray("P5\n99999999999 1\n255\nab") << DecoderText;
    QTest::newRow("XPM 100000 x 100000")
        << QByteArray("xpm")
        << QByteArray("/* XPM */\nstatic char *x[] = {\n\"100000 100000 1 1\",\n\"a c #000000\",\n\"aaaa\"};\n")
        << DecoderText;
    QTest::newRow("ICO 100000 x 100000") << QByteArray("ico") << hugeIco() << DecoderText;
    QTest::newRow("ICNS holding a PNG 100000 x 100000") << QByteArray("icns") << hugeIcns() << DecoderText;
    QTest::newRow("ICNS element longer than the file")
        << QByteArray("icns") << QByteArray("icns") + be32(20) + "ic08" + be32(0x7fffffe0) + "abcd" << DecoderText;
    for (const char *format : {"png", "bmp", "jpeg", "tiff", "ppm", "xpm", "ico"})
        QTest::addRow("%s cut after 24 bytes", format) << QByteArray(format) << encoded(format).left(24) << DecoderText;
    QTest::newRow("gif cut after 24 bytes") << QByteArray("gif") << gifFile().left(24) << DecoderText;
    // Just beyond what decoding may take: one pixel more than the pixel limit, or than the memory of 32-bit colour.
    QTest::newRow("one-bit TIFF 11586 x 11586") << QByteArray("tiff") << oneBitTiff(11586, 11586) << TooLarge;
    // Sides whose product in bytes is beyond any 64-bit count.
    QTest::newRow("RGB TIFF 2147483647 x 1073741825")
        << QByteArray("tiff") << rgbTiff(2147483647, 1073741825) << TooLarge;
    // At its own size Qt's reader would hold it whole, at eight bytes a pixel; drawn smaller it is read a row at a
    // time, and found broken.
    QTest::newRow("16-bit RGBA PNG 9000 x 9000") << QByteArray("png") << deepPng(9000, 9000) << DecoderText;
    // Within both limits, so that the decoder meets the missing rows.
    QTest::newRow("PNG 11000 x 11000 over almost no data") << QByteArray("png") << hugePng(11000) << DecoderText;
}

// Whatever the stored bytes claim, they end in nothing shown, reported only when a header named the format.
void TestPictureLimits::hostilePictureIsRefused() {
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, file);
    QFETCH(QString, failure);

    // At its own size and for a view, where the decoder could put out far fewer pixels than the file declares.
    for (const QSize view : {QSize(), QSize(979, 575)}) {
        const hunde::DecodedPicture bare = decodedFor(file, view);
        QVERIFY(bare.image.isNull());
        QCOMPARE(bare.failure, QString());

        const hunde::DecodedPicture named = decodedFor(withHeader(extension, file), view);
        QVERIFY(named.image.isNull());
        if (failure == DecoderText) {
            QVERIFY(!named.failure.isEmpty());
            QCOMPARE_NE(named.failure, WrongFormat); // the data are of the named kind, only broken
        } else {
            QCOMPARE(named.failure, failure);
        }
    }
}

void TestPictureLimits::chunkLongerThanTheFileTakesNoMemory_data() {
    QTest::addColumn<QByteArray>("file");

    // A text chunk that claims 768 MiB and ends after a few bytes, where the file's real chunks follow.
    const QByteArray lying = be32(0x30000000) + "tEXtComment";
    constexpr int afterHeader = 8 + 25; // the signature and the header chunk
    const QByteArray png = encoded("png");
    const QByteArray interlaced = interlacedPng(pattern().convertToFormat(QImage::Format_Grayscale8));
    QTest::newRow("before the data") << QByteArray(png).insert(afterHeader, lying);
    QTest::newRow("after the data") << QByteArray(png).insert(png.size() - 12, lying);
    QTest::newRow("interlaced, before the data") << QByteArray(interlaced).insert(afterHeader, lying);
}

// A few bytes claiming a chunk of most of a gigabyte are refused as the broken file they are, before any reader
// allocates what they claim.
void TestPictureLimits::chunkLongerThanTheFileTakesNoMemory() {
    QFETCH(QByteArray, file);
    if (!ProcessMemory::resetPeak())
        QSKIP("this system does not let a process reset its peak memory");
    const qint64 before = ProcessMemory::resident();

    for (const QSize view : {QSize(), QSize(3, 2)}) {
        const hunde::DecodedPicture bare = decodedFor(file, view);
        QVERIFY(bare.image.isNull());
        QCOMPARE(bare.failure, QString());
        const hunde::DecodedPicture named = decodedFor(withHeader("png", file), view);
        QVERIFY(named.image.isNull());
        QCOMPARE(named.failure, QStringLiteral("Unable to read image data"));
    }
    QCOMPARE_LT(ProcessMemory::peak() - before, qint64(64) << 20);
}

void TestPictureLimits::rowsMissingFromTheFileCostNothing_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QSize>("drawn");

    // A few bytes declaring hundreds of megabytes of rows, far taller than wide: under the limits, but the file holds
    // three rows or fewer.
    QTest::newRow("1 x 126000000") << v5Bmp(1, 126000000) << QSize(1, 575);
    QTest::newRow("2 x 42000000") << v5Bmp(2, 42000000) << QSize(1, 575);
    QTest::newRow("6 x 22000000") << v5Bmp(6, 22000000) << QSize(1, 575);
    QTest::newRow("6 x 22000000 from the top") << v5Bmp(6, -22000000) << QSize(1, 575);
}

// Drawn smaller, such a file is shown as what it holds, and costs what it holds: the rows it lacks are never made.
void TestPictureLimits::rowsMissingFromTheFileCostNothing() {
    QFETCH(QByteArray, file);
    QFETCH(QSize, drawn);
    if (!ProcessMemory::resetPeak())
        QSKIP("this system does not let a process reset its peak memory");
    const qint64 before = ProcessMemory::resident();

    const hunde::DecodedPicture decoded = hunde::decodePicture(file, QSize(979, 575), 1);
    QCOMPARE(decoded.image.size(), drawn);
    QCOMPARE(decoded.failure, QString());
    QCOMPARE_LT(ProcessMemory::peak() - before, qint64(64) << 20);
}

void TestPictureLimits::deepPictureIsShown_data() {
    QTest::addColumn<QSize>("size");
    QTest::newRow("9000 x 9000") << QSize(9000, 9000);
    QTest::newRow("100 megapixels") << QSize(10000, 10000);
}

// Sixteen bits a channel make a 100-megapixel picture 800 MB whole, but drawn smaller it is read a row at a time: the
// guard weighs what the way of reading holds, so the picture is shown.
void TestPictureLimits::deepPictureIsShown() {
    QFETCH(QSize, size);
    const QByteArray file = blackDeepPng(quint32(size.width()), quint32(size.height()));
    const hunde::DecodedPicture decoded = hunde::decodePicture(withHeader("png", file), QSize(979, 575), 1);
    QCOMPARE(decoded.failure, QString());
    QCOMPARE(decoded.size, size);
    QCOMPARE(decoded.image.size(), QSize(575, 575));
    QCOMPARE(decoded.image.pixel(287, 287), qRgba(0, 0, 0, 0));
}

void TestPictureLimits::stripsDeclaredByAFewBytesTakeNothing_data() {
    QTest::addColumn<QByteArray>("file");
    // The first as a fuzzer found it: 16.8 million pixels wide, 50 million tall.
    QTest::newRow("16777471 x 50463233") << tiffOfOneStrip(16777471, 50463233, false);
    QTest::newRow("BigTIFF 16777471 x 50463233") << tiffOfOneStrip(16777471, 50463233, true);
    QTest::newRow("1 x 4000000000") << tiffOfOneStrip(1, 4000000000U, false);
}

// Such a file is refused by the size it declares before libtiff lays out its strips, which fills tens of megabytes
// for a few bytes (and takes seconds under a sanitizer). Those megabytes are given back at once, so the pages touched
// show them where the peak would not.
void TestPictureLimits::stripsDeclaredByAFewBytesTakeNothing() {
    QFETCH(QByteArray, file);
    // Qt's TIFF reader and libtiff are loaded first: that costs pages of its own.
    QVERIFY(!hunde::decodePicture(withHeader("tif", encoded("tiff")), QSize(3, 2), 1).image.isNull());
    const qint64 before = ProcessMemory::pagesTouched();
    QVERIFY(before >= 0);

    for (const QSize view : {QSize(), QSize(979, 575)}) {
        const hunde::DecodedPicture bare = decodedFor(file, view);
        QVERIFY(bare.image.isNull());
        QCOMPARE(bare.failure, QString());
        const hunde::DecodedPicture named = decodedFor(withHeader("tif", file), view);
        QVERIFY(named.image.isNull());
        QVERIFY(!named.failure.isEmpty());
    }
    QCOMPARE_LT(ProcessMemory::pagesTouched() - before, 256);
}

// No application object: decoding needs none beyond what Qt's image readers do.
QTEST_APPLESS_MAIN(TestPictureLimits)
#include "tst_picture_limits.moc"
