#include "PngRows.h"

#include "RowShrinker.h"

#include <QtEndian>

#include <png.h>

#include <cstring>
#include <limits>
#include <vector>

namespace hunde::decoding {

namespace {

// ---- PNG, row by row ----
//
// libpng reports errors by longjmp. Nothing with a destructor may live in a frame that a longjmp leaves, so the
// part that calls libpng is plain C: it owns only libpng's own structures and hands each row to a callback, whose
// C++ frames have all returned before libpng is called again.

enum class PngOutcome { Read, Interlaced, Failed };

struct PngSource {
    QIODevice *file;
    // Once the size and kind are known: the buffer for one row of `width` pixels, or null to stop.
    png_byte *(*begin)(void *sink, png_uint_32 width, png_uint_32 height, bool alpha) noexcept;
    void (*row)(void *sink, const png_byte *row) noexcept;
    // Where the next row goes, or null for the same buffer again.
    png_byte *(*next)(void *sink) noexcept;
    void *sink;
};

extern "C" {

static void pngFail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

static void pngWarn(png_structp, png_const_charp) {}

static void pngRead(png_structp png, png_bytep out, size_t count) {
    auto *source = static_cast<PngSource *>(png_get_io_ptr(png));
    if (count > size_t(std::numeric_limits<qint64>::max()) ||
        source->file->read(reinterpret_cast<char *>(out), qint64(count)) != qint64(count))
        png_error(png, "unexpected end of file");
}
}

// Puts out every row as 32-bit pixels in QRgb's order (alpha 255 where the file has none), the values as Qt's own
// reader gives them: palettes, grey, low and high bit depths and transparency expanded, no gamma applied. An
// interlaced file is not read: its rows arrive in seven passes over the whole picture.
PngOutcome readPngRows(PngSource *source) noexcept {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngFail, pngWarn);
    if (!png)
        return PngOutcome::Failed;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return PngOutcome::Failed;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngOutcome::Failed;
    }
    png_set_read_fn(png, source, pngRead);
    png_read_info(png, info);
    if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngOutcome::Interlaced;
    }
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colorType = png_get_color_type(png, info);
    const bool alpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR))
        png_set_gray_to_rgb(png);
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    png_set_bgr(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
#else
    png_set_swap_alpha(png);
    png_set_filler(png, 0xff, PNG_FILLER_BEFORE);
#endif
    png_read_update_info(png, info);
    png_byte *row = nullptr;
    if (png_get_rowbytes(png, info) == size_t(width) * 4)
        row = source->begin(source->sink, width, height, alpha);
    if (!row) {
        png_destroy_read_struct(&png, &info, nullptr);
        return PngOutcome::Failed;
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        png_read_row(png, row, nullptr);
        source->row(source->sink, row);
        if (source->next) {
            png_byte *next = source->next(source->sink);
            if (next)
                row = next;
        }
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return PngOutcome::Read;
}

// Receives the rows of readPngRows and shrinks them to `target` as they come.
struct PngShrinkSink {
    QSize target;
    std::optional<RowShrinker> shrinker;
    std::vector<QRgb> row;
    bool alpha = false;
};

png_byte *beginPngShrink(void *sink, png_uint_32 width, png_uint_32 height, bool alpha) noexcept {
    auto *into = static_cast<PngShrinkSink *>(sink);
    if (width > png_uint_32(std::numeric_limits<int>::max()) || height > png_uint_32(std::numeric_limits<int>::max()))
        return nullptr;
    into->alpha = alpha;
    into->shrinker.emplace(QSize(int(width), int(height)), into->target, alpha);
    if (into->shrinker->isNull())
        return nullptr;
    try {
        into->row.resize(width);
    } catch (...) {
        return nullptr;
    }
    return reinterpret_cast<png_byte *>(into->row.data());
}

void addPngRow(void *sink, const png_byte *) noexcept {
    auto *into = static_cast<PngShrinkSink *>(sink);
    if (into->alpha)
        for (QRgb &pixel : into->row)
            pixel = qPremultiply(pixel);
    into->shrinker->addRow(into->row.data());
}

// Receives the rows of readPngRows into a picture of the file's own size.
struct PngWholeSink {
    QImage image;
    int y = 0;
};

png_byte *beginPngWhole(void *sink, png_uint_32 width, png_uint_32 height, bool alpha) noexcept {
    auto *into = static_cast<PngWholeSink *>(sink);
    if (width > png_uint_32(std::numeric_limits<int>::max()) || height > png_uint_32(std::numeric_limits<int>::max()))
        return nullptr;
    into->image = QImage(int(width), int(height), alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    return into->image.isNull() ? nullptr : into->image.scanLine(0);
}

// libpng wrote the row where the next one goes; the following one goes below it.
void addPngWholeRow(void *, const png_byte *) noexcept {}

png_byte *nextPngWholeRow(void *sink) noexcept {
    auto *into = static_cast<PngWholeSink *>(sink);
    ++into->y;
    return into->y < into->image.height() ? into->image.scanLine(into->y) : nullptr;
}

} // namespace

namespace {

// Reads the file from its start into `source`'s sink: nullopt for an interlaced file, false when it does not decode.
std::optional<bool> readFromStart(PngSource &source) noexcept {
    if (!source.file->seek(0))
        return false;
    switch (readPngRows(&source)) {
    case PngOutcome::Interlaced:
        return std::nullopt;
    case PngOutcome::Failed:
        return false;
    case PngOutcome::Read:
        break;
    }
    return true;
}

} // namespace

std::optional<QImage> wholePng(QIODevice &file) noexcept {
    PngWholeSink sink;
    PngSource source{&file, beginPngWhole, addPngWholeRow, nextPngWholeRow, &sink};
    const std::optional<bool> read = readFromStart(source);
    if (!read)
        return std::nullopt;
    return *read && sink.y == sink.image.height() ? std::move(sink.image) : QImage();
}

std::optional<QImage> shrunkPng(QIODevice &file, QSize target) noexcept {
    PngShrinkSink sink{target, std::nullopt, {}, false};
    PngSource source{&file, beginPngShrink, addPngRow, nullptr, &sink};
    const std::optional<bool> read = readFromStart(source);
    if (!read)
        return std::nullopt;
    return *read && sink.shrinker ? sink.shrinker->take() : QImage();
}

bool pngChunksFit(QIODevice &file) noexcept {
    constexpr qint64 Signature = 8;
    constexpr qint64 ChunkHead = 8; // length and type
    constexpr qint64 ChunkCrc = 4;
    const qint64 size = file.size();
    qint64 at = Signature;
    while (at + ChunkHead <= size) {
        uchar head[ChunkHead];
        if (!file.seek(at) || file.read(reinterpret_cast<char *>(head), ChunkHead) != ChunkHead)
            return false;
        const qint64 end = at + ChunkHead + qint64(qFromBigEndian<quint32>(head)) + ChunkCrc;
        if (end > size)
            return false;
        if (std::memcmp(head + 4, "IEND", 4) == 0)
            break;
        at = end;
    }
    return file.seek(0);
}

} // namespace hunde::decoding
