#pragma once

#include "DemoBreeds.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace hunde::demo::detail {

enum class PictureFormat { Jpeg, Png, Bmp, Gif, Tiff };

QImage drawBreedPicture(const DemoBreed &breed, QSize size);
QImage drawSyntheticPicture(int variant, QSize size);

// Complete picture file in the given format; throws std::runtime_error if Qt cannot write it
// (TIFF, for instance, needs the image-formats plugin at run time).
QByteArray encodePicture(const QImage &image, PictureFormat format);

// The stored layout with a header: signed 32-bit little-endian length, extension, picture file.
QByteArray withExtensionHeader(const QByteArray &extension, const QByteArray &picture);

// Grow a picture file to totalBytes while keeping it a valid file of its format, so a
// benchmark reads blobs of realistic size that still decode. Files already at least
// that large are returned unchanged.
QByteArray padPng(const QByteArray &png, qint64 totalBytes, quint32 seed);
QByteArray padJpeg(const QByteArray &jpeg, qint64 totalBytes, quint32 seed);

QByteArray breedNomenPdf(const DemoBreed &breed);

// A small hand-made one-page PDF carrying an unreferenced filler stream, with an exact
// cross-reference table, grown to about totalBytes (never below its minimum size).
QByteArray paddedPdf(const QString &title, qint64 totalBytes, quint32 seed);

} // namespace hunde::demo::detail
