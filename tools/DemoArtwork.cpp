/*
 * Produces sample pictures and PDF pages for dog breeds as in-memory byte arrays. The picture
 * functions paint a QImage around the shared drawDog, encodePicture turns an image into file
 * bytes, and padPng and padJpeg can then grow those bytes to a requested size without touching the
 * image. PDFs come either from Qt's writer, as a laid-out page, or from hand-assembled objects
 * when the size matters. Filler is derived from a seed, so equal arguments give equal padding.
 * Encoding failures are thrown as std::runtime_error, whereas padding that cannot be done returns
 * the input as it was. Painting text needs a running QGuiApplication.
 */
#include "DemoArtwork.h"

#include "GifEncoder.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPdfWriter>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace hunde::demo::detail {

namespace {

// Linear search by exact name; a group that is not in the table gets neutral grey instead of an
// error.
QColor groupColour(const QString &group) {
    struct Entry {
        const char *group;
        QRgb colour;
    };
    static constexpr Entry Colours[] = {
        {GroupVorstehhunde, 0xff4f7f3a},   {GroupJagendeHunde, 0xffb5651d},       {GroupStoeberhunde, 0xff7a5c99},
        {GroupSchweisshunde, 0xff8b2e2e},  {GroupApportierendeHunde, 0xff2f6f9f}, {GroupErdhunde, 0xff8a7043},
        {GroupKeineZuordnung, 0xff607080},
    };
    for (const Entry &entry : Colours)
        if (group == QString::fromUtf8(entry.group))
            return QColor::fromRgb(entry.colour);
    return QColor(0x60, 0x60, 0x60);
}

// Body measures in the units of drawDog's 100 x 70 box, not in pixels. silhouetteFor fills them by
// position, so a reordered or inserted field shifts the values in its rows.
struct Silhouette {
    qreal bodyLength;
    qreal bodyHeight;
    qreal legLength;
    qreal headSize;
    qreal earLength;
    qreal tailLength;
    bool prickEars;
    bool curledTail;
};

Silhouette silhouetteFor(Build build) {
    switch (build) {
    case Build::Pointer:
        return {46, 17, 22, 11, 10, 20, false, false};
    case Build::Hound:
        return {44, 18, 18, 11, 14, 20, false, false};
    case Build::LowHound:
        return {46, 16, 11, 10, 12, 17, false, false};
    case Build::Dachshund:
        return {52, 14, 7, 10, 10, 16, false, false};
    case Build::Terrier:
        return {34, 18, 18, 11, 6, 10, true, false};
    case Build::Spaniel:
        return {40, 18, 14, 11, 17, 12, false, false};
    case Build::Retriever:
        return {44, 21, 18, 12, 9, 20, false, false};
    case Build::Spitz:
        return {40, 20, 18, 11, 9, 14, true, true};
    }
    // Reached only for a value outside the cases above. Leaving out a default label lets the
    // compiler warn when a new Build has no case.
    return {44, 18, 18, 11, 10, 18, false, false};
}

// Draws a stylised dog standing on the bottom edge of area, facing right, in a 100 x 70 unit box.
void drawDog(QPainter &painter, const QRectF &area, const DemoBreed &breed) {
    constexpr qreal BoxWidth = 100;
    constexpr qreal BoxHeight = 70;
    constexpr qreal Ground = 68;

    const Silhouette s = silhouetteFor(breed.build);
    const QColor coat = QColor::fromRgb(breed.coat);
    const QColor marking = QColor::fromRgb(breed.marking);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // One factor for both axes keeps the proportions. The tighter side decides: an area of 704 x
    // 318 gives min(7.04, 4.54) = 4.54, and the spare width is split evenly left and right by the
    // translate below.
    const qreal scale = std::min(area.width() / BoxWidth, area.height() / BoxHeight);
    painter.translate(area.center().x() - BoxWidth * scale / 2, area.bottom() - BoxHeight * scale);
    painter.scale(scale, scale);

    // The body is built upwards from the ground line, so longer legs raise it. For Pointer the top
    // is 68 - 22 - 17 = 29, the left edge 44 - 23 = 21, the right edge 67 and the head centre (74,
    // 22.95).
    const qreal bodyTop = Ground - s.legLength - s.bodyHeight;
    const qreal bodyLeft = 44 - s.bodyLength / 2;
    const qreal bodyRight = bodyLeft + s.bodyLength;
    const QPointF headCentre(bodyRight + 7, bodyTop - s.headSize * 0.55);

    // Shadow on the ground first, so the dog stands on something.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawEllipse(QRectF(bodyLeft - 4, Ground - 2.5, s.bodyLength + 12, 5));

    QPainterPath body;
    body.setFillRule(Qt::WindingFill); // overlapping parts must merge, not cancel out
    body.addRoundedRect(QRectF(bodyLeft, bodyTop, s.bodyLength, s.bodyHeight), s.bodyHeight / 2, s.bodyHeight / 2);
    // A rounder chest at the front end, slightly higher than the trunk, so the body does not look
    // like a plain capsule.
    body.addEllipse(QRectF(bodyRight - s.bodyHeight * 0.9, bodyTop - 1, s.bodyHeight * 0.9, s.bodyHeight * 1.05));

    const qreal legWidth = std::max(4.5, s.bodyHeight * 0.3);
    const qreal legTop = bodyTop + s.bodyHeight * 0.55;
    // Two hind legs are measured from the left end and two front legs from the right, so both
    // pairs stay under the body whatever its length. The paw ellipse is wider than the leg and
    // sticks out forwards.
    for (const qreal x :
         {bodyLeft + 3.0, bodyLeft + 3.0 + legWidth * 1.15, bodyRight - legWidth * 2.4, bodyRight - legWidth * 1.25}) {
        body.addRoundedRect(QRectF(x, legTop, legWidth, Ground - legTop), legWidth / 2.5, legWidth / 2.5);
        body.addEllipse(QRectF(x, Ground - 2.4, legWidth * 1.5, 2.8));
    }

    // The neck overlaps both trunk and head on purpose: the shapes only merge into one outline if
    // they intersect.
    QPolygonF neck;
    neck << QPointF(bodyRight - s.bodyHeight * 0.8, bodyTop + 3) << QPointF(headCentre.x() - 4, headCentre.y() - 2)
         << QPointF(headCentre.x() + 3, headCentre.y() + 3) << QPointF(bodyRight, bodyTop + s.bodyHeight * 0.6);
    body.addPolygon(neck);
    // addPolygon leaves its subpath open, so it is closed before the head is added.
    body.closeSubpath();

    body.addEllipse(headCentre, s.headSize * 0.55, s.headSize * 0.5);
    const QRectF muzzle(headCentre.x(), headCentre.y() - s.headSize * 0.05, s.headSize * 0.95, s.headSize * 0.45);
    body.addRoundedRect(muzzle, s.headSize * 0.2, s.headSize * 0.2);

    QPainterPath tail;
    const QPointF tailRoot(bodyLeft + 3, bodyTop + 3);
    tail.moveTo(tailRoot);
    // The curled tail uses fixed offsets and ignores tailLength. The other two shapes scale with
    // it, the Terrier's standing nearly upright.
    if (s.curledTail)
        tail.quadTo(tailRoot + QPointF(-12, -14), tailRoot + QPointF(9, -9));
    else if (breed.build == Build::Terrier)
        tail.quadTo(tailRoot + QPointF(-3, -s.tailLength * 0.6), tailRoot + QPointF(-1, -s.tailLength));
    else
        tail.quadTo(tailRoot + QPointF(-s.tailLength * 0.5, 2),
                    tailRoot + QPointF(-s.tailLength * 0.85, -s.tailLength * 0.45));
    // The tail is a bare curve with no area. Stroking it into a 3.2 wide shape lets it join the
    // fill and the outline of the body.
    QPainterPathStroker stroker;
    stroker.setWidth(3.2);
    stroker.setCapStyle(Qt::RoundCap);
    body.addPath(stroker.createStroke(tail));

    // Merges the overlapping parts into their common contour. Without this the pen would also
    // trace the edges of legs, neck and head inside the body.
    const QPainterPath outline = body.simplified();
    painter.setBrush(coat);
    painter.setPen(QPen(coat.darker(170), 0.8));
    painter.drawPath(outline);

    if (marking != coat) {
        // Saddle and ears in the second coat colour: enough to tell a black-and-tan from a roan.
        painter.save();
        // The patches are plain ellipses larger than the body at the top; clipping cuts them to
        // the dog. The surrounding save and restore lift the clip again, otherwise the pricked
        // ears above the head would be cut off.
        painter.setClipPath(outline);
        painter.setPen(Qt::NoPen);
        painter.setBrush(marking);
        painter.drawEllipse(QRectF(bodyLeft + s.bodyLength * 0.2, bodyTop - 2, s.bodyLength * 0.5, s.bodyHeight * 0.7));
        painter.drawEllipse(QRectF(headCentre.x() - s.headSize * 0.5, headCentre.y() - s.headSize * 0.55,
                                   s.headSize * 0.8, s.headSize * 0.6));
        painter.restore();
    }

    painter.setPen(QPen(marking.darker(150), 0.6));
    painter.setBrush(marking);
    // Ears are drawn after the merged body so that they lie over the head with an edge of their
    // own. With equal coat and marking they simply take the coat colour.
    if (s.prickEars) {
        QPolygonF ear;
        ear << QPointF(headCentre.x() - s.headSize * 0.45, headCentre.y() - s.headSize * 0.25)
            << QPointF(headCentre.x() - s.headSize * 0.3, headCentre.y() - s.headSize * 0.4 - s.earLength)
            << QPointF(headCentre.x() + s.headSize * 0.1, headCentre.y() - s.headSize * 0.4);
        painter.drawPolygon(ear);
    } else {
        painter.save();
        painter.translate(headCentre.x() - s.headSize * 0.2, headCentre.y() - s.headSize * 0.3);
        // Positive angles turn clockwise on screen, so the hanging tip swings to the left, towards
        // the back of the head. The translate before it makes the upper end of the ear the pivot.
        painter.rotate(12);
        painter.drawRoundedRect(QRectF(-s.headSize * 0.22, 0, s.headSize * 0.48, s.earLength), s.headSize * 0.22,
                                s.headSize * 0.22);
        painter.restore();
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x15, 0x10, 0x0c));
    painter.drawEllipse(QPointF(muzzle.right() - 0.6, muzzle.top() + 1.0), 1.4, 1.2);
    painter.drawEllipse(QPointF(headCentre.x() + s.headSize * 0.2, headCentre.y() - s.headSize * 0.15), 0.9, 0.9);
    // Undoes the scale, translation, pen and brush for the caller, who goes on in its own
    // coordinates.
    painter.restore();
}

