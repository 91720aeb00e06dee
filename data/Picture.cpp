#include "Picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <array>

namespace hunde {

namespace {

struct Extension {
    const char *name;
    PictureFormat format;
};

constexpr std::array<Extension, 17> kExtensions{{
    {"png", PictureFormat::Png},
    {"xpm", PictureFormat::Xpm},
    {"bmp", PictureFormat::Bmp},
    {"cur", PictureFormat::Cur},
    {"ico", PictureFormat::Ico},
    {"icns", PictureFormat::Icns},
    {"jpeg", PictureFormat::Jpeg},
    {"jpg", PictureFormat::Jpeg},
    {"jpe", PictureFormat::Jpeg},
    {"jfif", PictureFormat::Jpeg},
    {"tif", PictureFormat::Tiff},
    {"tiff", PictureFormat::Tiff},
    {"gif", PictureFormat::Gif},
    {"pbm", PictureFormat::Pnm},
    {"pgm", PictureFormat::Pnm},
    {"ppm", PictureFormat::Pnm},
}};

// Only the formats a bare file may be recognised as, in the order they are tried.
constexpr std::array<PictureFormat, 7> kRecognisedByContent{
    PictureFormat::Png,  PictureFormat::Xpm, PictureFormat::Bmp, PictureFormat::Jpeg,
    PictureFormat::Tiff, PictureFormat::Gif, PictureFormat::Pnm};

// Byte-wise rather than through QString: a stored extension may hold any byte, NUL included, and must then match
// nothing.
bool equalsIgnoringAsciiCase(QByteArrayView bytes, const char *name) noexcept {
    const QByteArrayView expected(name);
    if (bytes.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != expected[i])
            return false;
    }
    return true;
}

PictureFormat formatOfExtension(QByteArrayView extension) noexcept {
    if (extension.startsWith('.'))
        extension = extension.sliced(1);
    for (const Extension &known : kExtensions)
        if (equalsIgnoringAsciiCase(extension, known.name))
            return known.format;
    return PictureFormat::Unknown;
}

bool startsWithBytes(QByteArrayView bytes, QByteArrayView prefix) noexcept {
    return bytes.size() >= prefix.size() && bytes.first(prefix.size()) == prefix;
}

bool isTiff(QByteArrayView bytes) noexcept {
    if (bytes.size() < 8)
        return false;
    const uchar *data = reinterpret_cast<const uchar *>(bytes.data());
    if (startsWithBytes(bytes, "II"))
        return qFromLittleEndian<quint16>(data + 2) == 42 && qFromLittleEndian<quint32>(data + 4) != 0;
    if (startsWithBytes(bytes, "MM"))
        return qFromBigEndian<quint16>(data + 2) == 42 && qFromBigEndian<quint32>(data + 4) != 0;
    return false;
}

// Also decides, for a header-named file that fails to decode, whether it was of another kind altogether.
bool hasSignature(PictureFormat format, QByteArrayView bytes) noexcept {
    switch (format) {
    case PictureFormat::Png:
        return startsWithBytes(bytes, "\x89PNG\r\n\x1a\n");
    case PictureFormat::Xpm:
        return startsWithBytes(bytes, "/* XPM */");
    case PictureFormat::Bmp:
        return startsWithBytes(bytes, "BM");
    case PictureFormat::Jpeg:
        return startsWithBytes(bytes, "\xff\xd8");
    case PictureFormat::Tiff:
        return isTiff(bytes);
    case PictureFormat::Gif:
        return startsWithBytes(bytes, "GIF87a") || startsWithBytes(bytes, "GIF89a");
    case PictureFormat::Pnm:
        return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '6';
    case PictureFormat::Ico:
        return startsWithBytes(bytes, QByteArrayView("\0\0\1\0", 4));
    case PictureFormat::Cur:
        return startsWithBytes(bytes, QByteArrayView("\0\0\2\0", 4));
    case PictureFormat::Icns:
        return startsWithBytes(bytes, "icns");
    case PictureFormat::Unknown:
        break;
    }
    return false;
}

// Qt keeps its own allocation limit, but not every image handler asks it before allocating; comparing the size a
// file declares with that limit first keeps a few hundred hostile bytes from claiming gigabytes through any of them.
bool declaresTooManyPixels(QSize size) noexcept {
    constexpr qint64 bytesPerPixel = 4;
    constexpr qint64 fallbackLimit = qint64(256) << 20;
    const int limitMegabytes = QImageReader::allocationLimit();
    const qint64 limit = limitMegabytes > 0 ? qint64(limitMegabytes) << 20 : fallbackLimit;
    return size.isValid() && qint64(size.width()) * size.height() * bytesPerPixel > limit;
}

} // namespace

