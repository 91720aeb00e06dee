#include "BmpRows.h"

#include "RowShrinker.h"

#include <QtEndian>

#include <cstdlib>
#include <vector>

namespace hunde::decoding {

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

} // namespace hunde::decoding