// Shrinks the font one pixel at a time until the text fits, but not below 8. Very long text can
// therefore still be wider than maxWidth, and a maxPixelSize of 8 or less is used without
// measuring.
QFont fittedFont(QFont font, const QString &text, qreal maxWidth, int maxPixelSize) {
    int pixelSize = maxPixelSize;
    font.setPixelSize(pixelSize);
    while (pixelSize > 8 && QFontMetricsF(font).horizontalAdvance(text) > maxWidth) {
        --pixelSize;
        font.setPixelSize(pixelSize);
    }
    return font;
}

// The dark copy goes first, offset by 1.5 pixels, so the white text covers it and stays readable
// on light backdrops. The painter is left with a white pen.
void drawShadowedText(QPainter &painter, const QRectF &rect, int flags, const QString &text) {
    painter.setPen(QColor(0, 0, 0, 110));
    painter.drawText(rect.translated(1.5, 1.5), flags, text);
    painter.setPen(Qt::white);
    painter.drawText(rect, flags, text);
}

// Paints the complete area, which lets callers pass an image with uninitialised pixels. Sky, sun
// and ground must keep this order: the first two fill the whole height and the ground then covers
// them from groundLine down.
void drawBackdrop(QPainter &painter, QSize size, const QColor &base, qreal groundLine) {
    const QRectF all(QPointF(0, 0), QSizeF(size));
    QLinearGradient sky(0, 0, 0, groundLine);
    sky.setColorAt(0, base.lighter(160));
    sky.setColorAt(1, base.lighter(115));
    painter.fillRect(all, sky);

    QRadialGradient sun(QPointF(size.width() * 0.82, size.height() * 0.3), size.width() * 0.18);
    sun.setColorAt(0, QColor(255, 250, 220, 170));
    // Same colour with alpha 0, so the glow fades into the sky without a visible rim.
    sun.setColorAt(1, QColor(255, 250, 220, 0));
    painter.fillRect(all, sun);

    QLinearGradient ground(0, groundLine, 0, size.height());
    ground.setColorAt(0, QColor(0x6f, 0x8f, 0x3f));
    ground.setColorAt(1, QColor(0x3d, 0x55, 0x22));
    painter.fillRect(QRectF(0, groundLine, size.width(), size.height() - groundLine), ground);
}

