#include "BmpRows.h"

#include "RowShrinker.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace hunde::decoding {

namespace {

// The file's rows are read this many bytes at a time: a picture one pixel wide and millions high costs no device call
// per row.
constexpr qint64 ReadBytes = qint64(1) << 20;

// What the header allows this reader to take: plain 24 or 32 bits under the 40-byte header, or 32 bits under the
// version 4 and 5 headers with the masks in their usual places, the alpha mask set or not.
struct BmpKind {
    bool readable = false;
    bool alpha = false;
};

BmpKind kindOf(const uchar *info, quint32 infoSize, int bits, quint32 compression) {
    constexpr quint32 Plain = 0, BitFields = 3;
    if (infoSize == 40)
        return {compression == Plain && (bits == 24 || bits == 32), false};
    if ((infoSize != 108 && infoSize != 124) || bits != 32 || compression != BitFields)
        return {};
    const auto red = qFromLittleEndian<quint32>(info + 40), green = qFromLittleEndian<quint32>(info + 44);
    const auto blue = qFromLittleEndian<quint32>(info + 48), alpha = qFromLittleEndian<quint32>(info + 52);
    if (red != 0x00ff0000 || green != 0x0000ff00 || blue != 0x000000ff || (alpha != 0 && alpha != 0xff000000))
        return {};
    return {true, alpha != 0};
}

} // namespace

std::optional<QImage> shrunkBmp(QIODevice &file, QSize declared, QSize target) noexcept {
    constexpr qsizetype headers = 14 + 124;
    uchar data[headers] = {};
    if (!file.seek(0) || file.read(reinterpret_cast<char *>(data), 14 + 40) != 14 + 40)
        return std::nullopt;
    const qint64 pixelsAt = qFromLittleEndian<quint32>(data + 10);
    const auto infoSize = qFromLittleEndian<quint32>(data + 14);
    const qint64 width = qFromLittleEndian<qint32>(data + 18);
    const qint64 height = qFromLittleEndian<qint32>(data + 22);
    const int planes = qFromLittleEndian<quint16>(data + 26);
    const int bits = qFromLittleEndian<quint16>(data + 28);
    const auto compression = qFromLittleEndian<quint32>(data + 30);
    if ((infoSize == 108 || infoSize == 124) &&
        file.read(reinterpret_cast<char *>(data) + 14 + 40, infoSize - 40) != qint64(infoSize - 40))
        return std::nullopt;
    const BmpKind kind = kindOf(data + 14, infoSize, bits, compression);
    if (!kind.readable || planes != 1 || pixelsAt < 14 + qint64(infoSize))
        return std::nullopt;
    const bool topDown = height < 0;
    if (QSize(int(width), int(std::abs(height))) != declared || declared.isEmpty())
        return std::nullopt;
    const qint64 stride = (width * bits + 31) / 32 * 4;
    const qint64 rows = declared.height();
    // A file cut short shows the rows it holds and nothing where the others would be, at the cost of what it holds.
    const qint64 held = std::min(rows, std::max<qint64>(0, file.size() - pixelsAt) / stride);

    RowShrinker shrinker(declared, target, kind.alpha);
    if (shrinker.isNull())
        return QImage();
    std::vector<QRgb> row;
    std::vector<char> stored;
    const qint64 rowsPerRead = std::clamp<qint64>(ReadBytes / stride, 1, std::max<qint64>(held, 1));
    try {
        row.resize(size_t(width));
        stored.resize(size_t(stride * rowsPerRead));
    } catch (...) {
        return QImage();
    }
    const int bytesPerPixel = bits / 8;
    const auto addStored = [&](const char *line) {
        const auto *in = reinterpret_cast<const uchar *>(line);
        if (kind.alpha) {
            for (qint64 x = 0; x < width; ++x, in += bytesPerPixel)
                row[size_t(x)] = qPremultiply(qRgba(in[2], in[1], in[0], in[3]));
        } else {
            for (qint64 x = 0; x < width; ++x, in += bytesPerPixel)
                row[size_t(x)] = qRgb(in[2], in[1], in[0]);
        }
        shrinker.addRow(row.data());
    };
    // The file holds the picture's rows from the bottom up, unless its height is negative; the rows it holds are
    // those it starts with, so the missing ones are at the top of a bottom-up picture.
    if (!topDown)
        shrinker.addBlankRows(rows - held);
    for (qint64 done = 0; done < held;) {
        const qint64 count = std::min(rowsPerRead, held - done);
        // The file rows [first, first + count) in file order; read backwards for a bottom-up picture.
        const qint64 first = topDown ? done : held - done - count;
        if (!file.seek(pixelsAt + first * stride) || file.read(stored.data(), count * stride) != count * stride)
            return QImage();
        for (qint64 i = 0; i < count; ++i)
            addStored(stored.data() + (topDown ? i : count - 1 - i) * stride);
        done += count;
    }
    if (topDown)
        shrinker.addBlankRows(rows - held);
    return shrinker.take();
}

} // namespace hunde::decoding
