#pragma once

// A picture as Qt's own writers encode it, for the tests and the benchmarks that store pictures they made.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QString>

// The file's bytes; empty when the writer fails, with its reason in `why`. quality and compression as
// QImageWriter takes them, -1 for the writer's default.
inline QByteArray encodedPicture(const QImage &image, const char *format, int quality = -1, int compression = -1,
                                 QString *why = nullptr) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    if (writer.write(image))
        return bytes;
    if (why)
        *why = writer.errorString();
    return {};
}
