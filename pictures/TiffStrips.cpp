/*
 * Reads TIFFs from a QIODevice in two separate ways: the declared sides straight from the header
 * and first directory, and the pixels of plain RGB strip files through libtiff, row by row into a
 * RowShrinker. The static callbacks let libtiff work on the device, which travels through it as
 * the opaque handle. The size the caller passes to shrunkTiff must equal the one libtiff reports,
 * because the shrinker's weights are laid out from it before the first row arrives.
 * tiffDeclaredSides puts the device back where it was; shrunkTiff leaves it wherever reading
 * ended.
 */
#include "TiffStrips.h"

#include "RowShrinker.h"

#include <QtEndian>

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

namespace hunde::decoding {

namespace {

extern "C" {

// libtiff takes what this returns as a size: a device's error (-1) is handed on as an end of data.
static tmsize_t tiffRead(thandle_t file, void *data, tmsize_t size) {
    if (size <= 0)
        return 0;
    const qint64 read = static_cast<QIODevice *>(file)->read(static_cast<char *>(data), qint64(size));
    return tmsize_t(std::max<qint64>(read, 0));
}

// The file is opened for reading, but libtiff wants a write callback even then.
static tmsize_t tiffWrite(thandle_t, void *, tmsize_t) {
    return 0;
}

// The offset is unsigned, so a backward step arrives as a huge number and is refused. In a file of
// 100 bytes at position 40, SEEK_CUR takes offsets from 0 to 60; SEEK_END takes only 0.
static toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    auto *file = static_cast<QIODevice *>(handle);
    const qint64 base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
    // Beyond the end is refused before the device is asked, which would complain of it.
    if (offset > toff_t(file->size() - base) || !file->seek(base + qint64(offset)))
        return toff_t(-1);
    return toff_t(file->pos());
}

// The device belongs to the caller and stays open when libtiff closes its handle.
static int tiffClose(thandle_t) {
    return 0;
}

static toff_t tiffSize(thandle_t file) {
    return toff_t(static_cast<QIODevice *>(file)->size());
}

// Zero tells libtiff that there is no mapping, so it goes through the read callback.
static int tiffMap(thandle_t, void **, toff_t *) {
    return 0;
}

static void tiffUnmap(thandle_t, void *, toff_t) {}

// Quiet: whatever fails here is decided again by Qt's reader, which reports in its own words.
static int tiffQuiet(TIFF *, void *, const char *, const char *, va_list) {
    // A nonzero result keeps libtiff from calling its global handler as well.
    return 1;
}
}

struct TiffCloser {
    void operator()(TIFF *tiff) const noexcept { TIFFClose(tiff); }
};
struct TiffOptionsFreer {
    void operator()(TIFFOpenOptions *options) const noexcept { TIFFOpenOptionsFree(options); }
};

// The one value of a directory entry that holds a single number in place, as libtiff reads a size: any integer type,
// a negative one being no size at all.
std::optional<quint64> entryNumber(const uchar *entry, bool big, bool littleEndian) {
    const auto read16 = [littleEndian](const uchar *at) {
        return littleEndian ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
    };
    const auto read32 = [littleEndian](const uchar *at) {
        return littleEndian ? qFromLittleEndian<quint32>(at) : qFromBigEndian<quint32>(at);
    };
    const auto read64 = [littleEndian](const uchar *at) {
        return littleEndian ? qFromLittleEndian<quint64>(at) : qFromBigEndian<quint64>(at);
    };
    const quint16 type = read16(entry + 2);
    const quint64 count = big ? read64(entry + 4) : read32(entry + 4);
    // An entry holds its tag at 0, its type at 2 and its count at 4. The count takes four bytes in
    // a classic file and eight in a BigTIFF, which puts the value at 8 or 12.
    const uchar *value = entry + (big ? 12 : 8);
    if (count != 1)
        return std::nullopt;
    switch (type) {
    case TIFF_BYTE:
        return value[0];
    case TIFF_SBYTE:
        return qint8(value[0]) < 0 ? std::nullopt : std::optional<quint64>(value[0]);
    case TIFF_SHORT:
        // A short fills the first two bytes of the value field in either byte order. In an MM file
        // 640 is stored as 02 80 00 00, which read as four bytes would give 41943040.
        return read16(value);
    case TIFF_SSHORT:
        return qint16(read16(value)) < 0 ? std::nullopt : std::optional<quint64>(read16(value));
    case TIFF_LONG:
    case TIFF_IFD:
        return read32(value);
    case TIFF_SLONG:
        return qint32(read32(value)) < 0 ? std::nullopt : std::optional<quint64>(read32(value));
    case TIFF_LONG8:
    case TIFF_IFD8:
        // A classic entry has only four bytes for its value, so reading eight would run into the
        // next entry or past the block.
        return big ? std::optional<quint64>(read64(value)) : std::nullopt;
    case TIFF_SLONG8:
        return big && qint64(read64(value)) >= 0 ? std::optional<quint64>(read64(value)) : std::nullopt;
    default:
        return std::nullopt;
    }
}

std::optional<TiffSides> readDeclaredSides(QIODevice &file) {
    uchar header[16] = {};
    if (!file.seek(0) || file.read(reinterpret_cast<char *>(header), 8) != 8)
        return std::nullopt;
    const bool littleEndian = header[0] == 'I' && header[1] == 'I';
    if (!littleEndian && !(header[0] == 'M' && header[1] == 'M'))
        return std::nullopt;
    const auto read16 = [littleEndian](const uchar *at) {
        return littleEndian ? qFromLittleEndian<quint16>(at) : qFromBigEndian<quint16>(at);
    };
    const quint16 version = read16(header + 2);
    const bool big = version == 43;
    if (version != 42 && !big)
        return std::nullopt;
    quint64 directory = 0;
    if (big) {
        // The first read left the device at byte 8, where a BigTIFF keeps its directory offset.
        // Bytes 4 and 5 give the width of offsets, and only eight is accepted.
        if (file.read(reinterpret_cast<char *>(header + 8), 8) != 8 || read16(header + 4) != 8)
            return std::nullopt;
        directory = littleEndian ? qFromLittleEndian<quint64>(header + 8) : qFromBigEndian<quint64>(header + 8);
    } else {
        directory = littleEndian ? qFromLittleEndian<quint32>(header + 4) : qFromBigEndian<quint32>(header + 4);
    }
    // Compared unsigned before the cast, so an offset of 2^63 or more cannot turn into a negative
    // position.
    if (directory > quint64(file.size()) || !file.seek(qint64(directory)))
        return std::nullopt;
    uchar count[8] = {};
    if (file.read(reinterpret_cast<char *>(count), big ? 8 : 2) != (big ? 8 : 2))
        return std::nullopt;
    // libtiff reads no more than 65535 entries either.
    const quint64 entries = std::min<quint64>(
        big ? (littleEndian ? qFromLittleEndian<quint64>(count) : qFromBigEndian<quint64>(count)) : read16(count),
        0xffff);
    const qint64 entrySize = big ? 20 : 12;
    TiffSides sides;
    bool hasWidth = false, hasHeight = false;
    // Read in blocks of entries, not an entry a call: the file may be a stored value read through the database.
    constexpr quint64 BlockEntries = 1024;
    std::vector<uchar> block;
    // Stops after the block that yields both sides. 3000 entries would be read as blocks of 1024,
    // 1024 and 952.
    for (quint64 first = 0; first < entries && !(hasWidth && hasHeight); first += BlockEntries) {
        const qint64 bytes = qint64(std::min(BlockEntries, entries - first)) * entrySize;
        block.resize(size_t(bytes));
        if (file.read(reinterpret_cast<char *>(block.data()), bytes) != bytes)
            return std::nullopt;
        // The first of repeated entries counts, as in libtiff.
        for (const uchar *entry = block.data(); entry < block.data() + bytes; entry += entrySize) {
            const quint16 tag = read16(entry);
            const bool width = tag == TIFFTAG_IMAGEWIDTH, height = tag == TIFFTAG_IMAGELENGTH;
            if ((!width && !height) || (width && hasWidth) || (height && hasHeight))
                continue;
            // An unusable value ends the search; a later entry with the same tag is not tried
            // instead.
            const std::optional<quint64> number = entryNumber(entry, big, littleEndian);
            if (!number)
                return std::nullopt;
            (width ? sides.width : sides.height) = *number;
            (width ? hasWidth : hasHeight) = true;
        }
    }
    if (!hasWidth || !hasHeight)
        return std::nullopt;
    // A declared zero is handed on as it is, so callers must expect empty sides.
    return sides;
}

} // namespace

