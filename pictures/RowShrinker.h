#pragma once

#include <QImage>
#include <QSize>

#include <vector>

namespace hunde::decoding {

// The weights of the source pixels that one target pixel covers, along one direction.
struct Span {
    int first = 0;
    int last = 0;
    float firstWeight = 1;
    float lastWeight = 1;
};

// Averages the area each new pixel covers, taking the source's rows one at a time from the top, so that only one
// source row and two rows of sums exist at once whatever the source's size: a decoder can hand over each row as it
// comes and the whole picture never exists.
class RowShrinker final {
public:
    RowShrinker(QSize source, QSize target, bool alpha) noexcept;

    bool isNull() const noexcept { return m_result.isNull(); }

    // The next source row, `source.width()` premultiplied pixels.
    void addRow(const QRgb *row) noexcept;
    // The next `count` source rows, `bytesPerLine` apart from `first`: a row inside one target row costs one pass over
    // its pixels and nothing more, so a picture millions of rows high and a few pixels wide costs what its pixels do.
    void addRows(const uchar *first, qsizetype bytesPerLine, int count) noexcept;
    // The next `count` source rows, all transparent black: they add nothing, so they cost what the target rows they
    // complete cost, not their number.
    void addBlankRows(qint64 count) noexcept;

    // Null unless every source row was added.
    QImage take() noexcept;

private:
    void accumulate(std::vector<float> &into, float weight) noexcept;
    void writeRow(int ty) noexcept;

    bool m_alpha;
    QImage m_result;
    std::vector<Span> m_across, m_down;
    std::vector<float> m_reduced, m_sum, m_next;
    float m_area = 1;
    int m_row = 0;    // source rows added
    int m_target = 0; // the first target row not yet written
};

} // namespace hunde::decoding
