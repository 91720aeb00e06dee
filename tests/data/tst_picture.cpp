#include "data/BlobStream.h"
#include "data/Picture.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QtEndian>
#include <QtTest>

#include "support/ProcessMemory.h"

using hunde::PictureFormat;

Q_DECLARE_METATYPE(hunde::PictureFormat)

namespace hunde {

// Lets QCOMPARE name both sides when two formats differ.
inline char *toString(PictureFormat format) {
    const char *name = pictureFormatName(format);
    return qstrdup(*name ? name : "unknown");
}

} // namespace hunde

namespace {

const QString WrongFormat = QStringLiteral("Wrong image format");
const QString TooLarge = QStringLiteral("Image too large");
// In a failure column: whatever the decoder says, as long as it does not call the data another kind.
const QString DecoderText = QStringLiteral("<decoder>");

QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray be16(quint16 v) {
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}
QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

QByteArray withHeader(const QByteArray &extension, const QByteArray &file) {
    return le32(quint32(extension.size())) + extension + file;
}

const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);
const QByteArray IcoStart("\0\0\1\0", 4);
const QByteArray CurStart("\0\0\2\0", 4);

// Black and white only, so that every format, down to one bit per pixel, keeps it exactly; no symmetry, so that a
// picture read upside down or transposed differs.
QImage pattern(QSize size = QSize(6, 4)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(size.width() - 1, 1, qRgb(255, 255, 255));
    image.setPixel(2, size.height() - 1, qRgb(255, 255, 255));
    return image;
}

QByteArray encoded(const char *format, const QImage &image = pattern()) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format))
        qFatal("cannot write a %s fixture", format);
    return bytes;
}

// Qt writes icons only; a cursor file differs in its type field alone.
QByteArray cursorFile() {
    QByteArray bytes = encoded("ico");
    bytes[2] = 2;
    return bytes;
}

// Qt has no GIF writer: a 2 x 1 picture, white then black, by hand.
QByteArray gifFile() {
    return QByteArray("GIF89a") + le16(2) + le16(1) + QByteArray("\x80\0\0", 3) +
           QByteArray("\xff\xff\xff\0\0\0", 6)                                             // palette: white, black
           + QByteArray(",") + le16(0) + le16(0) + le16(2) + le16(1) + QByteArray(1, '\0') // image descriptor
           + QByteArray("\x02\x02\x44\x0a\x00;", 6);                                       // LZW: clear, 0, 1, end
}

quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &data) {
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// The hostile pictures below are each a few hundred bytes at most and claim billions of pixels.
QByteArray hugePng(quint32 side = 100000) {
    const QByteArray header = be32(side) + be32(side) + QByteArray("\x08\x02\0\0\0", 5);
    return PngSignature + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray("\x78\x9c\x63\0\0\0\x01\0\x01", 9)) +
           pngChunk("IEND", {});
}

QByteArray hugeBmp(qint32 height) {
    const QByteArray info = le32(40) + le32(100000) + le32(quint32(height)) + le16(1) + le16(24) + le32(0) + le32(0) +
                            le32(2835) + le32(2835) + le32(0) + le32(0);
    return "BM" + le32(54 + 64) + le32(0) + le32(54) + info + QByteArray(64, '\x55');
}

QByteArray hugeGif() {
    return QByteArray("GIF89a") + le16(65535) + le16(65535) + QByteArray("\x80\0\0", 3) +
           QByteArray("\xff\xff\xff\0\0\0", 6) + QByteArray(",") + le16(0) + le16(0) + le16(65535) + le16(65535) +
           QByteArray(1, '\0') + QByteArray("\x02\x02\x44\x0a\x00;", 6);
}

QByteArray tiffEntry(quint16 tag, quint16 type, quint32 value) {
    QByteArray value4 = type == 3 ? le16(quint16(value)) + le16(0) : le32(value);
    return le16(tag) + le16(type) + le32(1) + value4;
}

QByteArray hugeTiff() {
    constexpr quint16 Short = 3, Long = 4;
    const QList<QByteArray> entries = {
        tiffEntry(256, Long, 100000),             // width
        tiffEntry(257, Long, 100000),             // length
        tiffEntry(258, Short, 8),                 // bits per sample
        tiffEntry(259, Short, 1),                 // no compression
        tiffEntry(262, Short, 1),                 // black is zero
        tiffEntry(273, Long, 8 + 2 + 9 * 12 + 4), // strip offset: right after the directory
        tiffEntry(277, Short, 1),                 // samples per pixel
        tiffEntry(278, Long, 100000),             // rows per strip
        tiffEntry(279, Long, 16),                 // strip byte count
    };
    QByteArray bytes = QByteArray("II*\0", 4) + le32(8) + le16(quint16(entries.size()));
    for (const QByteArray &entry : entries)
        bytes += entry;
    return bytes + le32(0) + QByteArray(16, '\x7f');
}

// An uncompressed one-bit TIFF header declaring any size, with one strip of data far too short for it.
QByteArray oneBitTiff(quint32 width, quint32 height) {
    constexpr quint16 Short = 3, Long = 4;
    const QList<QByteArray> entries = {
        tiffEntry(256, Long, width),
        tiffEntry(257, Long, height),
        tiffEntry(258, Short, 1),                 // one bit a pixel
        tiffEntry(259, Short, 1),                 // no compression
        tiffEntry(262, Short, 0),                 // white is zero
        tiffEntry(273, Long, 8 + 2 + 9 * 12 + 4), // strip offset: right after the directory
        tiffEntry(277, Short, 1),
        tiffEntry(278, Long, height),
        tiffEntry(279, Long, 16),
    };
    QByteArray bytes = QByteArray("II*\0", 4) + le32(8) + le16(quint16(entries.size()));
    for (const QByteArray &entry : entries)
        bytes += entry;
    return bytes + le32(0) + QByteArray(16, '\x7f');
}

