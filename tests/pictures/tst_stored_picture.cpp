// The stored-picture format: a header naming the file's kind, or the file recognised by its first bytes, and what
// decoding each gives.

#include "pictures/PictureTestSupport.h"

using namespace picturetest;

// Runs tables of byte sequences through picture recognition and decoding, and checks the format,
// the offset at which the file starts, the pixels and the failure text. Qt Test pairs a test slot
// with the _data slot of the same name and runs it once per row, so names and types in addColumn
// and QFETCH must agree. A stored header is a four-byte little-endian length, an extension of that
// many bytes, and then the file itself. The last test decodes one file both bare and behind a
// header and compares the two results.
class TestStoredPicture final : public QObject {
    Q_OBJECT
private slots:
    // As the program does at start-up, before anything is decoded.
    void initTestCase() { hunde::allowPictureDecodeMemory(); }
    void recognise_data();
    void recognise();
    void decode_data();
    void decode();
    void headerDecodesLikeBareFile_data();
    void headerDecodesLikeBareFile();
};

void TestStoredPicture::recognise_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<PictureFormat>("format");
    QTest::addColumn<int>("offset");
    QTest::addColumn<bool>("fromHeader");

    const QByteArray tail("rest of file");
    const auto bare = [](const char *name, const QByteArray &bytes, PictureFormat format) {
        QTest::newRow(name) << bytes << format << 0 << false;
    };
    const auto unknown = [](const char *name, const QByteArray &bytes) {
        QTest::newRow(name) << bytes << PictureFormat::Unknown << 0 << false;
    };

    // Without header, by the first bytes.
    bare("PNG", PngSignature + tail, PictureFormat::Png);
    bare("XPM", "/* XPM */" + tail, PictureFormat::Xpm);
    bare("BMP, two bytes alone", "BM", PictureFormat::Bmp);
    bare("JPEG", "\xff\xd8" + tail, PictureFormat::Jpeg);
    // The size is given because the literal holds zero bytes, at which a plain conversion from a C
    // string would stop. Bytes 4 to 7 are the offset of the first directory, here 8 in
    // little-endian order.
    bare("TIFF little-endian", QByteArray("II\x2a\0\x08\0\0\0", 8), PictureFormat::Tiff);
    bare("TIFF big-endian", QByteArray("MM\0\x2a\0\0\0\x08", 8), PictureFormat::Tiff);
    // The offset reads 0x01000000, far beyond these eight bytes, yet the file counts as TIFF.
    // Recognition wants a non-zero offset and must look at all four of its bytes, but does not ask
    // whether the offset lies inside the data.
    bare("TIFF offset in its high byte only", QByteArray("II\x2a\0\0\0\0\x01", 8), PictureFormat::Tiff);
    bare("GIF87a", "GIF87a" + tail, PictureFormat::Gif);
    bare("GIF89a", "GIF89a" + tail, PictureFormat::Gif);
    bare("PNM P1", "P1", PictureFormat::Pnm);
    bare("PNM P6", "P6\n1 1\n255\n", PictureFormat::Pnm);
    unknown("nothing", QByteArray());
    unknown("PNG signature cut short", PngSignature.left(7));
    unknown("XPM comment spelled otherwise", "/* XPM*/" + tail);
    unknown("TIFF first directory at 0, little-endian", QByteArray("II\x2a\0\0\0\0\0", 8));
    unknown("TIFF first directory at 0, big-endian", QByteArray("MM\0\x2a\0\0\0\0", 8));
    unknown("TIFF 42 in the other byte order", QByteArray("II\0\x2a\0\0\0\x08", 8));
    // Seven bytes hold only three of the offset's four, so the offset cannot be read even though
    // those present are not all zero.
    unknown("TIFF without room for the offset", QByteArray("II\x2a\0\x08\0\0", 7));
    unknown("GIF88a", "GIF88a" + tail);
    unknown("PNM P7", "P7");
    unknown("PNM P0", "P0");
    unknown("P alone", "P");
    // Icon, cursor and icns files are recognised through a header alone; the same formats appear
    // among the named rows below.
    unknown("icon without header", IcoStart + tail);
    unknown("cursor without header", CurStart + tail);
    unknown("icns without header", "icns" + tail);

    // With header: the extension decides, whatever the file looks like.
    const QByteArray png = PngSignature + tail;
    // The expected offset is the four length bytes plus the extension as stored: 7 for "png", 8
    // for ".PNG", whose dot is ignored in matching but still counted.
    const auto named = [&](const char *extension, PictureFormat format) {
        const QByteArray ext(extension);
        QTest::addRow("header '%s'", extension) << withHeader(ext, png) << format << int(4 + ext.size()) << true;
    };
    named("png", PictureFormat::Png);
    named(".PNG", PictureFormat::Png);
    named("xpm", PictureFormat::Xpm);
    named("bmp", PictureFormat::Bmp);
    named("jpeg", PictureFormat::Jpeg);
    named("Jpeg", PictureFormat::Jpeg);
    named("jpg", PictureFormat::Jpeg);
    named("jpe", PictureFormat::Jpeg);
    named("JFIF", PictureFormat::Jpeg);
    named("tif", PictureFormat::Tiff);
    named("tiff", PictureFormat::Tiff);
    named("gif", PictureFormat::Gif);
    named("pbm", PictureFormat::Pnm);
    named("pgm", PictureFormat::Pnm);
    named("ppm", PictureFormat::Pnm);
    named("ico", PictureFormat::Ico);
    named("cur", PictureFormat::Cur);
    named("icns", PictureFormat::Icns);
    // A header may end the data: the offset 7 then equals the total size, and the format is still
    // reported.
    QTest::newRow("header with nothing after it") << withHeader("png", {}) << PictureFormat::Png << 7 << true;

    // A header that does not count sends recognition back to the first byte, where the length is.
    const auto notHeader = [&](const char *extension) {
        QTest::addRow("header '%s'", extension) << withHeader(extension, png) << PictureFormat::Unknown << 0 << false;
    };
    notHeader("webp");
    // Only one leading dot is dropped, so ".png" would remain here and matches nothing.
    notHeader("..png");
    notHeader(".");
    notHeader("png.");
    notHeader(" png");
    // The whole extension has to match: neither the beginning of a known one nor a known one with
    // a letter added will do.
    notHeader("jp");
    notHeader("tiffs");
    // The explicit size makes the zero byte part of the extension and of its length, 4. Comparing
    // as C strings would stop at that byte and wrongly take this for "png".
    QTest::newRow("header 'png\\0'") << withHeader(QByteArray("png\0", 4), png) << PictureFormat::Unknown << 0 << false;
    QTest::newRow("header '\\0png'") << withHeader(QByteArray("\0png", 4), png) << PictureFormat::Unknown << 0 << false;
    QTest::newRow("header 'p\\0ng'") << withHeader(QByteArray("p\0ng", 4), png) << PictureFormat::Unknown << 0 << false;

    // Writes the length field directly, so that it can disagree with the bytes that follow. The
    // unsigned parameter lets a row give a negative 32-bit length by its bit pattern, 0xffffffff
    // being -1.
    const auto badLength = [&](const char *name, quint32 length, const QByteArray &rest) {
        QTest::newRow(name) << le32(length) + rest << PictureFormat::Unknown << 0 << false;
    };
    badLength("length 0", 0, "png" + png);
    badLength("length -1", 0xffffffffU, "png" + png);
    badLength("length -2^31", 0x80000000U, "png" + png);
    // The largest positive 32-bit length: adding the four length bytes to it in signed 32-bit
    // arithmetic would overflow, so a bounds check done that way could not be relied on.
    badLength("length 2^31 - 1", 0x7fffffffU, "png" + png);
    badLength("length one more than follows", 4, "png");
    badLength("length of a 3-letter extension, 2 letters follow", 3, "pn");
    QTest::newRow("length alone") << le32(3) << PictureFormat::Unknown << 0 << false;
    // Read as a length, "BM" and two zero bytes give 0x4D42, or 19778, while only 12 bytes follow.
    // The header is therefore rejected and the same first bytes are then matched as a BMP
    // signature.
    QTest::newRow("length too large, file recognised from byte 0")
        << QByteArray("BM\0\0", 4) + tail << PictureFormat::Bmp << 0 << false;
}

