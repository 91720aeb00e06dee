#pragma once

// What the ways of reading a picture share: the limits on what decoding may take and the sizes they are weighed by.
// Internal to the picture library.

#include <QSize>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <limits>

namespace hunde::decoding {

// What decoding one picture may take. Memory: what the decoder holds at once at the size that is drawn, enough for
// a 100-megapixel picture in 32-bit colour. Pixels: every decoder visits each pixel a file declares, whatever size it
// puts out, so a few hostile bytes claiming billions of pixels would hold the window for seconds even where the
// memory fits; 134 megapixels is more than cameras and page scanners make. Qt's own allocation check counts four
// bytes a pixel whatever the format, so the two limits meet there.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// Under the fuzzer every pixel costs tens of times what it does in the program (sanitizers, coverage), so a genuine
// picture near the limits would take minutes: the limits are an eighth, and an input that is still slow is a finding.
inline constexpr qint64 DecodeMemoryLimit = qint64(64) << 20;
#else
inline constexpr qint64 DecodeMemoryLimit = qint64(512) << 20;
#endif
inline constexpr qint64 DeclaredPixelLimit = DecodeMemoryLimit / 4;
inline constexpr qint64 BandBytes = qint64(4) << 20; // rows converted at once while shrinking
inline const QString TooLarge = QStringLiteral("Image too large");

// Saturates rather than overflows: a file may declare two sides near 2^31 each, whose product in bytes is beyond any
// 64-bit count, and whatever is this large is refused anyway.
inline qint64 imageBytes(QSize size, int bitsPerPixel) noexcept {
    const qint64 width = std::max(size.width(), 0), height = std::max(size.height(), 0);
    const qint64 rowBytes = (width * std::clamp(bitsPerPixel, 0, 1024) + 31) / 32 * 4; // below 2^42
    if (height != 0 && rowBytes > std::numeric_limits<qint64>::max() / height)
        return std::numeric_limits<qint64>::max();
    return rowBytes * height;
}

// The sum of two byte counts, saturating like imageBytes.
inline qint64 addBytes(qint64 a, qint64 b) noexcept {
    return a > std::numeric_limits<qint64>::max() - b ? std::numeric_limits<qint64>::max() : a + b;
}

inline bool shrinks(QSize picture, QSize target) noexcept {
    return target.width() < picture.width() || target.height() < picture.height();
}

} // namespace hunde::decoding