// A PNG header of 16-bit RGBA, which decodes to eight bytes a pixel, over almost no data.
QByteArray deepPng(quint32 width, quint32 height) {
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x10\x06\0\0\0", 5);
    return PngSignature + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray("\x78\x9c\x63\0\0\0\x01\0\x01", 9)) +
           pngChunk("IEND", {});
}

// Large, but cheap to make and to check: red rising from left to right, blue in the lower half only, and a one-bit
// copy of the blue half.
QImage gradient(QSize size, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const int blue = y < size.height() / 2 ? 0 : 255;
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(int(qint64(x) * 255 / std::max(1, size.width() - 1)), 0, blue);
    }
    return format == QImage::Format_RGB32 ? image : image.convertToFormat(format, Qt::ThresholdDither);
}

QByteArray written(const QImage &image, const char *format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image))
        qFatal("cannot write a %s fixture", format);
    return bytes;
}

// The largest difference of one colour channel and the mean difference over all of them.
std::pair<int, double> difference(const QImage &a, const QImage &b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const QRgb *l = reinterpret_cast<const QRgb *>(left.constScanLine(y));
        const QRgb *r = reinterpret_cast<const QRgb *>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            for (int d : {qRed(l[x]) - qRed(r[x]), qGreen(l[x]) - qGreen(r[x]), qBlue(l[x]) - qBlue(r[x])}) {
                most = std::max(most, std::abs(d));
                sum += std::abs(d);
            }
        }
    }
    return {most, sum / (3.0 * left.width() * left.height())};
}

// Red across, green down, and an alpha channel falling across each band of 64 rows, so that every channel of a
// scaled-down picture shows which source pixels went into it.
QImage colourful(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba(x * 255 / std::max(1, size.width() - 1), y * 255 / std::max(1, size.height() - 1),
                            (x * 7 + y * 13) % 256, 255 - (x + (y % 64) * 4) % 256);
    }
    return image;
}

// Another chunk right after the header, where every kind of chunk may stand.
QByteArray withChunk(const QByteArray &png, const QByteArray &type, const QByteArray &data) {
    constexpr qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    return png.left(afterHeader) + pngChunk(type, data) + png.mid(afterHeader);
}

// The offset of the first chunk of `type`: at its length field.
qsizetype chunkAt(const QByteArray &png, const QByteArray &type) {
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        if (png.mid(at + 4, 4) == type)
            return at;
        at += 12 + qFromBigEndian<quint32>(png.constData() + at);
    }
    qFatal("no %s chunk", type.constData());
}

// An eight-bit grey picture in seven interlaced passes; Qt writes none itself.
QByteArray interlacedPng(const QImage &grey) {
    static constexpr int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    QByteArray raw;
    for (const auto &pass : passes) {
        for (int y = pass[1]; y < grey.height(); y += pass[3]) {
            if (pass[0] >= grey.width())
                break;
            raw += '\0'; // no filter
            for (int x = pass[0]; x < grey.width(); x += pass[2])
                raw += char(grey.constScanLine(y)[x]);
        }
    }
    const QByteArray header =
        be32(quint32(grey.width())) + be32(quint32(grey.height())) + QByteArray("\x08\0\0\0\x01", 5);
    // qCompress puts the length before zlib's own stream.
    return PngSignature + pngChunk("IHDR", header) + pngChunk("IDAT", qCompress(raw).mid(4)) + pngChunk("IEND", {});
}

QByteArray hugeJpeg() {
    return QByteArray("\xff\xd8", 2) + QByteArray("\xff\xc0", 2) + be16(11) + QByteArray(1, 8) + be16(65535) +
           be16(65535) + QByteArray("\x01\x01\x11\x00", 4) // one component, no tables
           + QByteArray("\xff\xda", 2) + be16(8) + QByteArray("\x01\x01\x00\x00\x3f\x00", 6) + QByteArray(32, '\x5a') +
           QByteArray("\xff\xd9", 2);
}

QByteArray hugeIco() {
    const QByteArray info = le32(40) + le32(100000) + le32(200000) + le16(1) + le16(32) + le32(0) + le32(0) + le32(0) +
                            le32(0) + le32(0) + le32(0);
    const QByteArray entry = QByteArray("\0\0\0\0", 4) + le16(1) + le16(32) + le32(40 + 16) + le32(6 + 16);
    return IcoStart + le16(1) + entry + info + QByteArray(16, '\x33');
}

QByteArray hugeIcns() {
    const QByteArray png = hugePng();
    return QByteArray("icns") + be32(8 + 8 + quint32(png.size())) + QByteArray("ic10") + be32(8 + quint32(png.size())) +
           png;
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    void recognise_data();
    void recognise();
    void decode_data();
    void decode();
    void headerDecodesLikeBareFile_data();
    void headerDecodesLikeBareFile();
    void hostilePictureIsRefused_data();
    void hostilePictureIsRefused();
    void fittedSize_data();
    void fittedSize();
    void decodeAtDrawnSize_data();
    void decodeAtDrawnSize();
    void shrinkKeepsThePixels_data();
    void shrinkKeepsThePixels();
    void shrunkAsQtReadsIt_data();
    void shrunkAsQtReadsIt();
    void storedBlobDecodesLikeItsBytes_data();
    void storedBlobDecodesLikeItsBytes();
    void chunkLongerThanTheFileTakesNoMemory_data();
    void chunkLongerThanTheFileTakesNoMemory();
};

