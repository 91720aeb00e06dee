#include "TiffStrips.h"

#include "RowShrinker.h"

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

static tmsize_t tiffWrite(thandle_t, void *, tmsize_t) {
    return 0;
}

static toff_t tiffSeek(thandle_t handle, toff_t offset, int whence) {
    QIODevice *file = static_cast<QIODevice *>(handle);
    const qint64 base = whence == SEEK_CUR ? file->pos() : whence == SEEK_END ? file->size() : 0;
    // Beyond the end is refused before the device is asked, which would complain of it.
    if (offset > toff_t(file->size() - base) || !file->seek(base + qint64(offset)))
        return toff_t(-1);
    return toff_t(file->pos());
}

static int tiffClose(thandle_t) {
    return 0;
}

static toff_t tiffSize(thandle_t file) {
    return toff_t(static_cast<QIODevice *>(file)->size());
}

static int tiffMap(thandle_t, void **, toff_t *) {
    return 0;
}

static void tiffUnmap(thandle_t, void *, toff_t) {}

// Quiet: whatever fails here is decided again by Qt's reader, which reports in its own words.
static int tiffQuiet(TIFF *, void *, const char *, const char *, va_list) {
    return 1;
}
}

struct TiffCloser {
    void operator()(TIFF *tiff) const noexcept { TIFFClose(tiff); }
};
struct TiffOptionsFreer {
    void operator()(TIFFOpenOptions *options) const noexcept { TIFFOpenOptionsFree(options); }
};

} // namespace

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
    if (!TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width) ||
        !TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height) ||
        !TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation) ||
        !TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_EXTRASAMPLES, &extra, &extraKinds))
        return std::nullopt;
    if (TIFFIsTiled(tiff.get()) || photometric != PHOTOMETRIC_RGB || samples != 3 || bits != 8 || extra != 0 ||
        planar != PLANARCONFIG_CONTIG || orientation != ORIENTATION_TOPLEFT ||
        QSize(int(std::min<uint32_t>(width, INT_MAX)), int(std::min<uint32_t>(height, INT_MAX))) != declared ||
        TIFFScanlineSize64(tiff.get()) < uint64_t(width) * 3)
        return std::nullopt;

    RowShrinker shrinker(declared, target, false);
    if (shrinker.isNull())
        return std::nullopt;
    std::vector<uchar> stored;
    std::vector<QRgb> row;
    try {
        stored.resize(size_t(TIFFScanlineSize64(tiff.get())));
        row.resize(width);
    } catch (...) {
        return std::nullopt;
    }
    for (uint32_t y = 0; y < height; ++y) {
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
