// What a few hostile bytes cost against a genuine picture of the size they declare: each crafted picture is decoded
// for a view as the picture view decodes it, from its bytes and through a device, beside a genuine file of the same
// declared size and kind decoded the same way. A stored value should never cost more than the genuine picture.
// Reports wall time and the growth of the peak resident memory.

#include "BenchSupport.h"
#include "pictures/PictureTestSupport.h"

#include <QBuffer>

#include <functional>
#include <string>

namespace {

using namespace picturetest;
using bench::Memory;
using bench::timed;

constexpr double MB = 1024.0 * 1024.0;
const QSize View(979, 575);

struct Case {
    std::string label;
    std::function<QByteArray()> make;
};

// A genuine 32-bit version 5 BMP of that size: the crafted header with every row it declares.
QByteArray genuineV5Bmp(qint32 width, qint32 height) {
    QByteArray bytes = v5Bmp(width, height).left(14 + 124);
    const qint64 pixels = qint64(width) * height * 4;
    bytes += QByteArray(pixels, '\x40');
    qToLittleEndian(quint32(bytes.size()), bytes.data() + 2);
    return bytes;
}

void decodeCase(benchmark::State &state, const Case &kind, bool throughDevice) {
    const QByteArray bytes = kind.make();
    for (auto _ : state) {
        const bool ownPeak = Memory::resetPeak();
        const qint64 before = Memory::resident();
        hunde::DecodedPicture decoded;
        const bench::Sample sample = timed([&] {
            if (throughDevice) {
                QBuffer device;
                device.setData(bytes);
                device.open(QIODevice::ReadOnly);
                decoded = hunde::decodePicture(device, View, 1);
            } else {
                decoded = hunde::decodePicture(QByteArrayView(bytes), View, 1);
            }
        });
        state.SetIterationTime(sample.wallUs / 1e6);
        if (ownPeak)
            state.counters["peak_growth_MB"] = double(Memory::peak() - before) / MB;
        state.counters["file_MB"] = double(bytes.size()) / MB;
        state.counters["shown"] = decoded.image.isNull() ? 0 : 1;
    }
}

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    // As the program's start-up does.
    hunde::allowPictureDecodeMemory();
    const QImage photo = gradient(QSize(1200, 800));
    const QByteArray jpeg = written(photo, "jpeg", 90);
    const Case cases[] = {
        {"bmp-v5-1x126M/crafted", [] { return v5Bmp(1, 126000000); }},
        {"bmp-v5-1x126M/genuine", [] { return genuineV5Bmp(1, 126000000); }},
        {"bmp-v5-2x42M/crafted", [] { return v5Bmp(2, 42000000); }},
        {"bmp-v5-2x42M/genuine", [] { return genuineV5Bmp(2, 42000000); }},
        {"bmp-v5-6x22M/crafted", [] { return v5Bmp(6, 22000000); }},
        {"bmp-v5-6x22M/genuine", [] { return genuineV5Bmp(6, 22000000); }},
        {"jpeg-4M-fill-bytes/crafted", [jpeg] { return jpegWithFill(jpeg, 4 << 20); }},
        {"jpeg-4M-fill-bytes/genuine", [jpeg] { return QByteArray(jpeg); }},
        {"tiff-2147483647x1073741825/crafted", [] { return rgbTiff(2147483647, 1073741825); }},
        {"png-16bit-9000x9000/genuine",
         [] { return written(gradient(QSize(9000, 9000)).convertToFormat(QImage::Format_RGBA64), "png"); }},
    };
    for (const Case &kind : cases) {
        for (const bool device : {false, true})
            benchmark::RegisterBenchmark(("HostilePicture/" + kind.label + (device ? "/device" : "/bytes")).c_str(),
                                         decodeCase, kind, device)
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    }
    return bench::runRegisteredBenchmarks();
}
