#pragma once

#include <QByteArrayView>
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
    QString failure; // set only when a header named a format whose data do not decode
};

// A value without a usable header that does not decode is simply not shown; one whose header names a format is
// trusted to be of it, so data that fail are reported ("Wrong image format" when they are of another kind).
// Never throws: the bytes come from a database file and may be anything.
DecodedPicture decodePicture(QByteArrayView bytes) noexcept;

// The largest size within `view` with the picture's proportions, scaling up as well as down; integer division
// rounds down. Empty when either size is.
QSize fittedPictureSize(QSize picture, QSize view) noexcept;

} // namespace hunde