const char *pictureFormatName(PictureFormat format) noexcept {
    switch (format) {
    case PictureFormat::Png:
        return "png";
    case PictureFormat::Xpm:
        return "xpm";
    case PictureFormat::Bmp:
        return "bmp";
    case PictureFormat::Jpeg:
        return "jpeg";
    case PictureFormat::Tiff:
        return "tiff";
    case PictureFormat::Gif:
        return "gif";
    case PictureFormat::Pnm:
        return "ppm"; // Qt's PNM reader takes every kind, P1 to P6, under this name
    case PictureFormat::Ico:
        return "ico";
    case PictureFormat::Cur:
        return "cur";
    case PictureFormat::Icns:
        return "icns";
    case PictureFormat::Unknown:
        break;
    }
    return "";
}

PictureLayout recognisePicture(QByteArrayView bytes) noexcept {
    if (bytes.size() >= 4) {
        const qint32 length = qFromLittleEndian<qint32>(bytes.data());
        // 64-bit arithmetic: a length near 2^31 must not wrap into something that fits.
        if (length > 0 && bytes.size() - 4 >= qsizetype(length)) {
            const PictureFormat named = formatOfExtension(bytes.sliced(4, length));
            if (named != PictureFormat::Unknown)
                return {named, 4 + qsizetype(length), true};
        }
    }
    for (PictureFormat format : kRecognisedByContent)
        if (hasSignature(format, bytes))
            return {format, 0, false};
    return {};
}

DecodedPicture decodePicture(QByteArrayView bytes) noexcept {
    const PictureLayout layout = recognisePicture(bytes);
    if (layout.format == PictureFormat::Unknown)
        return {};
    const QByteArrayView file = bytes.sliced(layout.offset);

    // The reader only looks at the bytes, so they are lent to it rather than copied.
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(file.data(), file.size()));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, pictureFormatName(layout.format));
    // Left on, Qt reads the data as whatever they turn out to be; a header's word must be final.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);

    QImage image;
    QString error;
    if (declaresTooManyPixels(reader.size()))
        error = QStringLiteral("Image too large");
    else if (!reader.read(&image))
        error = reader.errorString();
    if (error.isEmpty() && !image.isNull())
        return {image, {}};
    if (!layout.fromHeader)
        return {};
    if (!hasSignature(layout.format, file))
        return {{}, QStringLiteral("Wrong image format")};
    return {{}, error.isEmpty() ? QStringLiteral("Unable to read image data") : error};
}

QSize fittedPictureSize(QSize picture, QSize view) noexcept {
    if (picture.isEmpty() || view.isEmpty())
        return QSize(0, 0);
    // 64-bit products: a picture of tens of thousands of pixels times a wide view overflows an int.
    const qint64 pictureWidth = picture.width(), pictureHeight = picture.height();
    const qint64 viewWidth = view.width(), viewHeight = view.height();
    const qint64 height = pictureHeight * viewWidth / pictureWidth;
    if (height <= viewHeight)
        return QSize(int(viewWidth), int(height));
    return QSize(int(pictureWidth * viewHeight / pictureHeight), int(viewHeight));
}

} // namespace hunde
