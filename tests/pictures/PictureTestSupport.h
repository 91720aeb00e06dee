#pragma once

// Pictures for the codec's tests, made by the tests: encoded by Qt's writers, or written byte by byte where a file
// must declare what no writer would put out.

#include "pictures/Picture.h"
#include "support/PictureEncoding.h"

#include <QImage>
#include <QImageReader>
#include <QtEndian>
#include <QtTest>

#include <array>

Q_DECLARE_METATYPE(hunde::PictureFormat)

namespace hunde {

// Lets QCOMPARE name both sides when two formats differ.
inline char *toString(PictureFormat format) {
    const char *name = pictureFormatName(format);
    return qstrdup(*name ? name : "unknown");
}

} // namespace hunde

namespace picturetest {

using hunde::PictureFormat;

inline const QString WrongFormat = QStringLiteral("Wrong image format");
inline const QString TooLarge = QStringLiteral("Image too large");
// In a failure column: whatever the decoder says, as long as it does not call the data another kind.
inline const QString DecoderText = QStringLiteral("<decoder>");

inline QByteArray le16(quint16 v) {
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray le32(quint32 v) {
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}
inline QByteArray be16(quint16 v) {
    QByteArray b(2, '\0');
    qToBigEndian(v, b.data());
    return b;
}
inline QByteArray be32(quint32 v) {
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray withHeader(const QByteArray &extension, const QByteArray &file) {
    return le32(quint32(extension.size())) + extension + file;
}

inline const QByteArray PngSignature("\x89PNG\r\n\x1a\n", 8);
inline const QByteArray IcoStart("\0\0\1\0", 4);
inline const QByteArray CurStart("\0\0\2\0", 4);

// Black and white only, so that every format, down to one bit per pixel, keeps it exactly; no symmetry, so that a
// picture read upside down or transposed differs.
inline QImage pattern(QSize size = QSize(6, 4)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    image.setPixel(0, 0, qRgb(255, 255, 255));
    image.setPixel(size.width() - 1, 1, qRgb(255, 255, 255));
    image.setPixel(2, size.height() - 1, qRgb(255, 255, 255));
    return image;
}

inline QByteArray written(const QImage &image, const char *format, int quality = -1) {
    QByteArray bytes = encodedPicture(image, format, quality);
    if (bytes.isEmpty())
        qFatal("cannot write a %s fixture", format);
    return bytes;
}

inline QByteArray encoded(const char *format, const QImage &image = pattern()) {
    return written(image, format);
}

// Qt writes icons only; a cursor file differs in its type field alone.
inline QByteArray cursorFile() {
    QByteArray bytes = encoded("ico");
    bytes[2] = 2;
    return bytes;
}

// Qt has no GIF writer: a 2 x 1 picture, white then black, by hand.
inline QByteArray gifFile() {
    return QByteArray("GIF89a") + le16(2) + le16(1) + QByteArray("\x80\0\0", 3) +
           QByteArray("\xff\xff\xff\0\0\0", 6)                                             // palette: white, black
           + QByteArray(",") + le16(0) + le16(0) + le16(2) + le16(1) + QByteArray(1, '\0') // image descriptor
           + QByteArray("\x02\x02\x44\x0a\x00;", 6);                                       // LZW: clear, 0, 1, end
}

inline quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xffffffffU;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

inline QByteArray pngChunk(const QByteArray &type, const QByteArray &data) {
    return be32(quint32(data.size())) + type + data + be32(crc32(type + data));
}

// The hostile pictures below are each a few hundred bytes at most and claim billions of pixels.
inline QByteArray hugePng(quint32 side = 100000) {
    const QByteArray header = be32(side) + be32(side) + QByteArray("\x08\x02\0\0\0", 5);
    return PngSignature + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray("\x78\x9c\x63\0\0\0\x01\0\x01", 9)) +
           pngChunk("IEND", {});
}

inline QByteArray hugeBmp(qint32 height) {
    const QByteArray info = le32(40) + le32(100000) + le32(quint32(height)) + le16(1) + le16(24) + le32(0) + le32(0) +
                            le32(2835) + le32(2835) + le32(0) + le32(0);
    return "BM" + le32(54 + 64) + le32(0) + le32(54) + info + QByteArray(64, '\x55');
}

inline QByteArray hugeGif() {
    return QByteArray("GIF89a") + le16(65535) + le16(65535) + QByteArray("\x80\0\0", 3) +
           QByteArray("\xff\xff\xff\0\0\0", 6) + QByteArray(",") + le16(0) + le16(0) + le16(65535) + le16(65535) +
           QByteArray(1, '\0') + QByteArray("\x02\x02\x44\x0a\x00;", 6);
}

inline QByteArray tiffEntry(quint16 tag, quint16 type, quint32 value) {
    QByteArray value4 = type == 3 ? le16(quint16(value)) + le16(0) : le32(value);
    return le16(tag) + le16(type) + le32(1) + value4;
}

inline QByteArray hugeTiff() {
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

// An uncompressed 8-bit RGB TIFF header declaring any size, over a few bytes of data.
inline QByteArray rgbTiff(quint32 width, quint32 height) {
    constexpr quint16 Short = 3, Long = 4;
    const QList<QByteArray> entries = {
        tiffEntry(256, Long, width),
        tiffEntry(257, Long, height),
        tiffEntry(258, Short, 8),                 // one value for all three samples
        tiffEntry(259, Short, 1),                 // no compression
        tiffEntry(262, Short, 2),                 // RGB
        tiffEntry(273, Long, 8 + 2 + 9 * 12 + 4), // strip offset: right after the directory
        tiffEntry(277, Short, 3),
        tiffEntry(278, Long, height),
        tiffEntry(279, Long, 16),
    };
    QByteArray bytes = QByteArray("II*\0", 4) + le32(8) + le16(quint16(entries.size()));
    for (const QByteArray &entry : entries)
        bytes += entry;
    return bytes + le32(0) + QByteArray(16, '\x7f');
}

// An uncompressed one-bit TIFF header declaring any size, with one strip of data far too short for it.
inline QByteArray oneBitTiff(quint32 width, quint32 height) {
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
inline QByteArray deepPng(quint32 width, quint32 height) {
    const QByteArray header = be32(width) + be32(height) + QByteArray("\x10\x06\0\0\0", 5);
    return PngSignature + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray("\x78\x9c\x63\0\0\0\x01\0\x01", 9)) +
           pngChunk("IEND", {});
}

// Large, but cheap to make and to check: red rising from left to right, blue in the lower half only, and a one-bit
// copy of the blue half.
inline QImage gradient(QSize size, QImage::Format format = QImage::Format_RGB32) {
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = static_cast<QRgb *>(static_cast<void *>(image.scanLine(y)));
        const int blue = y < size.height() / 2 ? 0 : 255;
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgb(int(qint64(x) * 255 / std::max(1, size.width() - 1)), 0, blue);
    }
    return format == QImage::Format_RGB32 ? image : image.convertToFormat(format, Qt::ThresholdDither);
}

// The largest difference of one colour channel and the mean difference over all of them.
inline std::pair<int, double> difference(const QImage &a, const QImage &b) {
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int most = 0;
    double sum = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto *l = static_cast<const QRgb *>(static_cast<const void *>(left.constScanLine(y)));
        const auto *r = static_cast<const QRgb *>(static_cast<const void *>(right.constScanLine(y)));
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
inline QImage colourful(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = static_cast<QRgb *>(static_cast<void *>(image.scanLine(y)));
        for (int x = 0; x < size.width(); ++x)
            line[x] = qRgba(x * 255 / std::max(1, size.width() - 1), y * 255 / std::max(1, size.height() - 1),
                            (x * 7 + y * 13) % 256, 255 - (x + (y % 64) * 4) % 256);
    }
    return image;
}

// Another chunk right after the header, where every kind of chunk may stand.
inline QByteArray withChunk(const QByteArray &png, const QByteArray &type, const QByteArray &data) {
    constexpr qsizetype afterHeader = 8 + 4 + 4 + 13 + 4;
    return png.left(afterHeader) + pngChunk(type, data) + png.mid(afterHeader);
}

// The offset of the first chunk of `type`: at its length field.
inline qsizetype chunkAt(const QByteArray &png, const QByteArray &type) {
    qsizetype at = 8;
    while (at + 8 <= png.size()) {
        if (png.mid(at + 4, 4) == type)
            return at;
        at += 12 + qFromBigEndian<quint32>(png.constData() + at);
    }
    qFatal("no %s chunk", type.constData());
}

// An eight-bit grey picture in seven interlaced passes; Qt writes none itself.
inline QByteArray interlacedPng(const QImage &grey) {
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

inline QByteArray hugeJpeg() {
    return QByteArray("\xff\xd8", 2) + QByteArray("\xff\xc0", 2) + be16(11) + QByteArray(1, 8) + be16(65535) +
           be16(65535) + QByteArray("\x01\x01\x11\x00", 4) // one component, no tables
           + QByteArray("\xff\xda", 2) + be16(8) + QByteArray("\x01\x01\x00\x00\x3f\x00", 6) + QByteArray(32, '\x5a') +
           QByteArray("\xff\xd9", 2);
}

// A 32-bit BMP with a version 5 header (alpha in its masks) declaring any size over a dozen bytes of pixels: what a
// file says it holds, not what it does.
inline QByteArray v5Bmp(qint32 width, qint32 height) {
    QByteArray info = le32(124) + le32(quint32(width)) + le32(quint32(height)) + le16(1) + le16(32) + le32(3) +
                      le32(0) + le32(2835) + le32(2835) + le32(0) + le32(0);
    info += le32(0x00ff0000) + le32(0x0000ff00) + le32(0x000000ff) + le32(0xff000000); // masks: red, green, blue, alpha
    info += le32(0x73524742);                                                          // sRGB
    info += QByteArray(36 + 12, '\0') + le32(4) + le32(0) + le32(0) + le32(0);         // end points, gamma, intent
    return "BM" + le32(14 + 124 + 12) + le32(0) + le32(14 + 124) + info + QByteArray(12, '\x40');
}

// A genuine JPEG with `count` fill bytes before its first marker after the start: legal, and each one a byte to step
// over for whoever scans the markers.
inline QByteArray jpegWithFill(const QByteArray &jpeg, qsizetype count) {
    return jpeg.left(2) + QByteArray(count, '\xff') + jpeg.mid(2);
}

// The three samples of a 16-bit RGB pixel made from one value.
inline std::array<quint16, 3> deepColour(quint16 value) {
    return {value, quint16(value ^ 0x5555), quint16(65535 - value)};
}

// A 16-bit RGB PNG with a transparent colour (tRNS) and no filter: `value(x, y)` gives each pixel's deepColour, and
// the pixels whose value is `transparent` are transparent.
template <typename Sample> inline QByteArray deepPngWithTransparency(QSize size, quint16 transparent, Sample value) {
    QByteArray raw;
    raw.reserve(qsizetype(size.height()) * (1 + 6 * qsizetype(size.width())));
    for (int y = 0; y < size.height(); ++y) {
        raw += '\0';
        for (int x = 0; x < size.width(); ++x)
            for (const quint16 channel : deepColour(value(x, y)))
                raw += be16(channel);
    }
    const QByteArray header =
        be32(quint32(size.width())) + be32(quint32(size.height())) + QByteArray("\x10\x02\0\0\0", 5);
    const std::array<quint16, 3> key = deepColour(transparent);
    return PngSignature + pngChunk("IHDR", header) + pngChunk("tRNS", be16(key[0]) + be16(key[1]) + be16(key[2])) +
           pngChunk("IDAT", qCompress(raw).mid(4)) + pngChunk("IEND", {});
}

inline QByteArray hugeIco() {
    const QByteArray info = le32(40) + le32(100000) + le32(200000) + le16(1) + le16(32) + le32(0) + le32(0) + le32(0) +
                            le32(0) + le32(0) + le32(0);
    const QByteArray entry = QByteArray("\0\0\0\0", 4) + le16(1) + le16(32) + le32(40 + 16) + le32(6 + 16);
    return IcoStart + le16(1) + entry + info + QByteArray(16, '\x33');
}

inline QByteArray hugeIcns() {
    const QByteArray png = hugePng();
    return QByteArray("icns") + be32(8 + 8 + quint32(png.size())) + QByteArray("ic10") + be32(8 + quint32(png.size())) +
           png;
}

} // namespace picturetest
