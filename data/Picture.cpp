#include "Picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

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

// What decoding one picture may take. Memory: what the decoder holds at once at the size that is drawn, enough for
// a 100-megapixel picture in 32-bit colour. Pixels: every decoder visits each pixel a file declares, whatever size it
// puts out, so a few hostile bytes claiming billions of pixels would hold the window for seconds even where the
// memory fits; 134 megapixels is more than cameras and page scanners make. Qt's own allocation check counts four
// bytes a pixel whatever the format, so the two limits meet there.
constexpr qint64 kDecodeMemoryLimit = qint64(512) << 20;
constexpr qint64 kDeclaredPixelLimit = kDecodeMemoryLimit / 4;
constexpr qint64 kBandBytes = qint64(4) << 20; // rows converted at once while shrinking
const QString kTooLarge = QStringLiteral("Image too large");

qint64 imageBytes(QSize size, int bitsPerPixel) noexcept {
    return (qint64(size.width()) * bitsPerPixel + 31) / 32 * 4 * qint64(size.height());
}

// Qt's own allocation limit (128 MB unless raised) would refuse a picture this program's limit allows; Qt's check
// stays as a second net behind the one made here before reading.
void allowDecodeMemory() noexcept {
    static const bool raised = [] {
        constexpr int megabytes = int(kDecodeMemoryLimit >> 20);
        if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < megabytes)
            QImageReader::setAllocationLimit(megabytes);
        return true;
    }();
    Q_UNUSED(raised);
}

// What libjpeg itself allocates for the whole picture: a progressive file keeps every DCT coefficient (two bytes a
// sample, per component at its own sampling) until the last scan, whatever size is put out. Zero for a baseline
// file or one whose frame header is not found, which then decodes with a few rows of buffers.
qint64 jpegCoefficientBytes(QByteArrayView file) noexcept {
    const auto byteAt = [&](qsizetype i) { return quint8(file[i]); };
    qsizetype at = 2;
    while (at + 4 <= file.size()) {
        if (byteAt(at) != 0xff)
            return 0;
        const quint8 marker = byteAt(at + 1);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        const qsizetype length = (qsizetype(byteAt(at + 2)) << 8) | byteAt(at + 3);
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            const bool progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            if (!progressive || at + 10 > file.size())
                return 0;
            const qint64 height = (qint64(byteAt(at + 5)) << 8) | byteAt(at + 6);
            const qint64 width = (qint64(byteAt(at + 7)) << 8) | byteAt(at + 8);
            const int components = byteAt(at + 9);
            if (at + 10 + 3 * qsizetype(components) > file.size())
                return 0;
            int maxH = 1, maxV = 1;
            for (int c = 0; c < components; ++c) {
                const quint8 sampling = byteAt(at + 11 + 3 * c);
                maxH = std::max(maxH, int(sampling >> 4));
                maxV = std::max(maxV, int(sampling & 0x0f));
            }
            qint64 bytes = 0;
            for (int c = 0; c < components; ++c) {
                const quint8 sampling = byteAt(at + 11 + 3 * c);
                const qint64 w = (width * std::max(1, sampling >> 4) + maxH - 1) / maxH;
                const qint64 h = (height * std::max(1, sampling & 0x0f) + maxV - 1) / maxV;
                bytes += ((w + 7) / 8 * 8) * ((h + 7) / 8 * 8) * 2;
            }
            return bytes;
        }
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;
            continue;
        }
        if (marker == 0xda || marker == 0xd9 || length < 2)
            return 0;
        at += 2 + length;
    }
    return 0;
}

// The largest of 1, 2, 4 and 8 that the whole ratio of picture to `target` allows. libjpeg decodes at any eighth of the
// size, but only these four reach its fast inverse transforms: a 2-megapixel photo decodes faster whole than at
// three eighths.
int jpegDenominator(QSize picture, QSize target) noexcept {
    const int ratio =
        std::min(picture.width() / std::max(1, target.width()), picture.height() / std::max(1, target.height()));
    return ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
}

// What libjpeg puts out at that denominator: the picture's size divided, rounding up.
QSize jpegOutputSize(QSize picture, QSize target) noexcept {
    const int denominator = jpegDenominator(picture, target);
    return QSize((picture.width() + denominator - 1) / denominator, (picture.height() + denominator - 1) / denominator);
}

