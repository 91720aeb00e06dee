// Decoding at the size that is drawn, and the shrinking that gets a picture there.

#include "pictures/PictureTestSupport.h"

#include <QPainter>

#include <optional>

using namespace picturetest;

class TestDrawnSize final : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start-up, before anything is decoded.
    void initTestCase() { hunde::allowPictureDecodeMemory(); }
    void fittedSize_data();
    void fittedSize();
    void decodeAtDrawnSize_data();
    void decodeAtDrawnSize();
    void shrinkKeepsThePixels_data();
    void shrinkKeepsThePixels();
    void sameAtEverySize_data();
    void sameAtEverySize();
    void turnedPhotoIsShownAsSeen_data();
    void turnedPhotoIsShownAsSeen();
};

namespace {

// Four quarters of four greys, wider than tall: each of the eight ways of turning and mirroring gives another picture.
QImage quarters() {
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.fillRect(0, 0, 32, 16, QColor(255, 255, 255));
    painter.fillRect(32, 0, 32, 16, QColor(170, 170, 170));
    painter.fillRect(0, 16, 32, 16, QColor(85, 85, 85));
    return image;
}

// The grey at the middle of each quarter, clockwise from the top left.
QList<int> quarterGreys(const QImage &image) {
    QList<int> greys;
    const int w = image.width(), h = image.height();
    for (const QPoint at :
         {QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(3 * w / 4, 3 * h / 4), QPoint(w / 4, 3 * h / 4)})
        greys << (qGray(image.pixel(at)) + 42) / 85 * 85; // to the nearest of the four greys
    return greys;
}

} // namespace

void TestDrawnSize::fittedSize_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<QSize>("fitted");

    QTest::newRow("wide view: height decides") << QSize(400, 300) << QSize(800, 500) << QSize(666, 500);
    QTest::newRow("tall view: width decides") << QSize(400, 300) << QSize(800, 700) << QSize(800, 600);
    QTest::newRow("scaled down") << QSize(1600, 1200) << QSize(800, 500) << QSize(666, 500);
    QTest::newRow("exact fit") << QSize(400, 300) << QSize(800, 600) << QSize(800, 600);
    QTest::newRow("portrait") << QSize(300, 400) << QSize(800, 500) << QSize(375, 500);
    QTest::newRow("height rounds down") << QSize(3, 2) << QSize(10, 10) << QSize(10, 6);
    QTest::newRow("width rounds down") << QSize(1, 3) << QSize(10, 10) << QSize(3, 10);
    QTest::newRow("beyond 32-bit products") << QSize(65535, 65535) << QSize(100000, 90000) << QSize(90000, 90000);
    QTest::newRow("picture without width") << QSize(0, 300) << QSize(800, 500) << QSize(0, 0);
    QTest::newRow("picture without height") << QSize(400, 0) << QSize(800, 500) << QSize(0, 0);
    QTest::newRow("no picture") << QSize() << QSize(800, 500) << QSize(0, 0);
    QTest::newRow("view without width") << QSize(400, 300) << QSize(0, 500) << QSize(0, 0);
    QTest::newRow("view without height") << QSize(400, 300) << QSize(800, 0) << QSize(0, 0);
}

void TestDrawnSize::fittedSize() {
    QFETCH(QSize, picture);
    QFETCH(QSize, view);
    QFETCH(QSize, fitted);

    QCOMPARE(hunde::fittedPictureSize(picture, view), fitted);
}