void TestPicture::recognise_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureFormat>("format");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("fromHeader");

    const QByteArray tail("rest of file");
    const auto bare = [](const char *name, const QByteArray &bytes, PictureFormat format) {
        QTest::newRow(name) << bytes << format << 0 << false;
    };
    const auto unknown = [](const char *name, const QByteArray &bytes) {
        QTest::newRow(name) << bytes << PictureFormat::Unknown << 0 << false;
    };

    // Without header, by the first bytes.
    bare("PNG", PngSignature + tail, PictureFormat::Png);
    bare("XPM", "/* XPM */" + tail, PictureFormat::Xpm);
    bare("BMP, two bytes alone", "BM", PictureFormat::Bmp);
    bare("JPEG", "\xff\xd8" + tail, PictureFormat::Jpeg);
    bare("TIFF little-endian", QByteArray("II\x2a\0\x08\0\0\0", 8), PictureFormat::Tiff);
    bare("TIFF big-endian", QByteArray("MM\0\x2a\0\0\0\x08", 8), PictureFormat::Tiff);
    bare("TIFF offset in its high byte only", QByteArray("II\x2a\0\0\0\0\x01", 8), PictureFormat::Tiff);
    bare("GIF87a", "GIF87a" + tail, PictureFormat::Gif);
    bare("GIF89a", "GIF89a" + tail, PictureFormat::Gif);
    bare("PNM P1", "P1", PictureFormat::Pnm);
    bare("PNM P6", "P6\n1 1\n255\n", PictureFormat::Pnm);
    unknown("nothing", QByteArray());
    unknown("PNG signature cut short", PngSignature.left(7));
    unknown("XPM comment spelled otherwise", "/* XPM*/" + tail);
    unknown("TIFF first directory at 0, little-endian", QByteArray("II\x2a\0\0\0\0\0", 8));
    unknown("TIFF first directory at 0, big-endian", QByteArray("MM\0\x2a\0\0\0\0", 8));
    unknown("TIFF 42 in the other byte order", QByteArray("II\0\x2a\0\0\0\x08", 8));
    unknown("TIFF without room for the offset", QByteArray("II\x2a\0\x08\0\0", 7));
    unknown("GIF88a", "GIF88a" + tail);
    unknown("PNM P7", "P7");
    unknown("PNM P0", "P0");
    unknown("P alone", "P");
    unknown("icon without header", IcoStart + tail);
    unknown("cursor without header", CurStart + tail);
    unknown("icns without header", "icns" + tail);

    // With header: the extension decides, whatever the file looks like.
    const QByteArray png = PngSignature + tail;
    const auto named = [&](const char *extension, PictureFormat format) {
        const QByteArray ext(extension);
        QTest::addRow("header '%s'", extension) << withHeader(ext, png) << format << int(4 + ext.size()) << true;
    };
    named("png", PictureFormat::Png);
    named(".PNG", PictureFormat::Png);
    named("xpm", PictureFormat::Xpm);
    named("bmp", PictureFormat::Bmp);
    named("jpeg", PictureFormat::Jpeg);
    named("Jpeg", PictureFormat::Jpeg);
    named("jpg", PictureFormat::Jpeg);
    named("jpe", PictureFormat::Jpeg);
    named("JFIF", PictureFormat::Jpeg);
    named("tif", PictureFormat::Tiff);
    named("tiff", PictureFormat::Tiff);
    named("gif", PictureFormat::Gif);
    named("pbm", PictureFormat::Pnm);
    named("pgm", PictureFormat::Pnm);
    named("ppm", PictureFormat::Pnm);
    named("ico", PictureFormat::Ico);
    named("cur", PictureFormat::Cur);
    named("icns", PictureFormat::Icns);
    QTest::newRow("header with nothing after it") << withHeader("png", {}) << PictureFormat::Png << 7 << true;

    // A header that does not count sends recognition back to the first byte, where the length is.
    const auto notHeader = [&](const char *extension) {
        QTest::addRow("header '%s'", extension) << withHeader(extension, png) << PictureFormat::Unknown << 0 << false;
    };
    notHeader("webp");
    notHeader("..png");
    notHeader(".");
    notHeader("png.");
    notHeader(" png");
    notHeader("jp");
    notHeader("tiffs");
    QTest::newRow("header 'png\\0'") << withHeader(QByteArray("png\0", 4), png) << PictureFormat::Unknown << 0 << false;
    QTest::newRow("header '\\0png'") << withHeader(QByteArray("\0png", 4), png) << PictureFormat::Unknown << 0 << false;
    QTest::newRow("header 'p\\0ng'") << withHeader(QByteArray("p\0ng", 4), png) << PictureFormat::Unknown << 0 << false;

    const auto badLength = [&](const char *name, quint32 length, const QByteArray &rest) {
        QTest::newRow(name) << le32(length) + rest << PictureFormat::Unknown << 0 << false;
    };
    badLength("length 0", 0, "png" + png);
    badLength("length -1", 0xffffffffu, "png" + png);
    badLength("length -2^31", 0x80000000u, "png" + png);
    badLength("length 2^31 - 1", 0x7fffffffu, "png" + png);
    badLength("length one more than follows", 4, "png");
    badLength("length of a 3-letter extension, 2 letters follow", 3, "pn");
    QTest::newRow("length alone") << le32(3) << PictureFormat::Unknown << 0 << false;
    QTest::newRow("length too large, file recognised from byte 0")
        << QByteArray("BM\0\0", 4) + tail << PictureFormat::Bmp << 0 << false;
}

void TestPicture::recognise() {
    QFETCH(QByteArray, bytes);
    QFETCH(PictureFormat, format);
    QFETCH(int, offset);
    QFETCH(bool, fromHeader);

    const hunde::PictureLayout layout = hunde::recognisePicture(bytes);
    QCOMPARE(layout.format, format);
    QCOMPARE(layout.offset, qsizetype(offset));
    QCOMPARE(layout.fromHeader, fromHeader);
}