void TestStoredPicture::recognise() {
    QFETCH(QByteArray, bytes);
    QFETCH(PictureFormat, format);
    QFETCH(int, offset);
    QFETCH(bool, fromHeader);

    const hunde::PictureLayout layout = hunde::recognisePicture(bytes);
    QCOMPARE(layout.format, format);
    QCOMPARE(layout.offset, qsizetype(offset));
    QCOMPARE(layout.fromHeader, fromHeader);
}

void TestStoredPicture::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QImage>("expected"); // null: nothing is shown
    QTest::addColumn<bool>("lossy");      // only the size must match
    // Empty means that no failure may be reported. DecoderText is a marker for any non-empty text
    // other than WrongFormat; other values are compared exactly.
    QTest::addColumn<QString>("failure");

    const QImage twoPixels = [] {
        QImage image(2, 1, QImage::Format_RGB32);
        image.setPixel(0, 0, qRgb(255, 255, 255));
        image.setPixel(1, 0, qRgb(0, 0, 0));
        return image;
    }();
    const QImage square = pattern(QSize(16, 16)); // the only size Qt writes icns files in without scaling

    // The defaults suit a lossless format that is recognised without a header. Where
    // recognisedBare is false, the bare row expects a null image and no failure text.
    struct Case {
        const char *extension;
        QByteArray file;
        QImage expected;
        bool lossy = false;
        bool recognisedBare = true;
    };
    // The pattern must survive greyscale pgm and one-bit pbm unchanged, so giving it colours or
    // greys would fail those rows. Icns uses the square image instead.
    const QList<Case> decodable = {
        {"png", encoded("png"), pattern()},
        {"bmp", encoded("bmp"), pattern()},
        {"jpeg", encoded("jpeg"), pattern(), true},
        {"tiff", encoded("tiff"), pattern()},
        {"ppm", encoded("ppm"), pattern()},
        {"pgm", encoded("pgm"), pattern()},
        {"pbm", encoded("pbm"), pattern()},
        {"xpm", encoded("xpm"), pattern()},
        {"gif", gifFile(), twoPixels},
        {"ico", encoded("ico"), pattern(), false, false},
        {"cur", cursorFile(), pattern(), false, false},
        {"icns", encoded("icns", square), square, false, false},
    };
    for (const Case &c : decodable) {
        QTest::addRow("%s with header", c.extension)
            << withHeader(c.extension, c.file) << c.expected << c.lossy << QString();
        QTest::addRow("%s bare", c.extension)
            << c.file << (c.recognisedBare ? c.expected : QImage()) << c.lossy << QString();
    }

    // The null image makes decode() demand that no picture comes back; the lossy flag has no
    // effect in these rows.
    const auto nothing = [](const char *name, const QByteArray &bytes, const QString &failure) {
        QTest::newRow(name) << bytes << QImage() << false << failure;
    };
    // Silent: nothing to show, or nothing that says what it is.
    nothing("NULL", QByteArray(), {});
    // An empty array that is not null, unlike the row before it; both must give the same silent
    // result.
    nothing("empty", QByteArray(""), {});
    nothing("unrecognised", "hello, world", {});
    nothing("unknown extension over PNG", withHeader("webp", encoded("png")), {});
    // The signature is recognised but decoding fails. Without a header that named the kind, this
    // stays silent.
    nothing("bare BMP signature over garbage", "BM" + QByteArray(60, 'x'), {});
    nothing("bare JPEG signature over garbage", "\xff\xd8" + QByteArray(60, 'x'), {});
    // Forty bytes cover the 8-byte signature and the 25-byte IHDR chunk, and end 7 bytes into what
    // follows. The same bytes behind a png header must report a failure, as a row further down
    // checks.
    nothing("bare PNG cut short", encoded("png").left(40), {});

    // A header's word is final: data of another kind fail rather than decode as what they are.
    nothing("bmp header over PNG", withHeader("bmp", encoded("png")), WrongFormat);
    nothing("png header over JPEG", withHeader("png", encoded("jpeg")), WrongFormat);
    nothing("jpg header over BMP", withHeader("jpg", encoded("bmp")), WrongFormat);
    nothing("tiff header over PNG", withHeader("tiff", encoded("png")), WrongFormat);
    nothing("ppm header over PNG", withHeader("ppm", encoded("png")), WrongFormat);
    nothing("xpm header over PNG", withHeader("xpm", encoded("png")), WrongFormat);
    nothing("png header over GIF", withHeader("png", gifFile()), WrongFormat);
    nothing("gif header over PNG", withHeader("gif", encoded("png")), WrongFormat);
    nothing("ico header over PNG", withHeader("ico", encoded("png")), WrongFormat);
    nothing("cur header over PNG", withHeader("cur", encoded("png")), WrongFormat);
    nothing("icns header over PNG", withHeader("icns", encoded("png")), WrongFormat);
    // Recognition accepts this header, with offset 7 and format PNG, so the failure comes from
    // decoding the empty remainder.
    nothing("png header, no file", withHeader("png", {}), WrongFormat);
    // Of the named kind but broken: the decoder's own words.
    nothing("png header over a PNG cut short", withHeader("png", encoded("png").left(40)), DecoderText);
    // Thirty bytes keep the "BM" signature and the 14-byte file header but only 16 bytes of the
    // header after it, so the kind is right and the content unreadable.
    nothing("bmp header over a BMP cut short", withHeader("bmp", encoded("bmp").left(30)), DecoderText);
}

