#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <optional>

namespace hunde::decoding {

// An uncompressed BMP of 24 or 32 bits a pixel under the common 40-byte header, which Qt reads as plain RGB, or of 32
// bits with the usual masks under the version 4 or 5 header: its rows are shrunk straight out of the file, read in
// blocks. A file holding fewer rows than it declares costs what it holds: the missing rows are blank. nullopt for
// every other kind, left to Qt's reader.
std::optional<QImage> shrunkBmp(QIODevice &file, QSize declared, QSize target) noexcept;

} // namespace hunde::decoding
