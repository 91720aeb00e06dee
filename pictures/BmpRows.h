#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <optional>

namespace hunde::decoding {

// An uncompressed BMP of 24 or 32 bits a pixel under the common 40-byte header, which Qt reads as plain RGB: its
// rows are shrunk straight out of the file. nullopt for every other kind and for a file holding fewer rows than it
// declares, left to Qt's reader.
std::optional<QImage> shrunkBmp(QIODevice &file, QSize declared, QSize target) noexcept;

} // namespace hunde::decoding