void TestStoredPicture::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QImage, expected);
    QFETCH(bool, lossy);
    QFETCH(QString, failure);

    const hunde::DecodedPicture decoded = hunde::decodePicture(bytes);
    // The decoder's wording is not fixed here, since it may differ between Qt versions; it only
    // has to exist and to differ from the wrong-format message.
    if (failure == DecoderText) {
        QVERIFY(!decoded.failure.isEmpty());
        QCOMPARE_NE(decoded.failure, WrongFormat);
    } else {
        QCOMPARE(decoded.failure, failure);
    }
    if (expected.isNull()) {
        QVERIFY(decoded.image.isNull());
    } else if (lossy) {
        // JPEG compression alters pixel values, so an exact comparison with the source pattern
        // would fail.
        QCOMPARE(decoded.image.size(), expected.size());
    } else {
        // Readers return images in differing pixel formats, and QImage equality takes the format
        // into account. Converting to RGB32, the format of the expected images, leaves the colours
        // to be compared.
        QCOMPARE(decoded.image.convertToFormat(QImage::Format_RGB32), expected);
    }
}

// Files listed here must be recognisable without a header, because the test decodes them bare as
// well; an ico, cur or icns file would fail there.
void TestStoredPicture::headerDecodesLikeBareFile_data() {
    QTest::addColumn<QByteArray>("extension");
    QTest::addColumn<QByteArray>("file");

    const QByteArray jpeg = encoded("jpeg");
    for (const char *extension : {"jpg", "jpeg", "jpe", "jfif", "JPG", ".jpg"})
        QTest::addRow("JPEG under '%s'", extension) << QByteArray(extension) << jpeg;
    const QByteArray tiff = encoded("tiff");
    for (const char *extension : {"tif", "TIFF"})
        QTest::addRow("TIFF under '%s'", extension) << QByteArray(extension) << tiff;
    // Qt writes raw PNM; one kind's name reads the others.
    QTest::newRow("PBM under 'ppm'") << QByteArray("ppm") << encoded("pbm");
    QTest::newRow("PPM under 'pgm'") << QByteArray("pgm") << encoded("ppm");
    QTest::newRow("PNG under '.PNG'") << QByteArray(".PNG") << encoded("png");
}

// The same picture stored bare and behind a header naming its kind shows the same pixels.
void TestStoredPicture::headerDecodesLikeBareFile() {
    QFETCH(QByteArray, extension);
    QFETCH(QByteArray, file);

    const hunde::DecodedPicture bare = hunde::decodePicture(file);
    const hunde::DecodedPicture named = hunde::decodePicture(withHeader(extension, file));
    // Two null images compare equal, so without this check the test would pass when neither form
    // decodes.
    QVERIFY(!bare.image.isNull());
    QCOMPARE(named.failure, QString());
    // No conversion or tolerance is needed, even for JPEG: both images come from the same file
    // bytes and should match exactly.
    QCOMPARE(named.image, bare.image);
}

// No application object: decoding needs none beyond what Qt's image readers do.
QTEST_APPLESS_MAIN(TestStoredPicture)
#include "tst_stored_picture.moc"