void TestDrawnSize::decodeAtDrawnSize_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("source"); // what was written, for comparing the pixels
    QTest::addColumn<QSize>("view");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("drawn"); // in device pixels
    QTest::addColumn<double>("meanDifference");

    const QSize view(979, 575);
    // A camera photo: more than Qt decodes at full size within its default limit, and drawn a few hundred wide.
    const QImage camera = gradient(QSize(6000, 4000));
    const QByteArray cameraJpeg = written(camera, "jpeg", 90);
    QTest::newRow("camera JPEG 6000 x 4000") << cameraJpeg << camera << view << 1.0 << QSize(862, 575) << 2.0;
    QTest::newRow("camera JPEG on a screen scaling by 2")
        << cameraJpeg << camera << view << 2.0 << QSize(1724, 1150) << 2.0;
    QTest::newRow("camera JPEG with header")
        << withHeader("jpg", cameraJpeg) << camera << view << 1.0 << QSize(862, 575) << 2.0;
    // A phone photo with odd sides: libjpeg decodes half of it, a pixel more than half on each side, and the rest of
    // the way is scaled; one less than twice the drawn size: decoded whole and scaled.
    const QImage phone = gradient(QSize(1633, 1225));
    QTest::newRow("JPEG 1633 x 1225, decoded at half size")
        << written(phone, "jpeg", 90) << phone << view << 1.0 << QSize(766, 575) << 2.0;
    const QImage almostTwice = gradient(QSize(1531, 1149));
    QTest::newRow("JPEG 1531 x 1149, decoded whole")
        << written(almostTwice, "jpeg", 90) << almostTwice << view << 1.0 << QSize(766, 575) << 2.0;
    // A fax: one bit a pixel, never made 32-bit as a whole.
    const QImage fax = gradient(QSize(4680, 6400), QImage::Format_Mono);
    QTest::newRow("one-bit TIFF 4680 x 6400") << written(fax, "tiff") << fax << view << 1.0 << QSize(420, 575) << 0.5;
    const QImage palette = gradient(QSize(3000, 2000), QImage::Format_Indexed8);
    QTest::newRow("palette PNG 3000 x 2000")
        << written(palette, "png") << palette << view << 1.0 << QSize(862, 575) << 0.5;
    const QImage small = gradient(QSize(40, 30));
    QTest::newRow("small PNG, scaled up") << written(small, "png") << small << view << 1.0 << QSize(766, 575) << 0.5;
    QTest::newRow("BMP at its own size") << written(small, "bmp") << small << QSize(40, 30) << 1.0 << QSize(40, 30)
                                         << 0.0;
    // Just within the limit of pixels a file may declare: shown.
    const QImage atLimit = gradient(QSize(11585, 11585), QImage::Format_Mono);
    QTest::newRow("one-bit TIFF 11585 x 11585")
        << written(atLimit, "tiff") << QImage() << view << 1.0 << QSize(575, 575) << 0.0;
}

// The picture comes out at the size it is drawn, with the pixels of the whole picture scaled down.
void TestDrawnSize::decodeAtDrawnSize() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, source);
    QFETCH(QSize, view);
    QFETCH(double, ratio);
    QFETCH(QSize, drawn);
    QFETCH(double, meanDifference);

    const hunde::DecodedPicture decoded = hunde::decodePicture(bytes, view, ratio);
    QCOMPARE(decoded.failure, QString());
    QCOMPARE(decoded.image.size(), drawn);
    QCOMPARE((QSizeF(hunde::fittedPictureSize(decoded.size, view)) * ratio).toSize(), drawn);
    if (source.isNull())
        return;
    QCOMPARE(decoded.size, source.size());
    const QImage expected =
        source.convertToFormat(QImage::Format_RGB32).scaled(drawn, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto [most, mean] = difference(decoded.image, expected);
    QVERIFY2(mean <= meanDifference, qPrintable(QStringLiteral("mean difference %1, largest %2").arg(mean).arg(most)));
}

void TestDrawnSize::shrinkKeepsThePixels_data() {
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("target");

    const QImage picture = gradient(QSize(1600, 1200));
    QTest::newRow("RGB32 by an odd ratio") << picture << QSize(766, 575);
    QTest::newRow("RGB32 to its own size") << picture << picture.size();
    QTest::newRow("RGB32 to a narrow strip") << picture << QSize(16, 1200);
    QTest::newRow("one-bit") << picture.convertToFormat(QImage::Format_Mono, Qt::ThresholdDither) << QSize(333, 250);
    QTest::newRow("eight-bit grey") << picture.convertToFormat(QImage::Format_Grayscale8) << QSize(700, 500);
    QTest::newRow("RGB888 by a ratio just above one")
        << picture.convertToFormat(QImage::Format_RGB888) << QSize(1599, 1199);
    QImage translucent = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); x += 3)
            translucent.setPixel(x, y, qRgba(255, 255, 255, y % 256));
    QTest::newRow("ARGB32 with alpha") << translucent << QSize(400, 300);
}

// Whatever the source's format, the result is the whole picture's pixels averaged down, as Qt's smooth scaling of
// the same picture in 32-bit colour gives them.
void TestDrawnSize::shrinkKeepsThePixels() {
    QFETCH(QImage, source);
    QFETCH(QSize, target);

    const QImage shrunk = hunde::shrinkPicture(source, target);
    QCOMPARE(shrunk.size(), target);
    QCOMPARE(shrunk.hasAlphaChannel(), source.hasAlphaChannel());
    const QImage deep =
        source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    QCOMPARE(hunde::shrinkPicture(deep, target), shrunk);
    const QImage expected = deep.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto [most, mean] = difference(shrunk, expected);
    QVERIFY2(most <= 3 && mean <= 0.6,
             qPrintable(QStringLiteral("largest difference %1, mean %2").arg(most).arg(mean)));

    QVERIFY(hunde::shrinkPicture(source, source.size() + QSize(1, 0)).isNull());
    QVERIFY(hunde::shrinkPicture(source, QSize(0, 1)).isNull());
}

