#include "StoredPicture.h"
#include "Picture.h"

#include <QtEndian>

#include <array>

namespace hunde {

namespace {

struct Extension {
    const char *name;
    PictureFormat format;
};

constexpr std::array<Extension, 17> Extensions{{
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
constexpr std::array<PictureFormat, 7> RecognisedByContent{PictureFormat::Png,  PictureFormat::Xpm,  PictureFormat::Bmp,
                                                           PictureFormat::Jpeg, PictureFormat::Tiff, PictureFormat::Gif,
                                                           PictureFormat::Pnm};

PictureFormat formatOfExtension(QByteArrayView extension) noexcept {
    if (extension.startsWith('.'))
        extension = extension.sliced(1);
    // Byte-wise rather than through QString: a stored extension may hold any byte, NUL included, and must then match
    // nothing. The known names are lower-case ASCII, and only ASCII letters fold to those, so Qt's Latin-1 folding
    // matches exactly what folding ASCII alone would.
    for (const Extension &known : Extensions)
        if (extension.compare(known.name, Qt::CaseInsensitive) == 0)
            return known.format;
    return PictureFormat::Unknown;
}

bool startsWithBytes(QByteArrayView bytes, QByteArrayView prefix) noexcept {
    return bytes.size() >= prefix.size() && bytes.first(prefix.size()) == prefix;
}

bool isTiff(QByteArrayView bytes) noexcept {
    if (bytes.size() < 8)
        return false;
    const auto *data = reinterpret_cast<const uchar *>(bytes.data());
    if (startsWithBytes(bytes, "II"))
        return qFromLittleEndian<quint16>(data + 2) == 42 && qFromLittleEndian<quint32>(data + 4) != 0;
    if (startsWithBytes(bytes, "MM"))
        return qFromBigEndian<quint16>(data + 2) == 42 && qFromBigEndian<quint32>(data + 4) != 0;
    return false;
}

} // namespace

namespace decoding {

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

} // namespace decoding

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
        const auto length = qFromLittleEndian<qint32>(bytes.data());
        // 64-bit arithmetic: a length near 2^31 must not wrap into something that fits.
        if (length > 0 && bytes.size() - 4 >= qsizetype(length)) {
            const PictureFormat named = formatOfExtension(bytes.sliced(4, length));
            if (named != PictureFormat::Unknown)
                return {named, 4 + qsizetype(length), true};
        }
    }
    for (PictureFormat format : RecognisedByContent)
        if (decoding::hasSignature(format, bytes))
            return {format, 0, false};
    return {};
}

} // namespace hunde
