#pragma once

#include <QByteArray>
#include <QImage>

namespace hunde::demo {

// Qt ships a GIF reader but no writer, and the catalogue must contain GIF pictures.
// Colours are mapped to a fixed palette (6x6x6 colour cube plus greys), so colours whose
// channels are multiples of 51 survive unchanged. Returns an empty array for a null image
// or one larger than GIF allows (65535 pixels per side).
QByteArray encodeGif(const QImage &image);

} // namespace hunde::demo