void TestDrawnSize::sameAtEverySize_data() {
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("largest"); // difference of a channel from the picture scaled as every picture is

    QTest::newRow("own size") << QSize(40, 30) << 0;
    QTest::newRow("larger") << QSize(80, 60) << 2;
    QTest::newRow("smaller") << QSize(20, 15) << 1;
}

// A 16-bit RGB PNG with a transparent colour: the picture drawn at its own size, larger and smaller is the same
// picture, scaled as it is for the drawing.
void TestDrawnSize::sameAtEverySize() {
    QFETCH(QSize, view);
    QFETCH(int, largest);

    const QSize size(40, 30);
    constexpr quint16 Transparent = 0x1234;
    const auto sample = [](int x, int y) { return (x + y) % 5 == 0 ? Transparent : quint16(x * 1500 + y * 700); };
    const QByteArray file = deepPngWithTransparency(size, Transparent, sample);
    QImage expected(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const auto [r, g, b] = deepColour(sample(x, y));
            const auto eight = [](int channel) { return (channel * 255 + 32767) / 65535; };
            expected.setPixel(x, y,
                              sample(x, y) == Transparent ? qRgba(0, 0, 0, 0) : qRgb(eight(r), eight(g), eight(b)));
        }
    }
    const QImage drawn = view == size ? expected
                         : view.width() < size.width()
                             ? hunde::shrinkPicture(expected, view)
                             : expected.scaled(view, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const hunde::DecodedPicture decoded = hunde::decodePicture(file, view, 1);
    QCOMPARE(decoded.size, size);
    QCOMPARE(decoded.image.size(), view);
    const QImage shown = decoded.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage wanted = drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            for (const int shift : {0, 8, 16, 24})
                most = std::max(most, std::abs(int((shown.pixel(x, y) >> shift) & 0xff) -
                                               int((wanted.pixel(x, y) >> shift) & 0xff)));
    QVERIFY2(most <= largest, qPrintable(QStringLiteral("largest difference %1").arg(most)));
}

void TestDrawnSize::turnedPhotoIsShownAsSeen_data() {
    QTest::addColumn<int>("orientation");  // as a camera writes it into the EXIF field
    QTest::addColumn<QList<int>>("greys"); // clockwise from the top left, as the picture is seen

    QTest::newRow("1: as stored") << 1 << QList<int>{255, 170, 0, 85};
    QTest::newRow("2: mirrored") << 2 << QList<int>{170, 255, 85, 0};
    QTest::newRow("3: upside down") << 3 << QList<int>{0, 85, 255, 170};
    QTest::newRow("4: flipped") << 4 << QList<int>{85, 0, 170, 255};
    QTest::newRow("5: transposed") << 5 << QList<int>{255, 85, 0, 170};
    QTest::newRow("6: a quarter clockwise") << 6 << QList<int>{85, 255, 170, 0};
    QTest::newRow("7: transversed") << 7 << QList<int>{0, 170, 255, 85};
    QTest::newRow("8: a quarter anticlockwise") << 8 << QList<int>{170, 0, 85, 255};
}

// A photo taken upright is stored as it lay on the sensor, with a field that says how to turn it: it is shown turned,
// at its own size, drawn smaller (where the decoder scales it) and drawn larger.
void TestDrawnSize::turnedPhotoIsShownAsSeen() {
    QFETCH(int, orientation);
    QFETCH(QList<int>, greys);

    // An EXIF segment holding the orientation alone, right after the start of the file.
    const QByteArray tiff = QByteArray("II*\0", 4) + le32(8) + le16(1) + le16(0x0112) + le16(3) + le32(1) +
                            le16(quint16(orientation)) + le16(0) + le32(0);
    const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
    const QByteArray segment = QByteArray("\xff\xe1", 2) + be16(quint16(exif.size() + 2)) + exif;
    const QByteArray bytes = written(quarters(), "jpeg", 95).insert(2, segment);

    const bool quarterTurn = orientation >= 5;
    const QSize seen = quarterTurn ? QSize(32, 64) : QSize(64, 32);
    const struct {
        std::optional<QSize> view;
        QSize drawn;
    } sizes[] = {{std::nullopt, seen}, {QSize(16, 16), seen / 4}, {QSize(256, 256), seen * 4}};
    for (const auto &[view, drawn] : sizes) {
        for (const QByteArray &value : {bytes, withHeader("jpg", bytes)}) {
            const hunde::DecodedPicture decoded =
                view ? hunde::decodePicture(value, *view, 1) : hunde::decodePicture(value);
            QCOMPARE(decoded.failure, QString());
            QCOMPARE(decoded.size, seen);
            QCOMPARE(decoded.image.size(), drawn);
            QCOMPARE(quarterGreys(decoded.image), greys);
        }
    }
}

// No application object: decoding needs none beyond what Qt's image readers do.
QTEST_APPLESS_MAIN(TestDrawnSize)
#include "tst_drawn_size.moc"