void TestPicture::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected"); // null: nothing is shown
    QTest::addColumn<bool>("lossy");      // only the size must match
    QTest::addColumn<QString>("failure");

    const QImage twoPixels = [] {
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 255, 255));
        image.setPixel(1, 0, qRgb(0, 0, 0));
        return image;
    }();
    const QImage square = pattern(QSize(16, 16)); // the only size Qt writes icns files in without scaling

    struct Case {
        const char *extension;
        QByteArray file;
        QImage expected;
        bool lossy = false;
        bool recognisedBare = true;
    };
    const QList<Case> decodable = {
        {"png", encoded("png"), pattern()},
        {"bmp", encoded("bmp"), pattern()},
        {"jpeg", encoded("jpeg"), pattern(), true},
        {"tiff", encoded("tiff"), pattern()},
        {"ppm", encoded("ppm"), pattern()},
        {"pgm", encoded("pgm"), pattern()},
        {"pbm", encoded("pbm"), pattern()},
        {"xpm", encoded("xpm"), pattern()},
        {"gif", gifFile(), twoPixels},
        {"ico", encoded("ico"), pattern(), false, false},
        {"cur", cursorFile(), pattern(), false, false},
        {"icns", encoded("icns", square), square, false, false},
    };
    for (const Case &c : decodable) {
        QTest::addRow("%s with header", c.extension)
            << withHeader(c.extension, c.file) << c.expected << c.lossy << QString();
        QTest::addRow("%s bare", c.extension)
            << c.file << (c.recognisedBare ? c.expected : QImage()) << c.lossy << QString();
    }

    const auto nothing = [](const char *name, const QByteArray &bytes, const QString &failure) {
        QTest::newRow(name) << bytes << QImage() << false << failure;
    };
    // Silent: nothing to show, or nothing that says what it is.
    nothing("NULL", QByteArray(), {});
    nothing("empty", QByteArray(""), {});
    nothing("unrecognised", "hello, world", {});
    nothing("unknown extension over PNG", withHeader("webp", encoded("png")), {});
    nothing("bare BMP signature over garbage", "BM" + QByteArray(60, 'x'), {});
    nothing("bare JPEG signature over garbage", "\xff\xd8" + QByteArray(60, 'x'), {});
    nothing("bare PNG cut short", encoded("png").left(40), {});

    // A header's word is final: data of another kind fail rather than decode as what they are.
    nothing("bmp header over PNG", withHeader("bmp", encoded("png")), WrongFormat);
    nothing("png header over JPEG", withHeader("png", encoded("jpeg")), WrongFormat);
    nothing("jpg header over BMP", withHeader("jpg", encoded("bmp")), WrongFormat);
    nothing("tiff header over PNG", withHeader("tiff", encoded("png")), WrongFormat);
    nothing("ppm header over PNG", withHeader("ppm", encoded("png")), WrongFormat);
    nothing("xpm header over PNG", withHeader("xpm", encoded("png")), WrongFormat);
    nothing("png header over GIF", withHeader("png", gifFile()), WrongFormat);
    nothing("gif header over PNG", withHeader("gif", encoded("png")), WrongFormat);
    nothing("ico header over PNG", withHeader("ico", encoded("png")), WrongFormat);
    nothing("cur header over PNG", withHeader("cur", encoded("png")), WrongFormat);
    nothing("icns header over PNG", withHeader("icns", encoded("png")), WrongFormat);
    nothing("png header, no file", withHeader("png", {}), WrongFormat);
    // Of the named kind but broken: the decoder's own words.
    nothing("png header over a PNG cut short", withHeader("png", encoded("png").left(40)), DecoderText);
    nothing("bmp header over a BMP cut short", withHeader("bmp", encoded("bmp").left(30)), DecoderText);
}

void TestPicture::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(bool, lossy);
    QFETCH(QString, failure);

    const hunde::DecodedPicture decoded = hunde::decodePicture(bytes);
    if (failure == DecoderText) {
        QVERIFY(!decoded.failure.isEmpty());
        QCOMPARE_NE(decoded.failure, WrongFormat);
    } else {
        QCOMPARE(decoded.failure, failure);
    }
    if (expected.isNull()) {
        QVERIFY(decoded.image.isNull());
    } else if (lossy) {
        QCOMPARE(decoded.image.size(), expected.size());
    } else {
        QCOMPARE(decoded.image.convertToFormat(QImage::Format_RGB32), expected);
    }
}

void TestPicture::headerDecodesLikeBareFile_data() {
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("file");

    const QByteArray jpeg = encoded("jpeg");
    for (const char *extension : {"jpg", "jpeg", "jpe", "jfif", "JPG", ".jpg"})
        QTest::addRow("JPEG under '%s'", extension) << QByteArray(extension) << jpeg;
    const QByteArray tiff = encoded("tiff");
    for (const char *extension : {"tif", "TIFF"})
        QTest::addRow("TIFF under '%s'", extension) << QByteArray(extension) << tiff;
    // Qt writes raw PNM; one kind's name reads the others.
    QTest::newRow("PBM under 'ppm'") << QByteArray("ppm") << encoded("pbm");
    QTest::newRow("PPM under 'pgm'") << QByteArray("pgm") << encoded("ppm");
    QTest::newRow("PNG under '.PNG'") << QByteArray(".PNG") << encoded("png");
}

// The same picture stored bare and behind a header naming its kind shows the same pixels.
void TestPicture::headerDecodesLikeBareFile() {
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, file);

    const hunde::DecodedPicture bare = hunde::decodePicture(file);
    const hunde::DecodedPicture named = hunde::decodePicture(withHeader(extension, file));
    QVERIFY(!bare.image.isNull());
    QCOMPARE(named.failure, QString());
    QCOMPARE(named.image, bare.image);
}

void TestPicture::hostilePictureIsRefused_data() {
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
    QTest::newRow("16-bit RGBA PNG 9000 x 9000") << QByteArray("png") << deepPng(9000, 9000) << TooLarge;
    // Within both limits, so that the decoder meets the missing rows.
    QTest::newRow("PNG 11000 x 11000 over almost no data") << QByteArray("png") << hugePng(11000) << DecoderText;
}

