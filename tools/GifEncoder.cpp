/*
 * Turns a QImage into the bytes of a single-frame GIF held in memory. Pixels are first reduced to
 * indices into a fixed 256-entry palette, then an LZW coder turns the index list into
 * variable-width codes, which are packed into length-prefixed blocks. encodeGif writes header,
 * palette and frame descriptor in the order the format demands, with the coded data between
 * descriptor and trailer. makePalette and nearestIndex must agree on the palette layout, because
 * indices are computed from it, not searched for.
 */
#include "GifEncoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace hunde::demo {

namespace {

constexpr int CubeLevels = 6;
constexpr int CubeStep = 51; // 255 / (CubeLevels - 1)
constexpr int CubeColours = CubeLevels * CubeLevels * CubeLevels;
constexpr int Greys = 256 - CubeColours;

// Smooth grey gradients would band badly in the cube alone, which only has six greys.
int greyLevel(int index) {
    // Dividing by 41 steps leaves out black and white, which the cube already holds: index 0 gives
    // 6 and index 39 gives 248.
    return (index + 1) * 255 / (Greys + 1);
}

std::array<QRgb, 256> makePalette() {
    std::array<QRgb, 256> palette{};
    for (int r = 0; r < CubeLevels; ++r)
        for (int g = 0; g < CubeLevels; ++g)
            for (int b = 0; b < CubeLevels; ++b)
                palette[(std::size_t(r) * CubeLevels + std::size_t(g)) * CubeLevels + std::size_t(b)] =
                    qRgb(r * CubeStep, g * CubeStep, b * CubeStep);
    for (int i = 0; i < Greys; ++i)
        palette[std::size_t(CubeColours) + std::size_t(i)] = qRgb(greyLevel(i), greyLevel(i), greyLevel(i));
    return palette;
}

int squaredDistance(QRgb a, QRgb b) {
    const int dr = qRed(a) - qRed(b);
    const int dg = qGreen(a) - qGreen(b);
    const int db = qBlue(a) - qBlue(b);
    return dr * dr + dg * dg + db * db;
}

std::uint8_t nearestIndex(QRgb colour, const std::array<QRgb, 256> &palette) {
    // Rounds to the nearest cube level: 76 gives (76 + 25) / 51 = 1, while 77 gives 2.
    const auto level = [](int channel) { return (channel + CubeStep / 2) / CubeStep; };
    const int cube = (level(qRed(colour)) * CubeLevels + level(qGreen(colour))) * CubeLevels + level(qBlue(colour));

    const int grey = (qRed(colour) + qGreen(colour) + qBlue(colour)) / 3;
    // Inverts greyLevel with truncation, so this index and the one above are both tried. A mean of
    // 128 yields 19, and the candidates are the greys 124 and 130. A mean of 0 starts at -1 and
    // one of 255 at 40, hence the range check in the loop.
    int greyIndex = grey * (Greys + 1) / 255 - 1;
    int bestGrey = -1;
    for (int candidate = greyIndex; candidate <= greyIndex + 1; ++candidate) {
        if (candidate < 0 || candidate >= Greys)
            continue;
        const int index = CubeColours + candidate;
        if (bestGrey < 0 || squaredDistance(colour, palette[std::size_t(index)]) <
                                squaredDistance(colour, palette[std::size_t(bestGrey)]))
            bestGrey = index;
    }
    // The strict comparison lets the cube win ties. For a grey of 128 the cube offers 153 at
    // squared distance 1875, but grey 130 is at 12, so index 216 + 20 = 236 is returned.
    if (bestGrey >= 0 &&
        squaredDistance(colour, palette[std::size_t(bestGrey)]) < squaredDistance(colour, palette[std::size_t(cube)]))
        return std::uint8_t(bestGrey);
    return std::uint8_t(cube);
}

// GIF packs codes least significant bit first and cuts the stream into sub-blocks of at most 255 bytes.
class CodeWriter final {
public:
    explicit CodeWriter(QByteArray &out)
        : m_out(out) {}

    void write(int code, int codeSize) {
        // Fewer than 8 bits remain between calls, so even a 12-bit code fills at most 19 of the 32
        // bits.
        m_bits |= std::uint32_t(code) << m_bitCount;
        m_bitCount += codeSize;
        while (m_bitCount >= 8) {
            pushByte(char(m_bits & 0xffU));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }

    // Call once after the last code: it pads the last partial byte with zero bits, flushes the
    // short block and appends the zero-length block that ends the data.
    void finish() {
        if (m_bitCount > 0)
            pushByte(char(m_bits & 0xffU));
        m_bits = 0;
        m_bitCount = 0;
        flushBlock();
        m_out.append('\0');
    }

private:
    void pushByte(char byte) {
        m_block.append(byte);
        if (m_block.size() == 255)
            flushBlock();
    }

    void flushBlock() {
        if (m_block.isEmpty())
            return;
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }

    QByteArray &m_out;
    QByteArray m_block;
    std::uint32_t m_bits = 0;
    int m_bitCount = 0;
};

// Open-addressed table from (prefix code, next index) to code; small enough to clear on every reset.
class CodeTable final {
public:
    CodeTable()
        : m_keys(Size, -1)
        , m_codes(Size, 0) {}