QString fciLine(const DemoBreed &breed) {
    return QStringLiteral("FCI %1 \u00b7 %2").arg(breed.fci).arg(QString::fromUtf8(breed.kuerzel));
}

QByteArray fillerBytes(qint64 count, quint32 seed) {
    // Random rather than zero filler, so nothing downstream can compress it away.
    if (count <= 0)
        return {};
    // The generator delivers 32-bit words, so the count is rounded up: 5 bytes need (5 + 3) / 4 =
    // 2 words, of which memcpy takes the first 5 bytes.
    std::vector<quint32> words(std::size_t((count + 3) / 4));
    QRandomGenerator(seed).fillRange(words.data(), qsizetype(words.size()));
    QByteArray bytes(qsizetype(count), Qt::Uninitialized);
    std::memcpy(bytes.data(), words.data(), std::size_t(count));
    return bytes;
}

// Table-driven CRC in the form PNG chunks require, with the least significant bit first and the
// value inverted at start and end. Empty input yields 0.
quint32 crc32(const QByteArray &data) {
    // Built on the first call and then shared; initialisation of a local static is thread-safe in
    // C++.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1U) ? 0xedb88320U ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xffffffffU;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xffU] ^ (crc >> 8);
    return crc ^ 0xffffffffU;
}

// Most significant byte first, the order PNG uses for lengths and checksums: 488 is appended as 00
// 00 01 e8.
void appendBigEndian32(QByteArray &out, quint32 value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xffU));
}

} // namespace