// Whatever the stored bytes claim, they end in nothing shown, reported only when a header named the format.
void TestPicture::hostilePictureIsRefused() {
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, file);
    QFETCH(QString, failure);

    // At its own size and for a view, where the decoder could put out far fewer pixels than the file declares.
    for (const QSize view : {QSize(), QSize(979, 575)}) {
        const auto decode = [view](const QByteArray &bytes) {
            return view.isValid() ? hunde::decodePicture(bytes, view, 1) : hunde::decodePicture(bytes);
        };
        const hunde::DecodedPicture bare = decode(file);
        QVERIFY(bare.image.isNull());
        QCOMPARE(bare.failure, QString());

        const hunde::DecodedPicture named = decode(withHeader(extension, file));
        QVERIFY(named.image.isNull());
        if (failure == DecoderText) {
            QVERIFY(!named.failure.isEmpty());
            QCOMPARE_NE(named.failure, WrongFormat); // the data are of the named kind, only broken
        } else {
            QCOMPARE(named.failure, failure);
        }
    }
}

void TestPicture::fittedSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("fitted");

    QTest::newRow("wide view: height decides") << QSize(400, 300) << QSize(800, 500) << QSize(666, 500);
    QTest::newRow("tall view: width decides") << QSize(400, 300) << QSize(800, 700) << QSize(800, 600);
    QTest::newRow("scaled down") << QSize(1600, 1200) << QSize(800, 500) << QSize(666, 500);
    QTest::newRow("exact fit") << QSize(400, 300) << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("portrait") << QSize(300, 400) << QSize(800, 500) << QSize(375, 500);
    QTest::newRow("height rounds down") << QSize(3, 2) << QSize(10, 10) << QSize(10, 6);
    QTest::newRow("width rounds down") << QSize(1, 3) << QSize(10, 10) << QSize(3, 10);
    QTest::newRow("beyond 32-bit products") << QSize(65535, 65535) << QSize(100000, 90000) << QSize(90000, 90000);
    QTest::newRow("picture without width") << QSize(0, 300) << QSize(800, 500) << QSize(0, 0);
    QTest::newRow("picture without height") << QSize(400, 0) << QSize(800, 500) << QSize(0, 0);
    QTest::newRow("no picture") << QSize() << QSize(800, 500) << QSize(0, 0);
    QTest::newRow("view without width") << QSize(400, 300) << QSize(0, 500) << QSize(0, 0);
    QTest::newRow("view without height") << QSize(400, 300) << QSize(800, 0) << QSize(0, 0);
}

void TestPicture::fittedSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, view);
    QFETCH(QSize, fitted);

    QCOMPARE(hunde::fittedPictureSize(picture, view), fitted);
}

void TestPicture::decodeAtDrawnSize_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("source"); // what was written, for comparing the pixels
    QTest::addColumn<QSize>("view");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("drawn"); // in device pixels
    QTest::addColumn<double>("meanDifference");

    const QSize view(979, 575);
    // A camera photo: more than Qt decodes at full size within its default limit, and drawn a few hundred wide.
    const QImage camera = gradient(QSize(6000, 4000));
    const QByteArray cameraJpeg = written(camera, "jpeg", 90);
    QTest::newRow("camera JPEG 6000 x 4000") << cameraJpeg << camera << view << 1.0 << QSize(862, 575) << 2.0;
    QTest::newRow("camera JPEG on a screen scaling by 2")
        << cameraJpeg << camera << view << 2.0 << QSize(1724, 1150) << 2.0;
    QTest::newRow("camera JPEG with header")
        << withHeader("jpg", cameraJpeg) << camera << view << 1.0 << QSize(862, 575) << 2.0;
    // A phone photo with odd sides: libjpeg decodes half of it, a pixel more than half on each side, and the rest of
    // the way is scaled; one less than twice the drawn size: decoded whole and scaled.
    const QImage phone = gradient(QSize(1633, 1225));
    QTest::newRow("JPEG 1633 x 1225, decoded at half size")
        << written(phone, "jpeg", 90) << phone << view << 1.0 << QSize(766, 575) << 2.0;
    const QImage almostTwice = gradient(QSize(1531, 1149));
    QTest::newRow("JPEG 1531 x 1149, decoded whole")
        << written(almostTwice, "jpeg", 90) << almostTwice << view << 1.0 << QSize(766, 575) << 2.0;
    // A fax: one bit a pixel, never made 32-bit as a whole.
    const QImage fax = gradient(QSize(4680, 6400), QImage::Format_Mono);
    QTest::newRow("one-bit TIFF 4680 x 6400") << written(fax, "tiff") << fax << view << 1.0 << QSize(420, 575) << 0.5;
    const QImage palette = gradient(QSize(3000, 2000), QImage::Format_Indexed8);
    QTest::newRow("palette PNG 3000 x 2000")
        << written(palette, "png") << palette << view << 1.0 << QSize(862, 575) << 0.5;
    const QImage small = gradient(QSize(40, 30));
    QTest::newRow("small PNG, scaled up") << written(small, "png") << small << view << 1.0 << QSize(766, 575) << 0.5;
    QTest::newRow("BMP at its own size") << written(small, "bmp") << small << QSize(40, 30) << 1.0 << QSize(40, 30)
                                         << 0.0;
    // Just within the limit of pixels a file may declare: shown.
    const QImage atLimit = gradient(QSize(11585, 11585), QImage::Format_Mono);
    QTest::newRow("one-bit TIFF 11585 x 11585")
        << written(atLimit, "tiff") << QImage() << view << 1.0 << QSize(575, 575) << 0.0;
}

