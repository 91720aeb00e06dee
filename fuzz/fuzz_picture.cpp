// Decodes the input as a stored picture value, as the picture view does: from its bytes, and through a device that
// reads it piece by piece, at its own size and at a few drawn sizes (shrunk as its rows come, scaled by the JPEG
// decoder, enlarged). Whatever the bytes, decoding must end without a sanitizer report, in bounded time and memory.

#include "pictures/Picture.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

// As the program's start-up does, before anything is decoded.
extern "C" int LLVMFuzzerInitialize(int * /*argc*/, char *** /*argv*/) {
    hunde::allowPictureDecodeMemory();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto check = [](const hunde::DecodedPicture &decoded) {
        // A picture is either shown or has nothing to show; never both a picture and a failure.
        if (!decoded.image.isNull() && (!decoded.failure.isEmpty() || decoded.readFailed))
            __builtin_trap();
    };
    check(hunde::decodePicture(QByteArrayView(bytes)));
    for (const QSize view : {QSize(37, 23), QSize(300, 200)})
        check(hunde::decodePicture(QByteArrayView(bytes), view, 1));
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    check(hunde::decodePicture(device, QSize(97, 57), 1.5));
    check(hunde::decodePicture(device, QSize(), 1));
    return 0;
}