QImage drawBreedPicture(const DemoBreed &breed, QSize size) {
    QImage image(size, QImage::Format_RGB32);
    const QColor base = groupColour(breed.groupName());
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal groundLine = h * 0.8;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    drawBackdrop(painter, size, base, groundLine);

    // The area ends at 0.83 h, a little below the horizon at 0.8 h. At 800 x 600 it reaches 498
    // with a scale of 4.54, so the feet, 2 units above the edge, stand at about 489 while the
    // grass begins at 480.
    const QRectF dogArea(w * 0.06, h * 0.3, w * 0.88, groundLine + h * 0.03 - h * 0.3);
    drawDog(painter, dogArea, breed);

    QFont titleFont;
    titleFont.setStyleHint(QFont::SansSerif);
    titleFont.setBold(true);
    const QString name = breed.displayName();
    // The size limit follows the picture height and the width limit is 90 % of the picture, so
    // long names shrink instead of running over the edge.
    painter.setFont(fittedFont(titleFont, name, w * 0.9, int(h * 0.085)));
    drawShadowedText(painter, QRectF(0, h * 0.03, w, h * 0.12), Qt::AlignCenter, name);

    QFont detailFont;
    detailFont.setStyleHint(QFont::SansSerif);
    painter.setFont(fittedFont(detailFont, fciLine(breed), w * 0.8, int(h * 0.055)));
    drawShadowedText(painter, QRectF(0, h * 0.15, w, h * 0.08), Qt::AlignCenter, fciLine(breed));

    painter.setFont(fittedFont(detailFont, breed.groupName(), w * 0.6, int(h * 0.045)));
    drawShadowedText(painter, QRectF(w * 0.04, h * 0.87, w * 0.92, h * 0.1), Qt::AlignRight | Qt::AlignVCenter,
                     breed.groupName());

    // The frame grows with the picture but stays at least 2 pixels wide: 800 pixels give 800 / 160
    // = 5.
    painter.setPen(QPen(base.darker(160), std::max(2.0, w / 160)));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(0, 0, w, h).adjusted(1, 1, -1, -1));
    // Painting has to finish before the image is handed over.
    painter.end();
    return image;
}

QImage drawSyntheticPicture(int variant, QSize size) {
    const auto breeds = demoBreeds();
    // Stepping by 7 makes consecutive variants jump through the breed list, and the modulo wraps
    // them round. The list must not be empty. model refers into breeds, which therefore stays in
    // scope until the drawing is done.
    const DemoBreed &model = breeds[std::size_t(variant * 7) % breeds.size()];
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Flat colours keep the base file small, so small requested sizes can still be honoured.
    image.fill(groupColour(model.groupName()).lighter(140));
    drawDog(painter, QRectF(size.width() * 0.1, size.height() * 0.2, size.width() * 0.8, size.height() * 0.7), model);
    painter.end();
    return image;
}

