/*
 * Estimates the coefficient memory of a progressive JPEG by walking its segments up to the frame
 * header, and picks how far the decoder may reduce a picture. The walk moves the device's position
 * and does not put it back, so a caller that is reading the same device has to restore it. The
 * output and request sizes both start from the one denominator, so they differ only in rounding.
 */
#include "JpegScale.h"

#include <algorithm>

namespace hunde::decoding {

qint64 jpegCoefficientBytes(QIODevice &file) noexcept {
    const qint64 size = file.size();
    // Read in blocks where asked: the markers may stand anywhere in a file that is not in memory, and a file may hold
    // millions of fill bytes between them. Past the end (or past a failed read) reads as zero, which no test below
    // takes for a frame.
    constexpr qint64 Block = qint64(64) * 1024;
    QByteArray block;
    qint64 blockAt = -1;
    const auto byteAt = [&](qint64 i) {
        if (i < 0 || i >= size)
            return quint8(0);
        // A short read only makes the block smaller: the first byte beyond it starts a new block
        // there.
        if (blockAt < 0 || i < blockAt || i >= blockAt + block.size()) {
            blockAt = i;
            block = file.seek(i) ? file.read(std::min(Block, size - i)) : QByteArray();
            if (block.isEmpty()) {
                blockAt = -1;
                return quint8(0);
            }
        }
        return quint8(block[i - blockAt]);
    };
    qint64 at = 2;
    while (at + 4 <= size) {
        if (byteAt(at) != 0xff)
            return 0;
        const quint8 marker = byteAt(at + 1);
        if (marker == 0xff) { // fill byte
            // One byte only, so that the last 0xff of a run still introduces the marker.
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
            // The sampling table must lie within the file, or zeros from past the end would count
            // as factors.
            if (at + 10 + 3 * qint64(components) > size)
                return 0;
            int maxH = 1, maxV = 1;
            for (int c = 0; c < components; ++c) {
                const quint8 sampling = byteAt(at + 11 + 3 * qint64(c));
                maxH = std::max(maxH, int(sampling >> 4));
                maxV = std::max(maxV, int(sampling & 0x0f));
            }
            qint64 bytes = 0;
            for (int c = 0; c < components; ++c) {
                const quint8 sampling = byteAt(at + 11 + 3 * qint64(c));
                const qint64 w = (width * std::max(1, sampling >> 4) + maxH - 1) / maxH;
                const qint64 h = (height * std::max(1, sampling & 0x0f) + maxV - 1) / maxV;
                // Blocks are 8 by 8, so sides round up: 100x100 with luma 2x2 and two chroma at
                // 1x1 gives 104*104*2 + 2*(56*56*2) = 34176 bytes.
                bytes += ((w + 7) / 8 * 8) * ((h + 7) / 8 * 8) * 2;
            }
            return bytes;
        }
        // These markers stand alone, with no length field to skip by.
        if (marker == 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) {
            at += 2;
            continue;
        }
        // The length counts its own two bytes, so less than 2 is malformed.
        if (marker == 0xda || marker == 0xd9 || length < 2)
            return 0;
        at += 2 + length;
    }
    return 0;
}

int jpegDenominator(QSize picture, QSize target) noexcept {
    // The smaller ratio decides, so neither side drops below the target: 4000x3000 for 1500x1000
    // gives min(2, 3) = 2.
    const int ratio =
        std::min(picture.width() / std::max(1, target.width()), picture.height() / std::max(1, target.height()));
    return ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
}

QSize jpegOutputSize(QSize picture, QSize target) noexcept {
    const qint64 denominator = jpegDenominator(picture, target);
    // 64-bit: a side near the largest int must not wrap when rounded up.
    return QSize(int((qint64(picture.width()) + denominator - 1) / denominator),
                 int((qint64(picture.height()) + denominator - 1) / denominator));
}

QSize jpegDecoderRequest(QSize picture, QSize target) noexcept {
    const int denominator = jpegDenominator(picture, target);
    // 1001 pixels at a quarter ask for 250, just under two eighths; 251 would round up to three.
    return QSize(std::max(1, picture.width() / denominator), std::max(1, picture.height() / denominator));
}

} // namespace hunde::decoding
