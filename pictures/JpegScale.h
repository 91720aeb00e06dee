#pragma once

#include <QIODevice>
#include <QSize>

namespace hunde::decoding {

// What libjpeg itself allocates for the whole picture: a progressive file keeps every DCT coefficient (two bytes a
// sample, per component at its own sampling) until the last scan, whatever size is put out. Zero for a baseline
// file or one whose frame header is not found, which then decodes with a few rows of buffers.
qint64 jpegCoefficientBytes(QIODevice &file) noexcept;

// The largest of 1, 2, 4 and 8 that the whole ratio of picture to `target` allows. libjpeg decodes at any eighth of the
// size, but only these four reach its fast inverse transforms: a 2-megapixel photo decodes faster whole than at
// three eighths.
int jpegDenominator(QSize picture, QSize target) noexcept;

// What libjpeg puts out at that denominator: the picture's size divided, rounding up.
QSize jpegOutputSize(QSize picture, QSize target) noexcept;

// The size to ask Qt's reader for so that it has libjpeg decode at exactly that denominator: Qt takes the eighths
// from the ratio of picture to asked size, rounding up, so the picture's size divided and rounded down. Qt scales the
// one pixel that rounding may leave; the rest of the way to `target` is shrunk afterwards.
QSize jpegDecoderRequest(QSize picture, QSize target) noexcept;

} // namespace hunde::decoding
