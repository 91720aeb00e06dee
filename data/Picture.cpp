#include "Picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
    for (const Extension &known : Extensions)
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
constexpr qint64 DecodeMemoryLimit = qint64(512) << 20;
constexpr qint64 DeclaredPixelLimit = DecodeMemoryLimit / 4;
constexpr qint64 BandBytes = qint64(4) << 20; // rows converted at once while shrinking
const QString TooLarge = QStringLiteral("Image too large");

qint64 imageBytes(QSize size, int bitsPerPixel) noexcept {
    return (qint64(size.width()) * bitsPerPixel + 31) / 32 * 4 * qint64(size.height());
}

// Qt's own allocation limit (128 MB unless raised) would refuse a picture this program's limit allows; Qt's check
// stays as a second net behind the one made here before reading.
void allowDecodeMemory() noexcept {
    static const bool raised = [] {
        constexpr int megabytes = int(DecodeMemoryLimit >> 20);
        if (QImageReader::allocationLimit() > 0 && QImageReader::allocationLimit() < megabytes)
            QImageReader::setAllocationLimit(megabytes);
        return true;
    }();
    Q_UNUSED(raised);
}

// What libjpeg itself allocates for the whole picture: a progressive file keeps every DCT coefficient (two bytes a
// sample, per component at its own sampling) until the last scan, whatever size is put out. Zero for a baseline
// file or one whose frame header is not found, which then decodes with a few rows of buffers.
qint64 jpegCoefficientBytes(QIODevice &file) noexcept {
    const qint64 size = file.size();
    // Read where asked: the markers may stand anywhere in a file that is not in memory. Past the end reads as zero,
    // which no test below takes for a frame.
    const auto byteAt = [&](qint64 i) {
        char c = 0;
        if (file.seek(i) && file.getChar(&c))
            return quint8(c);
        return quint8(0);
    };
    qint64 at = 2;
    while (at + 4 <= size) {
        if (byteAt(at) != 0xff)
            return 0;
        const quint8 marker = byteAt(at + 1);
        if (marker == 0xff) { // fill byte
            ++at;
            continue;
        }
        const qint64 length = (qint64(byteAt(at + 2)) << 8) | byteAt(at + 3);
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            const bool progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
            if (!progressive || at + 10 > size)
                return 0;
            const qint64 height = (qint64(byteAt(at + 5)) << 8) | byteAt(at + 6);
            const qint64 width = (qint64(byteAt(at + 7)) << 8) | byteAt(at + 8);
            const int components = byteAt(at + 9);
            if (at + 10 + 3 * qint64(components) > size)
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

// One source row of premultiplied pixels, averaged across into `out` (four floats a target pixel, in the order of a
// pixel's bytes in memory on a little-endian machine: blue, green, red, alpha), not yet divided by the span's width.
// The four channels are added at once where the processor can: channel by channel, this cost a sixth of decoding a
// PNG. Both ways add in the same order, so they give the same sums.
void reduceRow(const QRgb *row, const std::vector<Span> &spans, float *out) noexcept {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto channels = [zero](QRgb pixel) {
        const __m128i bytes = _mm_cvtsi32_si128(int(pixel));
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
    };
    for (const Span &span : spans) {
        __m128 sum = _mm_mul_ps(_mm_set1_ps(span.firstWeight), channels(row[span.first]));
        for (int x = span.first + 1; x < span.last; ++x)
            sum = _mm_add_ps(sum, channels(row[x]));
        if (span.last > span.first)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(span.lastWeight), channels(row[span.last])));
        _mm_storeu_ps(out, sum);
        out += 4;
    }
#else
    for (const Span &span : spans) {
        float b = 0, g = 0, r = 0, a = 0;
        const auto add = [&](QRgb pixel, float weight) {
            b += weight * float(qBlue(pixel));
            g += weight * float(qGreen(pixel));
            r += weight * float(qRed(pixel));
            a += weight * float(qAlpha(pixel));
        };
        add(row[span.first], span.firstWeight);
        for (int x = span.first + 1; x < span.last; ++x)
            add(row[x], 1);
        if (span.last > span.first)
            add(row[span.last], span.lastWeight);
        out[0] = b;
        out[1] = g;
        out[2] = r;
        out[3] = a;
        out += 4;
    }
#endif
}