std::optional<TiffSides> tiffDeclaredSides(QIODevice &file) noexcept {
    const qint64 at = file.pos();
    std::optional<TiffSides> sides = readDeclaredSides(file);
    file.seek(at);
    return sides;
}

std::optional<QImage> shrunkTiff(QIODevice &file, QSize declared, QSize target) noexcept {
    if (!file.seek(0))
        return std::nullopt;
    const std::unique_ptr<TIFFOpenOptions, TiffOptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options)
        return std::nullopt;
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiffQuiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiffQuiet, nullptr);
    // "m": the file is read, never mapped.
    const std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpenExt(
        "", "rm", &file, tiffRead, tiffWrite, tiffSeek, tiffClose, tiffSize, tiffMap, tiffUnmap, options.get()));
    if (!tiff)
        return std::nullopt;
    uint32_t width = 0, height = 0;
    uint16_t samples = 0, bits = 0, photometric = 0, planar = 0, orientation = 0, extra = 0;
    uint16_t *extraKinds = nullptr;
    // Width, height and photometric must be present. The others fall back on libtiff's defaults,
    // such as one sample of one bit, which the next check then turns away.
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraKinds))
        return std::nullopt;
    // The row loop takes three bytes a pixel from the top left, so any other layout is refused, as
    // is a scanline too short for it: 1000 pixels need at least 3000 bytes.
    if (TIFFIsTiled(tiff.get()) || photometric != PHOTOMETRIC_RGB || samples != 3 || bits != 8 || extra != 0 ||
        planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT ||
        QSize(int(std::min<uint32_t>(width, INT_MAX)), int(std::min<uint32_t>(height, INT_MAX))) != declared ||
        TIFFScanlineSize64(tiff.get()) < uint64_t(width) * 3)
        return std::nullopt;

    // Without alpha the pixels are opaque, so what qRgb gives already counts as premultiplied, as
    // addRow requires. A target larger than the source in either direction makes the shrinker
    // null.
    RowShrinker shrinker(declared, target, false);
    if (shrinker.isNull())
        return std::nullopt;
    std::vector<uchar> stored;
    std::vector<QRgb> row;
    // The function is noexcept: an allocation failure that escaped would end the program.
    try {
        stored.resize(size_t(TIFFScanlineSize64(tiff.get())));
        row.resize(width);
    } catch (...) {
        return std::nullopt;
    }
    // The shrinker counts rows itself, so each must be handed over once, in order from the top.
    for (uint32_t y = 0; y < height; ++y) {
        // One unreadable row discards everything summed so far; no partly filled picture is
        // returned.
        if (TIFFReadScanline(tiff.get(), stored.data(), y, 0) < 0)
            return std::nullopt;
        const uchar *in = stored.data();
        for (uint32_t x = 0; x < width; ++x, in += 3)
            row[x] = qRgb(in[0], in[1], in[2]);
        shrinker.addRow(row.data());
    }
    return shrinker.take();
}

} // namespace hunde::decoding
