#pragma once

#include "Picture.h"

#include <QByteArrayView>

namespace hunde::decoding {

// Also decides, for a header-named file that fails to decode, whether it was of another kind altogether.
bool hasSignature(PictureFormat format, QByteArrayView bytes) noexcept;

} // namespace hunde::decoding