// The picture comes out at the size it is drawn, with the pixels of the whole picture scaled down.
void TestPicture::decodeAtDrawnSize() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, source);
    QFETCH(QSize, view);
    QFETCH(double, ratio);
    QFETCH(QSize, drawn);
    QFETCH(double, meanDifference);

    const hunde::DecodedPicture decoded = hunde::decodePicture(bytes, view, ratio);
    QCOMPARE(decoded.failure, QString());
    QCOMPARE(decoded.image.size(), drawn);
    QCOMPARE((QSizeF(hunde::fittedPictureSize(decoded.size, view)) * ratio).toSize(), drawn);
    if (source.isNull())
        return;
    QCOMPARE(decoded.size, source.size());
    const QImage expected =
        source.convertToFormat(QImage::Format_RGB32).scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto [most, mean] = difference(decoded.image, expected);
    QVERIFY2(mean <= meanDifference, qPrintable(QStringLiteral("mean difference %1, largest %2").arg(mean).arg(most)));
}

void TestPicture::shrinkKeepsThePixels_data() {
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("target");

    const QImage picture = gradient(QSize(1600, 1200));
    QTest::newRow("RGB32 by an odd ratio") << picture << QSize(766, 575);
    QTest::newRow("RGB32 to its own size") << picture << picture.size();
    QTest::newRow("RGB32 to a narrow strip") << picture << QSize(16, 1200);
    QTest::newRow("one-bit") << picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither) << QSize(333, 250);
    QTest::newRow("eight-bit grey") << picture.convertToFormat(QImage::Format_Grayscale8) << QSize(700, 500);
    QTest::newRow("RGB888 by a ratio just above one")
        << picture.convertToFormat(QImage::Format_RGB888) << QSize(1599, 1199);
    QImage translucent = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); x += 3)
            translucent.setPixel(x, y, qRgba(255, 255, 255, y % 256));
    QTest::newRow("ARGB32 with alpha") << translucent << QSize(400, 300);
}

// Whatever the source's format, the result is the whole picture's pixels averaged down, as Qt's smooth scaling of
// the same picture in 32-bit colour gives them.
void TestPicture::shrinkKeepsThePixels() {
    QFETCH(QImage, source);
    QFETCH(QSize, target);

    const QImage shrunk = hunde::shrinkPicture(source, target);
    QCOMPARE(shrunk.size(), target);
    QCOMPARE(shrunk.hasAlphaChannel(), source.hasAlphaChannel());
    const QImage deep =
        source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QCOMPARE(hunde::shrinkPicture(deep, target), shrunk);
    const QImage expected = deep.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto [most, mean] = difference(shrunk, expected);
    QVERIFY2(most <= 3 && mean <= 0.6,
             qPrintable(QStringLiteral("largest difference %1, mean %2").arg(most).arg(mean)));

    QVERIFY(hunde::shrinkPicture(source, source.size() + QSize(1, 0)).isNull());
    QVERIFY(hunde::shrinkPicture(source, QSize(0, 1)).isNull());
}

