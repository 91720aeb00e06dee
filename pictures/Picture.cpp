#include "Picture.h"

#include "BmpRows.h"
#include "Decoding.h"
#include "JpegScale.h"
#include "PngRows.h"
#include "RowShrinker.h"
#include "StoredPicture.h"
#include "TiffStrips.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <limits>
#include <optional>

namespace hunde {

using namespace decoding;

// Qt's own allocation limit (128 MB unless raised) would refuse a picture this program's limit allows; Qt's check
// stays as a second net behind the one made here before reading.
void allowPictureDecodeMemory() noexcept {
    constexpr int megabytes = int(DecodeMemoryLimit >> 20);
    if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < megabytes)
        QImageReader::setAllocationLimit(megabytes);
}

namespace {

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

QImage fitted(const QImage &image, QSize target) noexcept {
    if (image.size() == target)
        return image;
    if (!shrinks(image.size(), target))
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // An opaque whole-colour picture needs no copy for Qt's smooth scaling, which is the fastest way down; with alpha
    // it would weigh the colour of transparent pixels otherwise than the shrinking that every other picture gets.
    if (image.format() == QImage::Format_RGB32)
        return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (target.width() <= image.width() && target.height() <= image.height())
        return shrinkPicture(image, target);
    // One side a pixel longer through rounding, the other shorter: small either way.
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A device may hand over less than asked and the rest on the next call; the value is random access and its size
// known, so only a read that ends before `count` bytes without giving more (or with an error) is short.
qint64 readFully(QIODevice &device, char *data, qint64 count) {
    qint64 done = 0;
    while (done < count) {
        const qint64 read = device.read(data + done, count - done);
        if (read <= 0)
            break;
        done += read;
    }
    return done;
}

// The picture file inside a stored value, from its first byte: readers seek within the file, not the value. A read
// or seek of the value that fails is an end of data for the reader, never a size: libtiff and libpng take what a
// read returns at its word. The failure is remembered, and no picture is shown for it.
class PictureFile final : public QIODevice {
public:
    PictureFile(QIODevice &value, qint64 offset)
        : m_value(value)
        , m_offset(offset) {
        // Unbuffered: the value's device buffers if it needs to, and pos() is then the position within the file.
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return std::max<qint64>(0, m_value.size() - m_offset); }
    bool failed() const noexcept { return m_failed; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (m_failed)
            return 0;
        const qint64 count = std::min(maxSize, size() - pos());
        if (count <= 0)
            return 0;
        if (!m_value.seek(m_offset + pos()) || readFully(m_value, data, count) != count) {
            m_failed = true;
            return 0;
        }
        return count;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_value;
    qint64 m_offset;
    bool m_failed = false;
};

// The first bytes of the value, enough to recognise it; nullopt when the device fails.
std::optional<QByteArray> valueStart(QIODevice &value) {
    constexpr qint64 Start = 64;
    if (!value.seek(0))
        return std::nullopt;
    QByteArray start(std::min(Start, value.size()), Qt::Uninitialized);
    if (readFully(value, start.data(), start.size()) != start.size())
        return std::nullopt;
    return start;
}

// Nothing to show: reported only when a header named the format, as "Wrong image format" when the data are not of it.
DecodedPicture failed(const PictureLayout &layout, QIODevice &file, const QString &error) noexcept {
    if (!layout.fromHeader)
        return {};
    if (!file.seek(0) || !hasSignature(layout.format, file.read(16)))
        return {{}, {}, QStringLiteral("Wrong image format")};
    return {{}, {}, error};
}

DecodedPicture decodeFile(const PictureLayout &layout, PictureFile &file,
                          const std::optional<Drawing> &drawing) noexcept {
    if (layout.format == PictureFormat::Png && !pngChunksFit(file))
        return failed(layout, file, QStringLiteral("Unable to read image data"));
    if (layout.format == PictureFormat::Tiff) {
        if (const std::optional<TiffSides> sides = tiffDeclaredSides(file);
            sides && sides->width != 0 && sides->height > quint64(DeclaredPixelLimit) / sides->width)
            return failed(layout, file, TooLarge);
    }

    QImageReader reader(&file, pictureFormatName(layout.format));
    // Left on, Qt reads the data as whatever they turn out to be; a header's word must be final.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);

    // Not every image handler asks Qt's limit before allocating, so the size a file declares is weighed here first:
    // a few hundred hostile bytes must not claim gigabytes through any of them.
    QSize declared = reader.size();
    // Qt tells the height of a BMP stored from the top down as negative; the picture is no smaller for it.
    if (layout.format == PictureFormat::Bmp && declared.height() < 0 &&
        declared.height() > std::numeric_limits<int>::min())
        declared.setHeight(-declared.height());
    // A camera stores a photo taken upright as it lay on the sensor and says how to turn it (EXIF); TIFF has the same
    // field. The picture is shown turned: fitted to the view as it is seen, scaled by the decoder as it is stored.
    reader.setAutoTransform(true);
    const QImageIOHandler::Transformations turn = reader.transformation();
    const bool quarterTurn = turn.testFlag(QImageIOHandler::TransformationRotate90);
    const QSize seen = quarterTurn ? declared.transposed() : declared;
    QSize target; // invalid: the picture's own size
    if (drawing && declared.isValid())
        target = drawnPixels(seen, drawing->view, drawing->ratio);
    const QSize storedTarget = quarterTurn ? target.transposed() : target;
    const bool scaledByDecoder =
        layout.format == PictureFormat::Jpeg && target.isValid() && jpegDenominator(declared, storedTarget) > 1;
    // A PNG or an RGB TIFF is shrunk as its rows come, a plain BMP straight from its rows; an interlaced PNG and the
    // other kinds are left to Qt's reader, which needs them whole, and so is every picture to be turned.
    const bool byRows = (layout.format == PictureFormat::Png || layout.format == PictureFormat::Bmp ||
                         layout.format == PictureFormat::Tiff) &&
                        turn == QImageIOHandler::TransformationNone && target.isValid() && shrinks(declared, target) &&
                        target.width() <= declared.width() && target.height() <= declared.height();
    // What each way holds at once: the whole picture for Qt's readers, a few rows (of up to eight bytes a pixel, as
    // libpng holds a 16-bit row) and the drawn picture for the ways that shrink as the rows come.
    bool wholeTooLarge = false, rowsTooLarge = false;
    if (declared.isValid()) {
        qint64 memory = 0;
        if (scaledByDecoder) {
            const QSize output = jpegOutputSize(declared, storedTarget);
            // Qt's step from an output one pixel larger than asked holds both for a moment, and turning it one more.
            const int copies = (output == jpegDecoderRequest(declared, storedTarget) ? 1 : 2) +
                               (turn == QImageIOHandler::TransformationNone ? 0 : 1);
            memory = addBytes(imageBytes(output, 32 * copies), imageBytes(target, 32));
        } else {
            const QImage::Format format = reader.imageFormat();
            const int depth = format == QImage::Format_Invalid ? 32 : QImage::toPixelFormat(format).bitsPerPixel();
            // Turned, the picture is held twice for a moment.
            memory = imageBytes(declared, std::max(depth, 1) * (turn == QImageIOHandler::TransformationNone ? 1 : 2));
            if (target.isValid())
                memory =
                    addBytes(memory, addBytes(std::min(BandBytes, imageBytes(declared, 32)), imageBytes(target, 32)));
        }
        if (layout.format == PictureFormat::Jpeg) {
            // The reader goes on from where it stopped reading the header.
            const qint64 readerAt = file.pos();
            memory = addBytes(memory, jpegCoefficientBytes(file));
            file.seek(readerAt);
        }
        const bool tooManyPixels = qint64(declared.width()) * declared.height() > DeclaredPixelLimit;
        wholeTooLarge = tooManyPixels || memory > DecodeMemoryLimit;
        const qint64 rowMemory = addBytes(imageBytes(QSize(declared.width(), 4), 64), imageBytes(target, 32 * 4));
        rowsTooLarge = tooManyPixels || rowMemory > DecodeMemoryLimit;
    }

    QString error;
    if (byRows && rowsTooLarge)
        error = TooLarge;
    if (error.isEmpty() && byRows) {
        const qint64 readerAt = file.pos();
        std::optional<QImage> shrunk = layout.format == PictureFormat::Png   ? shrunkPng(file, target)
                                       : layout.format == PictureFormat::Bmp ? shrunkBmp(file, declared, target)
                                                                             : shrunkTiff(file, declared, target);
        if (shrunk) {
            if (!shrunk->isNull())
                return {std::move(*shrunk), declared, {}};
            error = QStringLiteral("Unable to read image data");
        }
        // Left to the reader, which goes on from where it stopped reading the header.
        file.seek(readerAt);
    }
    // A PNG drawn at its own size or larger is read by the same rows, so that it looks the same at every size: Qt's
    // reader gets some kinds wrong (16-bit samples with a transparent colour). It holds the picture in 32-bit colour.
    if (error.isEmpty() && layout.format == PictureFormat::Png && !byRows &&
        turn == QImageIOHandler::TransformationNone && declared.isValid()) {
        const qint64 memory = addBytes(imageBytes(declared, 32), target.isValid() ? imageBytes(target, 32) : 0);
        if (qint64(declared.width()) * declared.height() > DeclaredPixelLimit || memory > DecodeMemoryLimit)
            return failed(layout, file, TooLarge);
        const qint64 readerAt = file.pos();
        const std::optional<QImage> whole = wholePng(file);
        if (whole) {
            if (whole->isNull())
                return failed(layout, file, QStringLiteral("Unable to read image data"));
            QImage image = *whole;
            if (drawing)
                image = fitted(image, drawnPixels(image.size(), drawing->view, drawing->ratio));
            if (image.isNull())
                return failed(layout, file, QStringLiteral("Unable to read image data"));
            return {std::move(image), declared, {}};
        }
        file.seek(readerAt);
    }
    if (error.isEmpty() && wholeTooLarge)
        error = TooLarge;

    QImage image;
    QSize size;
    if (error.isEmpty()) {
        if (scaledByDecoder)
            reader.setScaledSize(jpegDecoderRequest(declared, storedTarget));
        if (!reader.read(&image))
            error = reader.errorString();
    }
    if (error.isEmpty() && !image.isNull()) {
        size = scaledByDecoder ? seen : image.size();
        if (drawing) {
            if (!target.isValid() || !scaledByDecoder)
                target = drawnPixels(size, drawing->view, drawing->ratio);
            image = fitted(image, target);
        }
        if (!image.isNull())
            return {image, size, {}};
        error = QStringLiteral("Unable to read image data");
    }
    return failed(layout, file, error.isEmpty() ? QStringLiteral("Unable to read image data") : error);
}

DecodedPicture decode(QIODevice &value, const std::optional<Drawing> &drawing) noexcept {
    if (!value.isOpen() || !value.isReadable() || value.isSequential())
        return {};
    // An extension longer than the start read here is none that is known, and recognition then goes by the same
    // first bytes either way.
    const std::optional<QByteArray> start = valueStart(value);
    if (!start)
        return {{}, {}, {}, true};
    const PictureLayout layout = recognisePicture(*start);
    if (layout.format == PictureFormat::Unknown)
        return {};
    PictureFile file(value, layout.offset);
    DecodedPicture decoded = decodeFile(layout, file, drawing);
    // Whatever a reader made of data that stopped early is not the picture.
    if (file.failed())
        return {{}, {}, {}, true};
    return decoded;
}

// The bytes are lent to the readers rather than copied.
DecodedPicture decodeBytes(QByteArrayView bytes, const std::optional<Drawing> &drawing) noexcept {
    QBuffer buffer;
    buffer.setData(QByteArray::fromRawData(bytes.data(), bytes.size()));
    buffer.open(QIODevice::ReadOnly);
    return decode(buffer, drawing);
}

} // namespace

DecodedPicture decodePicture(QByteArrayView bytes) noexcept {
    return decodeBytes(bytes, std::nullopt);
}

DecodedPicture decodePicture(QByteArrayView bytes, QSize view, qreal ratio) noexcept {
    return decodeBytes(bytes, Drawing{view, ratio > 0 ? ratio : 1});
}

DecodedPicture decodePicture(QIODevice &value, QSize view, qreal ratio) noexcept {
    return decode(value, Drawing{view, ratio > 0 ? ratio : 1});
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