// The size to ask Qt's reader for so that it has libjpeg decode at exactly that denominator: Qt takes the eighths
// from the ratio of picture to asked size, rounding up, so the picture's size divided and rounded down. Qt scales the
// one pixel that rounding may leave; the rest of the way to `target` is shrunk afterwards.
QSize jpegDecoderRequest(QSize picture, QSize target) noexcept {
    const int denominator = jpegDenominator(picture, target);
    return QSize(std::max(1, picture.width() / denominator), std::max(1, picture.height() / denominator));
}

bool shrinks(QSize picture, QSize target) noexcept {
    return target.width() < picture.width() || target.height() < picture.height();
}

// Device pixels that drawing a picture of `picture` pixels into `view` covers; at least one, so that a picture meant
// for a view without area is still decoded (and its failure still known).
QSize drawnPixels(QSize picture, QSize view, qreal ratio) noexcept {
    const QSize fitted = fittedPictureSize(picture, view);
    return (QSizeF(fitted) * ratio).toSize().expandedTo(QSize(1, 1));
}

struct Drawing {
    QSize view;
    qreal ratio = 1;
};

// The weights of the source pixels that one target pixel covers, along one direction.
struct Span {
    int first = 0;
    int last = 0;
    float firstWeight = 1;
    float lastWeight = 1;
};

std::vector<Span> spansOf(int from, int to) {
    std::vector<Span> spans(static_cast<size_t>(to));
    const double scale = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        const double start = i * scale;
        const double end = std::min(double(from), (i + 1) * scale);
        Span &span = spans[size_t(i)];
        span.first = std::min(from - 1, int(start));
        span.last = std::max(span.first, std::min(from - 1, int(std::ceil(end)) - 1));
        if (span.first == span.last) {
            span.firstWeight = float(end - start);
        } else {
            span.firstWeight = float(span.first + 1 - start);
            span.lastWeight = float(end - span.last);
        }
    }
    return spans;
}

// One source row of premultiplied pixels, averaged across into `out` (four floats a target pixel, in the order
// alpha, red, green, blue), not yet divided by the span's width.
void reduceRow(const QRgb *row, const std::vector<Span> &spans, float *out) noexcept {
    for (const Span &span : spans) {
        float a = 0, r = 0, g = 0, b = 0;
        const auto add = [&](QRgb pixel, float weight) {
            a += weight * float(qAlpha(pixel));
            r += weight * float(qRed(pixel));
            g += weight * float(qGreen(pixel));
            b += weight * float(qBlue(pixel));
        };
        add(row[span.first], span.firstWeight);
        for (int x = span.first + 1; x < span.last; ++x)
            add(row[x], 1);
        if (span.last > span.first)
            add(row[span.last], span.lastWeight);
        out[0] = a;
        out[1] = r;
        out[2] = g;
        out[3] = b;
        out += 4;
    }
}

QImage fitted(const QImage &image, QSize target) noexcept {
    if (image.size() == target)
        return image;
    if (!shrinks(image.size(), target))
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32_Premultiplied)
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (target.width() <= image.width() && target.height() <= image.height())
        return shrinkPicture(image, target);
    // One side a pixel longer through rounding, the other shorter: small either way.
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