void TestPicture::shrunkAsQtReadsIt_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("ratio");
    // The largest difference of a channel from Qt's pixels shrunk; -1 where Qt leaves rows missing from the file as
    // whatever memory held.
    QTest::addColumn<int>("largest");

    const QImage picture = colourful(QSize(300, 200));
    const QImage opaque = picture.convertToFormat(QImage::Format_RGB32);
    const QByteArray rgb = written(opaque, "png");
    const QByteArray grey = written(picture.convertToFormat(QImage::Format_Grayscale8), "png");
    QTest::newRow("PNG RGB") << QByteArray("png") << rgb << 1.0 << 0;
    QTest::newRow("PNG RGB on a screen scaling by 1.5") << QByteArray("png") << rgb << 1.5 << 0;
    QTest::newRow("PNG RGBA") << QByteArray("png") << written(picture, "png") << 1.0 << 0;
    // Sixteen-bit samples are rounded to eight once by libpng and once by Qt, each its own way, and alpha scales the
    // difference.
    QTest::newRow("PNG 16-bit RGBA") << QByteArray("png")
                                     << written(picture.convertToFormat(QImage::Format_RGBA64), "png") << 1.0 << 2;
    QTest::newRow("PNG palette") << QByteArray("png") << written(opaque.convertToFormat(QImage::Format_Indexed8), "png")
                                 << 1.0 << 0;
    QTest::newRow("PNG palette with alpha")
        << QByteArray("png") << written(picture.convertToFormat(QImage::Format_Indexed8), "png") << 1.0 << 0;
    QTest::newRow("PNG one bit") << QByteArray("png") << written(opaque.convertToFormat(QImage::Format_Mono), "png")
                                 << 1.0 << 0;
    QTest::newRow("PNG grey") << QByteArray("png") << grey << 1.0 << 0;
    QTest::newRow("PNG 16-bit grey") << QByteArray("png")
                                     << written(picture.convertToFormat(QImage::Format_Grayscale16), "png") << 1.0 << 1;
    QTest::newRow("PNG grey with a transparent value")
        << QByteArray("png") << withChunk(grey, "tRNS", be16(128)) << 1.0 << 0;
    QTest::newRow("PNG RGB with a transparent colour")
        << QByteArray("png")
        << withChunk(rgb, "tRNS",
                     be16(qRed(opaque.pixel(30, 20))) + be16(qGreen(opaque.pixel(30, 20))) +
                         be16(qBlue(opaque.pixel(30, 20))))
        << 1.0 << 0;
    QTest::newRow("PNG RGB with gamma 1.0") << QByteArray("png") << withChunk(rgb, "gAMA", be32(100000)) << 1.0 << 0;
    QTest::newRow("PNG RGB with an sRGB chunk")
        << QByteArray("png") << withChunk(rgb, "sRGB", QByteArray(1, '\0')) << 1.0 << 0;
    QTest::newRow("PNG interlaced grey") << QByteArray("png")
                                         << interlacedPng(picture.convertToFormat(QImage::Format_Grayscale8)) << 1.0
                                         << 0;

    // Broken on purpose: however libpng takes them, the view shows what Qt's own reader shows.
    const qsizetype data = chunkAt(rgb, "IDAT");
    const qsizetype end = chunkAt(rgb, "IEND");
    QTest::newRow("PNG cut in its image data") << QByteArray("png") << rgb.left(data + (end - data) / 2) << 1.0 << 0;
    QTest::newRow("PNG cut before its end chunk") << QByteArray("png") << rgb.left(end) << 1.0 << 0;
    QByteArray badCrc = rgb;
    badCrc[end - 1] = char(badCrc[end - 1] ^ 0x01);
    QTest::newRow("PNG image data with a wrong checksum") << QByteArray("png") << badCrc << 1.0 << 0;
    QByteArray badGamma = withChunk(rgb, "gAMA", be32(45455));
    badGamma[33 + 12 + 4 - 1] = char(badGamma[33 + 12 + 4 - 1] ^ 0x01);
    QTest::newRow("PNG gamma with a wrong checksum") << QByteArray("png") << badGamma << 1.0 << 0;
    QByteArray badFilter = rgb;
    const QByteArray unpacked = qUncompress(be32(quint32(200 * (1 + 300 * 3))) + rgb.mid(data + 8, end - data - 12));
    QByteArray filters = unpacked;
    for (int y = 0; y < 200; ++y)
        filters[y * (1 + 300 * 3)] = char(7); // no such filter
    const QByteArray rewritten = qCompress(filters).mid(4);
    badFilter = rgb.left(data) + pngChunk("IDAT", rewritten) + rgb.mid(end);
    QTest::newRow("PNG rows with an unknown filter") << QByteArray("png") << badFilter << 1.0 << 0;
    QTest::newRow("PNG more rows declared than stored")
        << QByteArray("png")
        << QByteArray(rgb)
               .replace(16 + 4, 4, be32(400))
               .replace(29, 4, be32(crc32(rgb.mid(12, 4) + be32(300) + be32(400) + rgb.mid(24, 5))))
        << 1.0 << 0;
    QTest::newRow("PNG rows stored beyond those declared")
        << QByteArray("png")
        << QByteArray(rgb)
               .replace(16 + 4, 4, be32(100))
               .replace(29, 4, be32(crc32(rgb.mid(12, 4) + be32(300) + be32(100) + rgb.mid(24, 5))))
        << 1.0 << 0;
    // Qt writes 24-bit rows from the bottom up; the rest are made from that.
    const QByteArray bmp = written(opaque, "bmp");
    const qint64 stride = (300 * 3 + 3) / 4 * 4;
    const qsizetype pixelsAt = qFromLittleEndian<quint32>(bmp.constData() + 10);
    QByteArray topDown = bmp.left(pixelsAt);
    topDown.replace(22, 4, le32(quint32(-200)));
    for (int y = 199; y >= 0; --y)
        topDown += bmp.mid(pixelsAt + y * stride, stride);
    QByteArray wide = bmp.left(pixelsAt);
    wide.replace(28, 2, le16(32));
    wide.replace(2, 4, le32(quint32(pixelsAt + 300 * 4 * 200)));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            wide += bmp.mid(pixelsAt + y * stride + x * 3, 3) + char(x % 256); // the fourth byte means nothing
    const auto bmpRow = [](const char *name, const QByteArray &file, int largest = 0) {
        QTest::addRow("BMP %s", name) << QByteArray("bmp") << file << 1.0 << largest;
    };
    bmpRow("24-bit", bmp);
    bmpRow("24-bit, rows from the top", topDown);
    bmpRow("32-bit", wide);
    bmpRow("eight-bit palette", written(opaque.convertToFormat(QImage::Format_Indexed8), "bmp"));
    bmpRow("cut in its rows", bmp.left(bmp.size() / 2), -1);
    bmpRow("cut in its last row", bmp.left(bmp.size() - 1), -1);
    bmpRow("rows beyond the file's end", QByteArray(bmp).replace(10, 4, le32(quint32(bmp.size()))), -1);
    // Left to Qt's reader, whose whole-colour picture Qt's smooth scaling shrinks: it rounds a level apart.
    bmpRow("rows said to start inside the header", QByteArray(bmp).replace(10, 4, le32(20)), 1);
    bmpRow("more rows declared than stored", QByteArray(bmp).replace(22, 4, le32(400)), -1);
    bmpRow("fewer rows declared than stored", QByteArray(bmp).replace(22, 4, le32(100)));
    bmpRow("no width", QByteArray(bmp).replace(18, 4, le32(0)));
    bmpRow("two planes", QByteArray(bmp).replace(26, 2, le16(2)));

    const auto tiffRow = [](const char *name, const QByteArray &file, int largest = 0) {
        QTest::addRow("TIFF %s", name) << QByteArray("tiff") << file << 1.0 << largest;
    };
    const QByteArray tiff = written(opaque, "tiff");
    tiffRow("RGB", tiff);
    tiffRow("RGB compressed", [&] {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        writer.setCompression(1);
        writer.write(opaque);
        return bytes;
    }());
    tiffRow("RGBA", written(picture, "tiff"));
    tiffRow("grey", written(picture.convertToFormat(QImage::Format_Grayscale8), "tiff"));
    tiffRow("one bit", written(opaque.convertToFormat(QImage::Format_Mono), "tiff"));
    tiffRow("cut in its rows", tiff.left(tiff.size() / 2), -1);
    tiffRow(
        "RGB with half its rows",
        [&] {
            constexpr quint16 Short = 3, Long = 4;
            const QList<QByteArray> entries = {
                tiffEntry(256, Long, 300),
                tiffEntry(257, Long, 200),
                tiffEntry(258, Short, 8), // one value for all three samples: libtiff takes it so
                tiffEntry(259, Short, 1),
                tiffEntry(262, Short, 2), // RGB
                tiffEntry(273, Long, 8 + 2 + 9 * 12 + 4),
                tiffEntry(277, Short, 3),
                tiffEntry(278, Long, 200),
                tiffEntry(279, Long, 300 * 3 * 200),
            };
            QByteArray bytes = QByteArray("II*\0", 4) + le32(8) + le16(quint16(entries.size()));
            for (const QByteArray &entry : entries)
                bytes += entry;
            QByteArray rows;
            for (int y = 0; y < 100; ++y)
                for (int x = 0; x < 300; ++x)
                    rows += QByteArray(1, char(x)) + char(y) + char(x + y);
            return bytes + le32(0) + rows;
        }(),
        -1);
}