    void clear() { std::fill(m_keys.begin(), m_keys.end(), -1); }

    int find(int prefix, std::uint8_t next) const {
        // Prefixes stay below 4096, so a key fits in 20 bits and is never negative, which frees -1
        // to mark empty slots.
        const int key = (prefix << 8) | next;
        // Probing ends because at most 3838 codes (258 to 4095) are stored between resets, so
        // empty slots remain.
        for (std::size_t slot = hash(key);; slot = (slot + 1) & (Size - 1)) {
            if (m_keys[slot] == key)
                return m_codes[slot];
            if (m_keys[slot] < 0)
                return -1;
        }
    }

    // Expects a pair that find has just reported missing, as duplicates are not looked for.
    void insert(int prefix, std::uint8_t next, int code) {
        const int key = (prefix << 8) | next;
        std::size_t slot = hash(key);
        while (m_keys[slot] >= 0)
            slot = (slot + 1) & (Size - 1);
        m_keys[slot] = key;
        m_codes[slot] = std::int16_t(code);
    }

private:
    static constexpr std::size_t Size = 16384; // four times the 4096 codes: short probe runs
    static std::size_t hash(int key) { return (std::uint32_t(key) * 2654435761U >> 18) & (Size - 1); }

    std::vector<int> m_keys;
    std::vector<std::int16_t> m_codes;
};

void appendLittleEndian16(QByteArray &out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Extends the current run while the table knows it, otherwise writes its code and stores the
// longer run as a new one. The indices must not be empty. For 5, 5, 5 the codes are 256, 5, 258,
// 257: writing the first 5 defines (5, 5) as 258, which then matches the rest.
void encodeLzw(QByteArray &out, const std::vector<std::uint8_t> &indices) {
    constexpr int MinCodeSize = 8;
    constexpr int ClearCode = 1 << MinCodeSize;
    constexpr int EndCode = ClearCode + 1;
    constexpr int MaxCode = 4096;

    out.append(char(MinCodeSize));
    CodeWriter writer(out);
    CodeTable table;

    int codeSize = MinCodeSize + 1;
    int nextCode = EndCode + 1;
    writer.write(ClearCode, codeSize);

    int prefix = indices.front();
    for (std::size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t next = indices[i];
        const int extended = table.find(prefix, next);
        if (extended >= 0) {
            prefix = extended;
            continue;
        }
        writer.write(prefix, codeSize);
        if (nextCode < MaxCode) {
            table.insert(prefix, next, nextCode++);
            // The decoder learns each code one step later than we do, so it widens only
            // once a code that no longer fits could actually appear in the stream.
            if (nextCode > (1 << codeSize) && codeSize < 12)
                ++codeSize;
        } else {
            // The 12-bit code space is used up, so the decoder is told to start over. The clear
            // code still goes out at the old width, before the size drops to 9 bits.
            writer.write(ClearCode, codeSize);
            table.clear();
            codeSize = MinCodeSize + 1;
            nextCode = EndCode + 1;
        }
        // The index that ended the match is not written yet, so it starts the next run.
        prefix = next;
    }
    writer.write(prefix, codeSize);
    writer.write(EndCode, codeSize);
    writer.finish();
}

} // namespace

QByteArray encodeGif(const QImage &image) {
    if (image.isNull() || image.width() > 0xffff || image.height() > 0xffff)
        return {};

    static const std::array<QRgb, 256> palette = makePalette();
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);

    std::vector<std::uint8_t> indices;
    indices.reserve(std::size_t(rgb.width()) * std::size_t(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = static_cast<const QRgb *>(static_cast<const void *>(rgb.constScanLine(y)));
        for (int x = 0; x < rgb.width(); ++x)
            indices.push_back(nearestIndex(line[x], palette));
    }

    QByteArray out;
    out.reserve(int(indices.size() / 2) + 1024);
    out.append("GIF89a", 6);
    appendLittleEndian16(out, rgb.width());
    appendLittleEndian16(out, rgb.height());
    out.append(char(0xf7)); // global colour table of 2^(7+1) entries, 8 bits per primary
    out.append('\0');       // background colour index
    out.append('\0');       // pixel ratio not given
    for (const QRgb colour : palette) {
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }

    out.append(char(0x2c));
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, 0);
    appendLittleEndian16(out, rgb.width());
    appendLittleEndian16(out, rgb.height());
    out.append('\0'); // no local colour table, not interlaced

    encodeLzw(out, indices);
    out.append(char(0x3b));
    return out;
}

} // namespace hunde::demo
