#pragma once

#include <QString>
#include <QtGlobal>

// Sample data for Hunde ZUBK: all pictures and documents are drawn by this code, none are copied.
// Painting text needs a QGuiApplication to exist before any of these functions is called.
namespace hunde::demo {

// Writes the demo breed catalogue "hunde.db" at path (replacing an existing file).
// Throws std::runtime_error on failure; an existing file is then left untouched.
void writeBreedDatabase(const QString &path);

// Writes the demo register database "daten.db" at path (replacing). Throws std::runtime_error.
void writeRegisterDatabase(const QString &path);

// Writes a catalogue with table Rasse of the same schema for load tests: `breeds` rows with unique
// synthetic names, valid groups and Widerruf values. Every Image is a valid PNG or JPEG file (some with
// the extension header) of exactly pictureBytes bytes, every Nomen a valid PDF of exactly documentBytes
// bytes, unless the requested size is below the smallest such file (then that smallest file is stored).
// Throws std::runtime_error, also for negative arguments.
void writeSyntheticBreedDatabase(const QString &path, int breeds, qint64 pictureBytes, qint64 documentBytes);

} // namespace hunde::demo