DecodedPicture decode(QByteArrayView bytes, const std::optional<Drawing> &drawing) noexcept {
    const PictureLayout layout = recognisePicture(bytes);
    if (layout.format == PictureFormat::Unknown)
        return {};
    const QByteArrayView file = bytes.sliced(layout.offset);
    allowDecodeMemory();

    // The reader only looks at the bytes, so they are lent to it rather than copied.
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(file.data(), file.size()));
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, pictureFormatName(layout.format));
    // Left on, Qt reads the data as whatever they turn out to be; a header's word must be final.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);

    // Not every image handler asks Qt's limit before allocating, so the size a file declares is weighed here first:
    // a few hundred hostile bytes must not claim gigabytes through any of them.
    const QSize declared = reader.size();
    QSize target; // invalid: the picture's own size
    if (drawing && declared.isValid())
        target = drawnPixels(declared, drawing->view, drawing->ratio);
    const bool scaledByDecoder =
        layout.format == PictureFormat::Jpeg && target.isValid() && jpegDenominator(declared, target) > 1;
    QString error;
    if (declared.isValid()) {
        qint64 memory = 0;
        if (scaledByDecoder) {
            const QSize output = jpegOutputSize(declared, target);
            // Qt's step from an output one pixel larger than asked holds both for a moment.
            const int copies = output == jpegDecoderRequest(declared, target) ? 1 : 2;
            memory = copies * imageBytes(output, 32) + imageBytes(target, 32);
        } else {
            const QImage::Format format = reader.imageFormat();
            const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
            memory = imageBytes(declared, std::max(depth, 1));
            if (target.isValid())
                memory += std::min(kBandBytes, imageBytes(declared, 32)) + imageBytes(target, 32);
        }
        if (layout.format == PictureFormat::Jpeg)
            memory += jpegCoefficientBytes(file);
        if (qint64(declared.width()) * declared.height() > kDeclaredPixelLimit || memory > kDecodeMemoryLimit)
            error = kTooLarge;
    }

    QImage image;
    QSize size;
    if (error.isEmpty()) {
        if (scaledByDecoder)
            reader.setScaledSize(jpegDecoderRequest(declared, target));
        if (!reader.read(&image))
            error = reader.errorString();
    }
    if (error.isEmpty() && !image.isNull()) {
        size = scaledByDecoder ? declared : image.size();
        if (drawing) {
            if (!target.isValid() || !scaledByDecoder)
                target = drawnPixels(size, drawing->view, drawing->ratio);
            image = fitted(image, target);
        }
        if (!image.isNull())
            return {image, size, {}};
        error = QStringLiteral("Unable to read image data");
    }
    if (!layout.fromHeader)
        return {};
    if (!hasSignature(layout.format, file))
        return {{}, {}, QStringLiteral("Wrong image format")};
    return {{}, {}, error.isEmpty() ? QStringLiteral("Unable to read image data") : error};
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
    return decode(bytes, std::nullopt);
}

DecodedPicture decodePicture(QByteArrayView bytes, QSize view, qreal ratio) noexcept {
    return decode(bytes, Drawing{view, ratio > 0 ? ratio : 1});
}

QImage shrinkPicture(const QImage &source, QSize target) noexcept {
    if (source.isNull() || target.isEmpty() || target.width() > source.width() || target.height() > source.height())
        return {};
    const bool alpha = source.hasAlphaChannel();
    QImage result(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (result.isNull())
        return {};
    const int width = source.width();
    const int height = source.height();
    // These two are read in place; every other format is converted a band of rows at a time.
    const bool direct =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied;
    const int bandRows = int(std::clamp<qint64>(kBandBytes / (qint64(width) * 4), 1, height));
    QImage band;
    int bandStart = -1;
    const auto sourceRow = [&](int y) -> const QRgb * {
        if (direct)
            return reinterpret_cast<const QRgb *>(source.constScanLine(y));
        if (bandStart < 0 || y < bandStart || y >= bandStart + band.height()) {
            band = source.copy(0, y, width, std::min(bandRows, height - y))
                       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            bandStart = y;
            if (band.isNull())
                return nullptr;
        }
        return reinterpret_cast<const QRgb *>(band.constScanLine(y - bandStart));
    };

    const std::vector<Span> across = spansOf(width, target.width());
    const std::vector<Span> down = spansOf(height, target.height());
    const float area = float(double(width) / target.width() * (double(height) / target.height()));
    const size_t floats = size_t(target.width()) * 4;
    std::vector<float> reduced(floats), sum(floats);
    int reducedRow = -1; // the source row in `reduced`: rows on a boundary serve two target rows
    for (int ty = 0; ty < target.height(); ++ty) {
        const Span &span = down[size_t(ty)];
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (int y = span.first; y <= span.last; ++y) {
            const float weight = y == span.first ? span.firstWeight : y == span.last ? span.lastWeight : 1.0f;
            if (y != reducedRow) {
                const QRgb *row = sourceRow(y);
                if (!row)
                    return {};
                reduceRow(row, across, reduced.data());
                reducedRow = y;
            }
            for (size_t i = 0; i < floats; ++i)
                sum[i] += weight * reduced[i];
        }
        QRgb *out = reinterpret_cast<QRgb *>(result.scanLine(ty));
        for (int x = 0; x < target.width(); ++x) {
            const float *v = sum.data() + size_t(x) * 4;
            const auto channel = [area](float value, int most) {
                return std::clamp(int(value / area + 0.5f), 0, most);
            };
            const int a = alpha ? channel(v[0], 255) : 255;
            out[x] = qRgba(channel(v[1], a), channel(v[2], a), channel(v[3], a), a);
        }
    }
    return result;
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