// A PNG, BMP or TIFF drawn smaller than itself is decoded row by row; whatever its kind, and whether it decodes at all,
// it shows what Qt's reader gives for it, shrunk the same way, and fails with the same message.
void TestPicture::shrunkAsQtReadsIt() {
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, file);
    QFETCH(double, ratio);
    QFETCH(int, largest);

    const QSize view(97, 57);
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format.constData());
    const QImage full = reader.read();
    const QString failure = hunde::decodePicture(withHeader(format, file)).failure;
    QCOMPARE(failure.isEmpty(), !full.isNull());

    const hunde::DecodedPicture bare = hunde::decodePicture(file, view, ratio);
    const hunde::DecodedPicture named = hunde::decodePicture(withHeader(format, file), view, ratio);
    QCOMPARE(bare.failure, QString());
    QCOMPARE(named.failure, failure);
    if (full.isNull()) {
        QVERIFY(bare.image.isNull());
        QVERIFY(named.image.isNull());
        return;
    }
    const QSize drawn = (QSizeF(hunde::fittedPictureSize(full.size(), view)) * ratio).toSize();
    const QImage expected = hunde::shrinkPicture(full, drawn);
    QCOMPARE(bare.size, full.size());
    QCOMPARE(bare.image.size(), drawn);
    QCOMPARE(bare.image.hasAlphaChannel(), full.hasAlphaChannel());
    if (largest < 0)
        return;
    QCOMPARE(named.image, bare.image);
    const auto [most, mean] = difference(bare.image, expected);
    QVERIFY2(most <= largest, qPrintable(QStringLiteral("largest difference %1, mean %2").arg(most).arg(mean)));
}

void TestPicture::storedBlobDecodesLikeItsBytes_data() {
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
    QTest::newRow("PNG cut short") << withHeader("png", written(picture, "png").left(200));
    QTest::newRow("PNG 11000 x 11000 over almost no data") << withHeader("png", hugePng(11000));
    QTest::newRow("unrecognised") << QByteArray("hello, world");
    QTest::newRow("header alone") << withHeader("png", {});
}

// Read piece by piece from the database, a stored picture shows as its bytes in memory do.
void TestPicture::storedBlobDecodesLikeItsBytes() {
    QFETCH(QByteArray, value);

    sqlite3 *opened = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &opened), SQLITE_OK);
    const hunde::sqlite::DatabasePtr db(opened);
    QCOMPARE(sqlite3_exec(db.get(), "CREATE TABLE t (v BLOB)", nullptr, nullptr, nullptr), SQLITE_OK);
    const hunde::sqlite::StatementPtr insert =
        hunde::sqlite::prepare(db.get(), QStringLiteral("INSERT INTO t VALUES (?)"));
    sqlite3_bind_blob64(insert.get(), 1, value.constData(), sqlite3_uint64(value.size()), SQLITE_STATIC);
    QCOMPARE(sqlite3_step(insert.get()), SQLITE_DONE);
    sqlite3_blob *blob = nullptr;
    QCOMPARE(sqlite3_blob_open(db.get(), "main", "t", "v", sqlite3_last_insert_rowid(db.get()), 0, &blob), SQLITE_OK);
    hunde::BlobStream stream{hunde::sqlite::BlobPtr(blob)};

    const QSize view(97, 57);
    const hunde::DecodedPicture fromBytes = hunde::decodePicture(value, view, 1);
    const hunde::DecodedPicture fromBlob = hunde::decodePicture(stream, view, 1);
    QCOMPARE(fromBlob.failure, fromBytes.failure);
    QCOMPARE(fromBlob.size, fromBytes.size);
    QCOMPARE(fromBlob.image, fromBytes.image);
}

void TestPicture::chunkLongerThanTheFileTakesNoMemory_data() {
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
void TestPicture::chunkLongerThanTheFileTakesNoMemory() {
    QFETCH(QByteArray, file);
    if (!ProcessMemory::resetPeak())
        QSKIP("this system does not let a process reset its peak memory");
    const qint64 before = ProcessMemory::resident();

    for (const QSize view : {QSize(), QSize(3, 2)}) {
        const auto decode = [view](const QByteArray &bytes) {
            return view.isValid() ? hunde::decodePicture(bytes, view, 1) : hunde::decodePicture(bytes);
        };
        const hunde::DecodedPicture bare = decode(file);
        QVERIFY(bare.image.isNull());
        QCOMPARE(bare.failure, QString());
        const hunde::DecodedPicture named = decode(withHeader("png", file));
        QVERIFY(named.image.isNull());
        QCOMPARE(named.failure, QStringLiteral("Unable to read image data"));
    }
    QCOMPARE_LT(ProcessMemory::peak() - before, qint64(64) << 20);
}

// No application object: decoding needs none beyond what Qt's image readers do.
QTEST_APPLESS_MAIN(TestPicture)
#include "tst_picture.moc"