QByteArray encodePicture(const QImage &image, PictureFormat format) {
    // GIF goes through the project's own encoder and leaves here. It reports failure by an empty
    // result, which becomes the same exception type as for the other formats.
    if (format == PictureFormat::Gif) {
        QByteArray gif = encodeGif(image);
        if (gif.isEmpty())
            throw std::runtime_error("cannot encode GIF picture");
        return gif;
    }

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImage source = image;
    QByteArray name;
    QImageWriter writer;
    switch (format) {
    case PictureFormat::Jpeg:
        name = "jpeg";
        writer.setQuality(85);
        break;
    case PictureFormat::Png:
        name = "png";
        break;
    case PictureFormat::Bmp:
        name = "bmp";
        // RGB888 has no alpha channel, so the BMP is written from plain colour data.
        source = image.convertToFormat(QImage::Format_RGB888);
        break;
    case PictureFormat::Tiff:
        name = "tiff";
        writer.setCompression(1); // LZW; uncompressed TIFFs would dominate the catalogue's size
        break;
    case PictureFormat::Gif:
        break;
    }
    // The device and the format name are set after the switch, once the name is known. The buffer
    // writes straight into data, which is complete when write returns true.
    writer.setDevice(&buffer);
    writer.setFormat(name);
    if (!writer.write(source))
        throw std::runtime_error("cannot encode " + name.toStdString() +
                                 " picture: " + writer.errorString().toStdString());
    return data;
}

