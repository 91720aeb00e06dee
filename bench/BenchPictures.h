#pragma once

// Pictures the benchmarks make at run time: something like a photograph, and its file as Qt's writers encode it.

#include "support/PictureEncoding.h"

#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace bench {

// How busy a synthetic photograph is. Each benchmark keeps the look it has always measured, so its figures stay
// comparable from run to run.
struct PhotoStyle {
    int shapes = 60;
    bool soft = true;  // shapes fade out at their edges, drawn antialiased
    bool grain = true; // a little noise on every pixel, which no encoder can leave out
};

// Something like a photograph: shapes over gradients, and grain, so the encoders have real work to do.
inline QImage photoLikePicture(QSize size, quint32 seed, PhotoStyle style = {}) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    {
        QPainter painter(&image);
        QLinearGradient sky(0, 0, 0, size.height());
        sky.setColorAt(0, QColor(120, 160, 210));
        sky.setColorAt(0.55, QColor(200, 210, 190));
        sky.setColorAt(1, QColor(70, 100, 40));
        painter.fillRect(image.rect(), sky);
        if (style.soft)
            painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int shape = 0; shape < style.shapes; ++shape) {
            const QPointF centre(random.bounded(size.width()), random.bounded(size.height()));
            const double radius = 20 + random.bounded(size.width() / 5);
            if (style.soft) {
                QRadialGradient blob(centre, radius);
                const QColor colour(random.bounded(256), random.bounded(256), random.bounded(256), 200);
                blob.setColorAt(0, colour);
                blob.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
                painter.setBrush(blob);
            } else {
                painter.setBrush(QColor(random.bounded(256), random.bounded(256), random.bounded(256)));
            }
            painter.drawEllipse(centre, radius, radius * (0.5 + random.bounded(1.0)));
        }
    }
    if (!style.grain)
        return image;
    quint32 state = seed * 2654435761U + 1;
    for (int y = 0; y < size.height(); ++y) {
        auto *line = static_cast<QRgb *>(static_cast<void *>(image.scanLine(y)));
        for (int x = 0; x < size.width(); ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int noise = int(state % 17) - 8;
            const QRgb pixel = line[x];
            line[x] = qRgb(std::clamp(qRed(pixel) + noise, 0, 255), std::clamp(qGreen(pixel) + noise, 0, 255),
                           std::clamp(qBlue(pixel) + noise, 0, 255));
        }
    }
    return image;
}

// The picture's file; a benchmark cannot go on without it. Throws std::runtime_error with the writer's reason.
inline QByteArray encoded(const QImage &image, const char *format, int quality = -1, int compression = -1) {
    QString why;
    QByteArray bytes = encodedPicture(image, format, quality, compression, &why);
    if (bytes.isEmpty())
        throw std::runtime_error("cannot encode a " + std::string(format) + " picture: " + why.toStdString());
    return bytes;
}

// What a row change with its picture is measured against: the picture alone, decoded at full size by Qt's reader.
// Throws std::runtime_error with the reader's reason.
inline void decodeWithQtReader(const QByteArray &bytes, const char *format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("QImageReader: " + reader.errorString().toStdString());
    benchmark::DoNotOptimize(image.constBits());
}

} // namespace bench
