// A stored picture read through a device that fails part-way, as a blob on a damaged page does: every way of reading
// gets a clean end of data, nothing half-decoded is shown, and the caller learns that the device failed.

#include "pictures/PictureTestSupport.h"
#include "support/FailingDevice.h"

using namespace picturetest;
using testsupport::FailingDevice;

Q_DECLARE_METATYPE(FailingDevice::Failure)

class TestFailingReads final : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start-up, before anything is decoded.
    void initTestCase() { hunde::allowPictureDecodeMemory(); }
    void failedReadShowsNothing_data();
    void failedReadShowsNothing();
};

namespace {

// A GIF whose picture lies past a long comment, so that Qt's reader, not the recognition of the first bytes, meets a
// failure there.
QByteArray commentedGif() {
    const QByteArray gif = gifFile();
    constexpr qsizetype afterPalette = 6 + 7 + 6;
    return gif.left(afterPalette) + QByteArray("\x21\xfe", 2) + QByteArray(1, char(200)) + QByteArray(200, 'c') +
           QByteArray(1, '\0') + gif.mid(afterPalette);
}

} // namespace

void TestFailingReads::failedReadShowsNothing_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QSize>("view"); // invalid: at the picture's own size
    QTest::addColumn<FailingDevice::Failure>("failure");
    QTest::addColumn<bool>("seekFails");

    const QImage picture = gradient(QSize(300, 200));
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const QList<std::pair<const char *, QByteArray>> values = {
        {"PNG", written(picture, "png")},
        {"PNG with alpha", written(colourful(QSize(120, 80)), "png")},
        {"interlaced PNG", interlacedPng(grey)},
        {"BMP", written(picture, "bmp")},
        {"TIFF", written(picture, "tiff")},
        {"TIFF with alpha", written(colourful(QSize(120, 80)), "tiff")},
        {"JPEG", written(gradient(QSize(800, 600)), "jpeg")},
        {"GIF", commentedGif()},
        {"PNG with a header", withHeader("png", written(picture, "png"))},
        {"JPEG with a header", withHeader("jpg", written(gradient(QSize(800, 600)), "jpeg"))},
    };
    // Smaller than every picture: the ways that shrink as the rows come and JPEG scaled by its decoder; then the
    // picture's own size and a larger one, left to Qt's readers.
    const QList<std::pair<const char *, QSize>> views = {
        {"drawn", QSize(37, 23)}, {"own size", QSize()}, {"larger", QSize(1000, 1000)}};
    for (const auto &[name, value] : values) {
        for (const auto &[viewName, view] : views) {
            QTest::addRow("%s %s, read error", name, viewName)
                << value << view << FailingDevice::Failure::Error << false;
            QTest::addRow("%s %s, ends early", name, viewName)
                << value << view << FailingDevice::Failure::EndsEarly << false;
            QTest::addRow("%s %s, seek fails", name, viewName)
                << value << view << FailingDevice::Failure::Error << true;
        }
    }
}

void TestFailingReads::failedReadShowsNothing() {
    QFETCH(QByteArray, value);
    QFETCH(QSize, view);
    QFETCH(FailingDevice::Failure, failure);
    QFETCH(bool, seekFails);

    const auto decode = [&view](QIODevice &device) {
        return view.isValid() ? hunde::decodePicture(device, view, 1) : hunde::decodePicture(device, QSize(), 1);
    };
    const hunde::DecodedPicture intact =
        view.isValid() ? hunde::decodePicture(value, view, 1) : hunde::decodePicture(value);
    QVERIFY(!intact.image.isNull());
    QVERIFY(!intact.readFailed);

    // About 60 offsets spread over the value, the first bytes and the last included.
    const qsizetype step = std::max<qsizetype>(1, value.size() / 60);
    for (qsizetype offset = 0; offset < value.size(); offset += offset < 16 ? 1 : step) {
        FailingDevice device(value, offset, failure, seekFails);
        const hunde::DecodedPicture decoded = decode(device);
        const QByteArray where = "failing at " + QByteArray::number(offset) + " of " + QByteArray::number(value.size());
        if (device.failed()) {
            QVERIFY2(decoded.readFailed, where.constData());
            QVERIFY2(decoded.image.isNull(), where.constData());
            QVERIFY2(decoded.failure.isEmpty(), where.constData());
        } else {
            // A failure beyond what the reader needed is none.
            QVERIFY2(!decoded.readFailed, where.constData());
            QVERIFY2(decoded.image == intact.image, where.constData());
        }
        // Every way of reading reads the first half of the value.
        if (offset < value.size() / 2)
            QVERIFY2(device.failed(), where.constData());
    }
}

// No application object: decoding needs none beyond what Qt's image readers do.
QTEST_APPLESS_MAIN(TestFailingReads)
#include "tst_failing_reads.moc"
