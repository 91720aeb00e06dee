// The readers that shrink a picture as its rows come (PNG, BMP, TIFF) and JPEG decoded at a reduced scale give
// what Qt's reader gives for the same file, shrunk.

#include "pictures/PictureTestSupport.h"

using namespace picturetest;

class TestRowReaders final : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start-up, before anything is decoded.
    void initTestCase() { hunde::allowPictureDecodeMemory(); }
    void shrunkAsQtReadsIt_data();
    void shrunkAsQtReadsIt();
};

void TestRowReaders::shrunkAsQtReadsIt_data() {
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
        filters[qsizetype(y) * (1 + 300 * 3)] = char(7); // no such filter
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
    const qint64 stride = qint64(300 * 3 + 3) / 4 * 4;
    const qsizetype pixelsAt = qFromLittleEndian<quint32>(bmp.constData() + 10);
    QByteArray topDown = bmp.left(pixelsAt);
    topDown.replace(22, 4, le32(quint32(-200)));
    for (int y = 199; y >= 0; --y)
        topDown += bmp.mid(pixelsAt + y * stride, stride);
    QByteArray wide = bmp.left(pixelsAt);
    wide.replace(28, 2, le16(32));
    wide.replace(2, 4, le32(quint32(pixelsAt + qint64(300) * 4 * 200)));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            wide += bmp.mid(pixelsAt + y * stride + qint64(x) * 3, 3) + char(x % 256); // the fourth byte means nothing
    const auto bmpRow = [](const char *name, const QByteArray &file, int largest = 0) {
        QTest::addRow("BMP %s", name) << QByteArray("bmp") << file << 1.0 << largest;
    };
    bmpRow("24-bit", bmp);
    bmpRow("24-bit, rows from the top", topDown);
    bmpRow("32-bit", wide);
    // The version 5 header with its masks, alpha in the fourth byte or none: the same rows as the 32-bit one.
    const auto v5 = [&](bool alpha) {
        QByteArray file = v5Bmp(300, 200).left(14 + 124);
        if (!alpha)
            file.replace(14 + 52, 4, le32(0));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 300; ++x)
                file += bmp.mid(pixelsAt + y * stride + qint64(x) * 3, 3) + char(alpha ? (x * 3 + y) % 256 : 255);
        file.replace(2, 4, le32(quint32(file.size())));
        return file;
    };
    bmpRow("32-bit, version 5 header", v5(false));
    bmpRow("32-bit, version 5 header with alpha", v5(true));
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
    tiffRow("RGB compressed", encodedPicture(opaque, "tiff", -1, 1));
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
void TestRowReaders::shrunkAsQtReadsIt() {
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

// No application object: decoding needs none beyond what Qt's image readers do.
QTEST_APPLESS_MAIN(TestRowReaders)
#include "tst_row_readers.moc"
