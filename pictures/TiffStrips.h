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

} // namespace hunde::decoding
