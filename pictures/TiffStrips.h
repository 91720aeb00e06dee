#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <optional>

namespace hunde::decoding {

// An RGB TIFF of eight bits a sample in strips, the kind cameras and scanners write: its rows are shrunk as libtiff
// decodes them, whatever the compression. nullopt for every other kind, and for a file that fails on the way, both
// left to Qt's reader, which then decides what is shown and says what is wrong.
std::optional<QImage> shrunkTiff(QIODevice &file, QSize declared, QSize target) noexcept;

// The sides the first directory of a TIFF (or BigTIFF) declares, read without libtiff: libtiff lays out a picture's
// strips as it opens the file, before anyone can ask its size, and a few bytes that declare billions of pixels cost
// time and memory there. nullopt where the file names no such sides or cannot be read; libtiff then refuses it at
// once. The device is left where it was.
struct TiffSides {
    quint64 width = 0;
    quint64 height = 0;
};
std::optional<TiffSides> tiffDeclaredSides(QIODevice &file) noexcept;

} // namespace hunde::decoding