// Averages the area each new pixel covers, taking the source's rows one at a time from the top, so that only one
// source row and two rows of sums exist at once whatever the source's size: a decoder can hand over each row as it
// comes and the whole picture never exists.
class RowShrinker {
public:
    RowShrinker(QSize source, QSize target, bool alpha) noexcept
        : m_alpha(alpha) {
        if (source.isEmpty() || target.isEmpty() || target.width() > source.width() ||
            target.height() > source.height())
            return;
        m_result = QImage(target, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        if (m_result.isNull())
            return;
        try {
            m_across = spansOf(source.width(), target.width());
            m_down = spansOf(source.height(), target.height());
            const size_t floats = size_t(target.width()) * 4;
            m_reduced.resize(floats);
            m_sum.resize(floats);
            m_next.resize(floats);
        } catch (...) {
            m_result = QImage();
            return;
        }
        m_area = float(double(source.width()) / target.width() * (double(source.height()) / target.height()));
    }

    bool isNull() const noexcept { return m_result.isNull(); }

    // The next source row, `source.width()` premultiplied pixels.
    void addRow(const QRgb *row) noexcept {
        if (m_result.isNull() || m_target >= m_result.height())
            return;
        reduceRow(row, m_across, m_reduced.data());
        const int y = m_row++;
        // A row on the boundary of two target rows serves both.
        for (int t = m_target; t < std::min(m_target + 2, m_result.height()); ++t) {
            const Span &span = m_down[size_t(t)];
            if (y < span.first || y > span.last)
                continue;
            const float weight = y == span.first ? span.firstWeight : y == span.last ? span.lastWeight : 1.0f;
            accumulate(t == m_target ? m_sum : m_next, weight);
        }
        while (m_target < m_result.height() && m_down[size_t(m_target)].last <= y) {
            writeRow(m_target++);
            std::swap(m_sum, m_next);
            std::fill(m_next.begin(), m_next.end(), 0.0f);
        }
    }

    // Null unless every source row was added.
    QImage take() noexcept {
        if (m_target < m_result.height())
            return {};
        return std::move(m_result);
    }

private:
    void accumulate(std::vector<float> &into, float weight) noexcept {
        float *sum = into.data();
        const float *reduced = m_reduced.data();
        const size_t pixels = into.size() / 4;
#if defined(__SSE2__)
        const __m128 weights = _mm_set1_ps(weight);
        for (size_t pixel = 0; pixel < pixels; ++pixel, sum += 4, reduced += 4)
            _mm_storeu_ps(sum, _mm_add_ps(_mm_loadu_ps(sum), _mm_mul_ps(weights, _mm_loadu_ps(reduced))));
#else
        for (size_t i = 0; i < pixels * 4; ++i)
            sum[i] += weight * reduced[i];
#endif
    }

    void writeRow(int ty) noexcept {
        QRgb *out = reinterpret_cast<QRgb *>(m_result.scanLine(ty));
        const float area = m_area;
        const auto channel = [area](float value, int most) { return std::clamp(int(value / area + 0.5f), 0, most); };
        for (int x = 0; x < m_result.width(); ++x) {
            const float *v = m_sum.data() + size_t(x) * 4;
            const int a = m_alpha ? channel(v[3], 255) : 255;
            out[x] = qRgba(channel(v[2], a), channel(v[1], a), channel(v[0], a), a);
        }
    }

    bool m_alpha;
    QImage m_result;
    std::vector<Span> m_across, m_down;
    std::vector<float> m_reduced, m_sum, m_next;
    float m_area = 1;
    int m_row = 0;    // source rows added
    int m_target = 0; // the first target row not yet written
};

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
    void *sink;
};