// Layout: the extension's length in bytes as four bytes, least significant first, then the
// extension, then the picture. For "jpg" the result starts 03 00 00 00 6a 70 67. An empty
// extension still gets its four length bytes.
QByteArray withExtensionHeader(const QByteArray &extension, const QByteArray &picture) {
    QByteArray out;
    out.reserve(4 + extension.size() + picture.size());
    const auto length = quint32(extension.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.append(char((length >> shift) & 0xffU));
    out.append(extension);
    out.append(picture);
    return out;
}

// Grows a PNG to exactly totalBytes by one extra chunk. From 1000 to 1500 bytes the payload is
// 1500 - 1000 - 12 = 488, and the result is 988 + 12 + 488 + 12 = 1500. The input comes back
// unchanged if it would have to grow by less than 12 bytes or does not end in the standard closing
// chunk.
QByteArray padPng(const QByteArray &png, qint64 totalBytes, quint32 seed) {
    constexpr qint64 ChunkOverhead = 12; // length, type, CRC
    constexpr qsizetype IendSize = 12;
    const qint64 payload = totalBytes - png.size() - ChunkOverhead;
    if (payload < 0 || png.size() < 8 + IendSize || !png.endsWith(QByteArray("IEND\xae\x42\x60\x82", 8)))
        return png;

    // Lower-case first and second letters: ancillary and private, so every decoder skips the chunk.
    QByteArray typeAndData("hzPd");
    typeAndData.append(fillerBytes(payload, seed));

    QByteArray out;
    out.reserve(qsizetype(totalBytes));
    // IEND has to remain the last chunk, so it is cut off here and appended again behind the
    // filler.
    out.append(png.constData(), png.size() - IendSize);
    appendBigEndian32(out, quint32(payload));
    out.append(typeAndData);
    // The checksum covers type and data but not the length field, which is why those two are kept
    // together in one array.
    appendBigEndian32(out, crc32(typeAndData));
    out.append(png.right(IendSize));
    return out;
}

// Grows a JPEG to exactly totalBytes. Fewer than 4 additional bytes cannot hold a segment, and
// data without the start marker is not split; both return the input unchanged.
QByteArray padJpeg(const QByteArray &jpeg, qint64 totalBytes, quint32 seed) {
    constexpr qint64 SegmentOverhead = 4; // marker and length
    // The 16-bit length field can say 65535 at most and includes its own two bytes. With the two
    // marker bytes a segment takes up to 65537 bytes.
    constexpr qint64 MaxSegment = 65535 - 2 + SegmentOverhead;
    const qint64 extra = totalBytes - jpeg.size();
    if (extra < SegmentOverhead || !jpeg.startsWith("\xff\xd8"))
        return jpeg;

    // APP15 segments right after SOI: no decoder interprets them, unlike COM which Qt turns into text.
    const qint64 segments = (extra + MaxSegment - 1) / MaxSegment;
    QByteArray out;
    out.reserve(qsizetype(totalBytes));
    out.append(jpeg.left(2));
    qint64 remaining = extra;
    for (qint64 i = 0; i < segments; ++i) {
        // Dividing what remains by the segments left spreads the bytes evenly, and the last
        // segment takes the exact rest. For 65538 extra bytes this gives 2 x 32769; filling the
        // first segment up would leave 1 byte, too few for a header.
        const qint64 segment = remaining / (segments - i);
        const qint64 length = segment - 2; // the length field counts itself but not the marker
        out.append(char(0xff));
        out.append(char(0xef));
        out.append(char((length >> 8) & 0xff));
        out.append(char(length & 0xff));
        // A different seed per segment keeps the filler from repeating every 64 KB, which a
        // compressor could exploit.
        out.append(fillerBytes(segment - SegmentOverhead, seed + quint32(i)));
        remaining -= segment;
    }
    out.append(jpeg.mid(2));
    return out;
}

QByteArray breedNomenPdf(const DemoBreed &breed) {
    constexpr int Dpi = 300;
    // Converts millimetres to device units at 300 dpi: 25.4 mm is 300 units, so the 14 mm banner
    // is about 165 high.
    const auto mm = [](qreal millimetres) { return millimetres * Dpi / 25.4; };

    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        writer.setResolution(Dpi);
        writer.setTitle(breed.displayName() + QStringLiteral(" \u2013 Nomenklatur (Demo)"));
        writer.setCreator(QStringLiteral("hunde-demo-db"));

        QPainter painter;
        if (!painter.begin(&writer))
            throw std::runtime_error("cannot start PDF document");
        // width() and height() measure the area inside the margins, with the origin at its corner.
        // On A4 that is 170 x 257 mm, so the positions below need no margin offset.
        const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
        const QColor base = groupColour(breed.groupName());

        painter.fillRect(QRectF(0, 0, page.width(), mm(14)), base);
        QFont small;
        small.setStyleHint(QFont::SansSerif);
        small.setPointSizeF(10);
        painter.setFont(small);
        painter.setPen(Qt::white);
        painter.drawText(QRectF(mm(4), 0, page.width() - mm(8), mm(14)), Qt::AlignVCenter | Qt::AlignLeft,
                         QStringLiteral("Hunde ZUBK \u00b7 Nomenklatur (Demo)"));

        QFont title = small;
        title.setPointSizeF(26);
        title.setBold(true);
        painter.setFont(title);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(0, mm(18), page.width(), mm(26)), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                         breed.displayName());

        QFont body = small;
        body.setPointSizeF(12);
        painter.setFont(body);
        // labels and values are matched by index and the loop runs over labels, so a new row needs
        // an entry at the same place in both lists.
        const QStringList labels = {QStringLiteral("FCI-Standard Nr."), QStringLiteral("Gruppe"),
                                    QStringLiteral("Kürzel"), QStringLiteral("Zulassung bis auf Widerruf")};
        const QStringList values = {QString::number(breed.fci), breed.groupName(), QString::fromUtf8(breed.kuerzel),
                                    breed.widerruf ? QStringLiteral("ja") : QStringLiteral("nein")};
        qreal y = mm(48);
        for (qsizetype i = 0; i < labels.size(); ++i) {
            painter.setPen(QColor(0x55, 0x55, 0x55));
            painter.drawText(QRectF(0, y, mm(60), mm(8)), Qt::AlignLeft | Qt::AlignVCenter, labels[i]);
            painter.setPen(Qt::black);
            painter.drawText(QRectF(mm(62), y, page.width() - mm(62), mm(8)), Qt::AlignLeft | Qt::AlignVCenter,
                             values[i]);
            y += mm(9);
        }

        // Four rows of 9 mm move y from 48 to 84 mm, so the frame spans 90 to 180 mm and the
        // notice 190 to 224 mm. The footer starts at 249 mm; about two more rows would still fit.
        const QRectF pictureFrame(0, y + mm(6), page.width(), mm(90));
        painter.setPen(QPen(base.darker(140), mm(0.4)));
        painter.setBrush(base.lighter(175));
        painter.drawRect(pictureFrame);
        // The inset leaves 150 x 78 mm, where the height limits the dog: 78 / 70 is less than 150
        // / 100.
        drawDog(painter, pictureFrame.adjusted(mm(10), mm(8), -mm(10), -mm(4)), breed);

        const QRectF notice(0, pictureFrame.bottom() + mm(10), page.width(), mm(34));
        painter.setPen(QPen(QColor(0xb0, 0x30, 0x30), mm(0.5)));
        painter.setBrush(QColor(0xff, 0xf4, 0xf0));
        painter.drawRect(notice);
        painter.setPen(Qt::black);
        painter.drawText(notice.adjusted(mm(5), mm(4), -mm(5), -mm(4)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         QStringLiteral("Demo-Nomenklaturseite, erzeugt für die Beispieldaten des Katalogs. "
                                        "Dies ist nicht der echte FCI-Standard der Rasse.\n"
                                        "Demo nomenclature page generated for the catalogue's sample data, "
                                        "not the real FCI standard."));

        small.setPointSizeF(9);
        painter.setFont(small);
        painter.setPen(QColor(0x77, 0x77, 0x77));
        painter.drawText(QRectF(0, page.height() - mm(8), page.width(), mm(8)), Qt::AlignCenter,
                         QStringLiteral("Erzeugt von hunde-demo-db \u00b7 Beispieldaten"));
        painter.end();
    }
    return data;
}

