#pragma once

#include <QByteArrayView>
#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

namespace hunde {

enum class PictureFormat { Unknown, Png, Xpm, Bmp, Jpeg, Tiff, Gif, Pnm, Ico, Cur, Icns };

// Where the picture file starts inside a stored picture value and what it is.
struct PictureLayout {
    PictureFormat format = PictureFormat::Unknown;
    qsizetype offset = 0;    // of the picture file: past the header when there is one
    bool fromHeader = false; // the format was named by a header, not recognised from the file's first bytes
};

// The name Qt's image readers know the format by ("png", "jpeg", "ppm" for every PNM kind); empty for Unknown.
const char *pictureFormatName(PictureFormat format) noexcept;

// Only looks at the bytes: a stored value may start with a header naming the file's extension, otherwise the file's
// first bytes tell the format. Icons and cursors carry no signature of their own here, so only a header names them.
PictureLayout recognisePicture(QByteArrayView bytes) noexcept;

struct DecodedPicture {
    QImage image;    // null when there is nothing to show
    QSize size;      // the picture's own size; `image` is smaller when it was decoded for a smaller drawing
    QString failure; // set only when a header named a format whose data do not decode
    // The device failed while the picture was read from it (a read returned an error, or fewer bytes than its size
    // promised, or a seek failed): the picture is not shown at all, nothing half-decoded, and `failure` is empty.
    // The device itself knows why; the caller asks it and reports that.
    bool readFailed = false;
};

// A value without a usable header that does not decode is simply not shown; one whose header names a format is
// trusted to be of it, so data that fail are reported ("Wrong image format" when they are of another kind). A file
// that declares more than decoding may take is refused as "Image too large" before anything is allocated.
// Never throws: the bytes come from a database file and may be anything. Decodes at the picture's own size.
DecodedPicture decodePicture(QByteArrayView bytes) noexcept;

// The same, for drawing into `view` (logical pixels) on a device with `ratio` device pixels to one logical pixel:
// `image` holds fittedPictureSize(size, view) times `ratio` pixels, and decoding never holds the whole picture in a
// deeper pixel format than the file's own, so a huge scan or camera photo costs about what is drawn.
DecodedPicture decodePicture(QByteArrayView bytes, QSize view, qreal ratio) noexcept;

// The same, reading the stored value from `value` (random access, the value from its first byte) only as far and
// as often as decoding needs, so that a picture stored as a blob is never copied whole into memory first. A failing
// device is a clean end of data for every decoder, remembered in `readFailed`.
DecodedPicture decodePicture(QIODevice &value, QSize view, qreal ratio) noexcept;

// Raises Qt's process-wide limit for its image readers to what decoding a picture here may take. Called once at
// start-up, before any picture is decoded: Qt keeps the limit in a plain global that its readers on the decoding
// thread read unguarded.
void allowPictureDecodeMemory() noexcept;

// Shrinks `source` to `target` by averaging the area each new pixel covers, converting only a few rows at a time, so
// a one-bit or eight-bit picture never exists as a whole in 32-bit colour. The result is premultiplied ARGB when the
// source has an alpha channel, RGB32 otherwise; null when `target` is empty or larger than `source` in either
// direction.
QImage shrinkPicture(const QImage &source, QSize target) noexcept;

// The largest size within `view` with the picture's proportions, scaling up as well as down; integer division
// rounds down. Empty when either size is.
QSize fittedPictureSize(QSize picture, QSize view) noexcept;

} // namespace hunde
