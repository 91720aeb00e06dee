#include "RowShrinker.h"

#include "Decoding.h"
#include "Picture.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace hunde {

namespace decoding {

namespace {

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
// With `Adding`, the sums are added to what `out` holds instead: a row inside one target row's span, whose weight is
// one, goes straight into that row's sums, with the same additions as reducing and then accumulating it.
template <bool Adding = false> void reduceRow(const QRgb *row, const std::vector<Span> &spans, float *out) noexcept {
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
        if constexpr (Adding)
            sum = _mm_add_ps(_mm_loadu_ps(out), sum);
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
        if constexpr (Adding) {
            out[0] += b;
            out[1] += g;
            out[2] += r;
            out[3] += a;
        } else {
            out[0] = b;
            out[1] = g;
            out[2] = r;
            out[3] = a;
        }
        out += 4;
    }
#endif
}

} // namespace

RowShrinker::RowShrinker(QSize source, QSize target, bool alpha) noexcept
    : m_alpha(alpha) {
    if (source.isEmpty() || target.isEmpty() || target.width() > source.width() || target.height() > source.height())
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

void RowShrinker::addRow(const QRgb *row) noexcept {
    if (m_result.isNull() || m_target >= m_result.height())
        return;
    reduceRow(row, m_across, m_reduced.data());
    const int y = m_row++;
    // A row on the boundary of two target rows serves both.
    for (int t = m_target; t < std::min(m_target + 2, m_result.height()); ++t) {
        const Span &span = m_down[size_t(t)];
        if (y < span.first || y > span.last)
            continue;
        const float weight = y == span.first ? span.firstWeight : y == span.last ? span.lastWeight : 1.0F;
        accumulate(t == m_target ? m_sum : m_next, weight);
    }
    while (m_target < m_result.height() && m_down[size_t(m_target)].last <= y) {
        writeRow(m_target++);
        std::swap(m_sum, m_next);
        std::fill(m_next.begin(), m_next.end(), 0.0F);
    }
}

void RowShrinker::addRows(const uchar *first, qsizetype bytesPerLine, int count) noexcept {
    for (int i = 0; i < count; ++i) {
        if (m_result.isNull() || m_target >= m_result.height())
            return;
        // Rows of a 32-bit QImage: Qt aligns each to its pixels.
        const auto *row = static_cast<const QRgb *>(static_cast<const void *>(first + i * bytesPerLine));
        const Span &span = m_down[size_t(m_target)];
        if (m_row > span.first && m_row < span.last) {
            reduceRow<true>(row, m_across, m_sum.data());
            ++m_row;
        } else {
            addRow(row);
        }
    }
}

void RowShrinker::addBlankRows(qint64 count) noexcept {
    while (count > 0 && !m_result.isNull() && m_target < m_result.height()) {
        // Up to the last source row of the target row being summed, at once.
        const qint64 skip = std::min<qint64>(count, qint64(m_down[size_t(m_target)].last) - m_row + 1);
        if (skip <= 0)
            return;
        m_row += int(skip);
        count -= skip;
        while (m_target < m_result.height() && m_down[size_t(m_target)].last <= m_row - 1) {
            writeRow(m_target++);
            std::swap(m_sum, m_next);
            std::fill(m_next.begin(), m_next.end(), 0.0F);
        }
    }
}

QImage RowShrinker::take() noexcept {
    if (m_target < m_result.height())
        return {};
    return std::move(m_result);
}

void RowShrinker::accumulate(std::vector<float> &into, float weight) noexcept {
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

void RowShrinker::writeRow(int ty) noexcept {
    auto *out = static_cast<QRgb *>(static_cast<void *>(m_result.scanLine(ty)));
    const float area = m_area;
    const auto channel = [area](float value, int most) { return std::clamp(int(std::lround(value / area)), 0, most); };
    for (int x = 0; x < m_result.width(); ++x) {
        const float *v = m_sum.data() + size_t(x) * 4;
        const int a = m_alpha ? channel(v[3], 255) : 255;
        out[x] = qRgba(channel(v[2], a), channel(v[1], a), channel(v[0], a), a);
    }
}

} // namespace decoding

QImage shrinkPicture(const QImage &source, QSize target) noexcept {
    if (source.isNull())
        return {};
    decoding::RowShrinker shrinker(source.size(), target, source.hasAlphaChannel());
    if (shrinker.isNull())
        return {};
    const int width = source.width();
    const int height = source.height();
    // These two are read in place; every other format is converted a band of rows at a time.
    const bool direct =
        source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32_Premultiplied;
    const int bandRows = int(std::clamp<qint64>(decoding::BandBytes / (qint64(width) * 4), 1, height));
    if (direct)
        shrinker.addRows(source.constBits(), source.bytesPerLine(), height);
    for (int y = 0; !direct && y < height;) {
        // The band is converted straight out of the source's rows: copying it first costs a call per row, which for
        // a picture a few pixels wide and millions high is most of the work.
        const int rows = std::min(bandRows, height - y);
        QImage inPlace(source.constScanLine(y), width, rows, source.bytesPerLine(), source.format());
        if (!source.colorTable().isEmpty())
            inPlace.setColorTable(source.colorTable());
        const QImage band = inPlace.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (band.isNull())
            return {};
        shrinker.addRows(band.constBits(), band.bytesPerLine(), band.height());
        y += band.height();
    }
    return shrinker.take();
}

} // namespace hunde