extern "C" {

static void pngFail(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

static void pngWarn(png_structp, png_const_charp) {}

static void pngRead(png_structp png, png_bytep out, size_t count) {
    PngSource *source = static_cast<PngSource *>(png_get_io_ptr(png));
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

// The picture in `file` shrunk to `target`, never holding more of it than a row; nullopt for an interlaced file,
// which needs the whole picture, and a null image when the file does not decode.
std::optional<QImage> shrunkPng(QIODevice &file, QSize target) noexcept {
    if (!file.seek(0))
        return QImage();
    PngShrinkSink sink{target, std::nullopt, {}, false};
    PngSource source{&file, beginPngShrink, addPngRow, &sink};
    switch (readPngRows(&source)) {
    case PngOutcome::Interlaced:
        return std::nullopt;
    case PngOutcome::Failed:
        return QImage();
    case PngOutcome::Read:
        break;
    }
    return sink.shrinker ? sink.shrinker->take() : QImage();
}

// ---- BMP, row by row ----

// An uncompressed BMP of 24 or 32 bits a pixel under the common 40-byte header, which Qt reads as plain RGB: its
// rows are shrunk straight out of the file. nullopt for every other kind and for a file holding fewer rows than it
// declares, left to Qt's reader.
std::optional<QImage> shrunkBmp(QIODevice &file, QSize declared, QSize target) noexcept {
    constexpr qsizetype headers = 14 + 40;
    uchar data[headers];
    if (!file.seek(0) || file.read(reinterpret_cast<char *>(data), headers) != headers)
        return std::nullopt;
    const qint64 pixelsAt = qFromLittleEndian<quint32>(data + 10);
    const quint32 infoSize = qFromLittleEndian<quint32>(data + 14);
    const qint64 width = qFromLittleEndian<qint32>(data + 18);
    const qint64 height = qFromLittleEndian<qint32>(data + 22);
    const int planes = qFromLittleEndian<quint16>(data + 26);
    const int bits = qFromLittleEndian<quint16>(data + 28);
    const quint32 compression = qFromLittleEndian<quint32>(data + 30);
    if (infoSize != 40 || planes != 1 || (bits != 24 && bits != 32) || compression != 0 || pixelsAt < headers)
        return std::nullopt;
    const bool topDown = height < 0;
    if (QSize(int(width), int(std::abs(height))) != declared || declared.isEmpty())
        return std::nullopt;
    const qint64 stride = (width * bits + 31) / 32 * 4;
    const qint64 rows = declared.height();
    // Qt shows what there is of a file cut short; that is left to it.
    if (pixelsAt > file.size() || (file.size() - pixelsAt) / stride < rows)
        return std::nullopt;

    RowShrinker shrinker(declared, target, false);
    if (shrinker.isNull())
        return QImage();
    std::vector<QRgb> row;
    std::vector<char> stored;
    try {
        row.resize(size_t(width));
        stored.resize(size_t(stride));
    } catch (...) {
        return QImage();
    }
    const int bytesPerPixel = bits / 8;
    for (qint64 y = 0; y < rows; ++y) {
        if (!file.seek(pixelsAt + (topDown ? y : rows - 1 - y) * stride) || file.read(stored.data(), stride) != stride)
            return QImage();
        const uchar *in = reinterpret_cast<const uchar *>(stored.data());
        for (qint64 x = 0; x < width; ++x, in += bytesPerPixel)
            row[size_t(x)] = qRgb(in[2], in[1], in[0]);
        shrinker.addRow(row.data());
    }
    return shrinker.take();
}

// ---- TIFF, row by row ----

extern "C" {

static tmsize_t tiffRead(thandle_t file, void *data, tmsize_t size) {
    return tmsize_t(static_cast<QIODevice *>(file)->read(static_cast<char *>(data), qint64(size)));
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

// An RGB TIFF of eight bits a sample in strips, the kind cameras and scanners write: its rows are shrunk as libtiff
// decodes them, whatever the compression. nullopt for every other kind, and for a file that fails on the way, both
// left to Qt's reader, which then decides what is shown and says what is wrong.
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

// The picture file inside a stored value, from its first byte: readers seek within the file, not the value.
class PictureFile : public QIODevice {
public:
    PictureFile(QIODevice &value, qint64 offset)
        : m_value(value)
        , m_offset(offset) {
        // Unbuffered: the value's device buffers if it needs to, and pos() is then the position within the file.
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return false; }
    qint64 size() const override { return std::max<qint64>(0, m_value.size() - m_offset); }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        const qint64 count = std::min(maxSize, size() - pos());
        if (count <= 0)
            return 0;
        if (!m_value.seek(m_offset + pos()))
            return -1;
        return m_value.read(data, count);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_value;
    qint64 m_offset;
};

// libpng takes a chunk's declared length at its word and allocates that much before reading it: a few bytes of file can
// claim most of a gigabyte and seconds of clearing memory, for every reader that looks at it. A chunk that runs past
// the end of the file cannot be read anyway, so such a file is refused before any reader sees it; one that ends at a
// chunk boundary without its end marker is left to the readers.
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

// The first bytes of a stored value: enough for a header naming any known extension and for every signature.
QByteArray valueStart(QIODevice &value) {
    constexpr qint64 Start = 64;
    if (!value.seek(0))
        return {};
    return value.read(Start);
}

// Nothing to show: reported only when a header named the format, as "Wrong image format" when the data are not of it.
DecodedPicture failed(const PictureLayout &layout, QIODevice &file, const QString &error) noexcept {
    if (!layout.fromHeader)
        return {};
    if (!file.seek(0) || !hasSignature(layout.format, file.read(16)))
        return {{}, {}, QStringLiteral("Wrong image format")};
    return {{}, {}, error};
}

DecodedPicture decode(QIODevice &value, const std::optional<Drawing> &drawing) noexcept {
    if (!value.isOpen() || !value.isReadable() || value.isSequential())
        return {};
    // An extension longer than the start read here is none that is known, and recognition then goes by the same
    // first bytes either way.
    const PictureLayout layout = recognisePicture(valueStart(value));
    if (layout.format == PictureFormat::Unknown)
        return {};
    PictureFile file(value, layout.offset);
    if (layout.format == PictureFormat::Png && !pngChunksFit(file))
        return failed(layout, file, QStringLiteral("Unable to read image data"));
    allowDecodeMemory();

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
                memory += std::min(BandBytes, imageBytes(declared, 32)) + imageBytes(target, 32);
        }
        if (layout.format == PictureFormat::Jpeg) {
            // The reader goes on from where it stopped reading the header.
            const qint64 readerAt = file.pos();
            memory += jpegCoefficientBytes(file);
            file.seek(readerAt);
        }
        if (qint64(declared.width()) * declared.height() > DeclaredPixelLimit || memory > DecodeMemoryLimit)
            error = TooLarge;
    }

    // A PNG or an RGB TIFF is shrunk as its rows come, a plain BMP straight from its rows; an interlaced PNG and the
    // other kinds are left to Qt's reader, which needs them whole.
    const bool byRows = (layout.format == PictureFormat::Png || layout.format == PictureFormat::Bmp ||
                         layout.format == PictureFormat::Tiff) &&
                        target.isValid() && shrinks(declared, target) && target.width() <= declared.width() &&
                        target.height() <= declared.height();
    if (error.isEmpty() && byRows) {
        const qint64 readerAt = file.pos();
        const std::optional<QImage> shrunk = layout.format == PictureFormat::Png   ? shrunkPng(file, target)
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
    return failed(layout, file, error.isEmpty() ? QStringLiteral("Unable to read image data") : error);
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
    for (PictureFormat format : RecognisedByContent)
        if (hasSignature(format, bytes))
            return {format, 0, false};
    return {};
}

namespace {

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

QImage shrinkPicture(const QImage &source, QSize target) noexcept {
    if (source.isNull())
        return {};
    RowShrinker shrinker(source.size(), target, source.hasAlphaChannel());
    if (shrinker.isNull())
        return {};
    const int width = source.width();
    const int height = source.height();
    // These two are read in place; every other format is converted a band of rows at a time.
    const bool direct =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied;
    const int bandRows = int(std::clamp<qint64>(BandBytes / (qint64(width) * 4), 1, height));
    for (int y = 0; y < height;) {
        if (direct) {
            shrinker.addRow(reinterpret_cast<const QRgb *>(source.constScanLine(y++)));
            continue;
        }
        const QImage band = source.copy(0, y, width, std::min(bandRows, height - y))
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (band.isNull())
            return {};
        for (int row = 0; row < band.height(); ++row)
            shrinker.addRow(reinterpret_cast<const QRgb *>(band.constScanLine(row)));
        y += band.height();
    }
    return shrinker.take();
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
