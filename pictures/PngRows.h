#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>

#include <optional>

namespace hunde::decoding {

// The picture in `file` shrunk to `target`, never holding more of it than a row; nullopt for an interlaced file,
// which needs the whole picture, and a null image when the file does not decode.
std::optional<QImage> shrunkPng(QIODevice &file, QSize target) noexcept;

// The picture in `file` at its own size, in 32-bit colour (ARGB32 where it has alpha or a transparent colour): the
// same pixels at every drawn size as shrunkPng gives smaller. nullopt for an interlaced file, a null image when the
// file does not decode.
std::optional<QImage> wholePng(QIODevice &file) noexcept;

// libpng takes a chunk's declared length at its word and allocates that much before reading it: a few bytes of file can
// claim most of a gigabyte and seconds of clearing memory, for every reader that looks at it. A chunk that runs past
// the end of the file cannot be read anyway, so such a file is refused before any reader sees it; one that ends at a
// chunk boundary without its end marker is left to the readers.
bool pngChunksFit(QIODevice &file) noexcept;

} // namespace hunde::decoding