// Writes a minimal one-page PDF by hand so that its size can be steered to totalBytes. If the
// document without filler is already larger, that larger document is returned.
QByteArray paddedPdf(const QString &title, qint64 totalBytes, quint32 seed) {
    QByteArray safeTitle;
    for (const QChar c : title) {
        const char16_t u = c.unicode();
        // Parentheses delimit PDF strings and the backslash escapes, so these three get a
        // backslash. Characters outside printable ASCII become a question mark: "Rüde (2)" turns
        // into "R?de \(2\)".
        if (u == '(' || u == ')' || u == '\\')
            safeTitle.append('\\');
        safeTitle.append(u >= 0x20 && u < 0x7f ? char(u) : '?');
    }
    const QByteArray content = "BT /F1 20 Tf 72 760 Td (" + safeTitle +
                               ") Tj ET\nBT /F1 11 Tf 72 730 Td (Synthetische Testdaten, kein FCI-Standard.) Tj ET\n";

    const auto build = [&](qint64 fillerSize) {
        QByteArray pdf("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        std::vector<qsizetype> offsets;
        // Records where each object starts and numbers it by call order. The references below,
        // such as 2 0 R or 5 0 R, rely on that order, so a new object belongs at the end.
        const auto object = [&](const QByteArray &text) {
            offsets.push_back(pdf.size());
            pdf += QByteArray::number(qsizetype(offsets.size())) + " 0 obj\n" + text + "\nendobj\n";
        };
        object("<< /Type /Catalog /Pages 2 0 R >>");
        object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> "
               "/Contents 5 0 R >>");
        object("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
        object("<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "endstream");
        // Nothing refers to this sixth object, so a viewer shows the page without it. The newline
        // before endstream is not counted in the length.
        object("<< /Length " + QByteArray::number(fillerSize) + " >>\nstream\n" + fillerBytes(fillerSize, seed) +
               "\nendstream");

        const qsizetype xref = pdf.size();
        // The count includes entry 0, the head of the free list. Every entry must be exactly 20
        // bytes long, which is why the offsets are padded to ten digits and a space precedes each
        // newline.
        pdf += "xref\n0 " + QByteArray::number(qsizetype(offsets.size()) + 1) + "\n0000000000 65535 f \n";
        for (const qsizetype offset : offsets)
            pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
        pdf += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets.size()) + 1) +
               " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
        return pdf;
    };

    // The digits of the lengths and offsets move with the filler size, so settle it in a few rounds.
    qint64 filler = 0;
    QByteArray pdf = build(filler);
    for (int round = 0; round < 4 && pdf.size() != totalBytes; ++round) {
        // Adds the remaining difference to the filler. For 10000 bytes and a short title the first
        // correction lands on 10004, because the filler length grows from one to four digits and
        // the xref offset from three to four; the next round takes those 4 bytes off again.
        filler = std::max<qint64>(0, filler + totalBytes - pdf.size());
        pdf = build(filler);
        // No filler is left to remove, so further rounds would build the same document.
        if (filler == 0)
            break;
    }
    return pdf;
}

} // namespace hunde::demo::detail
