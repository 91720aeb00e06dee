/*
 * Writes three SQLite databases: the demo breed catalogue with drawn pictures and PDFs, a register
 * of judges and addresses, and a synthetic catalogue of chosen size for benchmarks. Each writer
 * opens the working path of a ReplacingFile, creates its tables and fills them in one transaction
 * through insertRow. The database and its statements live in an inner block, so they are gone
 * before file.commit() runs; an exception on the way skips that call. Both catalogues share the
 * table definition, the INSERT and insertBreed, and so have the same columns.
 */
#include "DemoDatabase.h"

#include "DemoArtwork.h"
#include "DemoBreeds.h"
#include "ReplacingFile.h"
#include "data/Sqlite.h"

#include <QSize>

#include <array>
#include <stdexcept>
#include <vector>

namespace hunde::demo {

using namespace detail;
using sqlite::execute;
using sqlite::prepare;

namespace {

// The blobs come last on purpose to keep: SQLite stores a row's columns in this order, so the
// short columns can be read without walking through the overflow pages of a large picture.
const QString BreedTableSql = QStringLiteral(R"(CREATE TABLE Rasse (
  ID INTEGER PRIMARY KEY,
  Rasse VARCHAR(80),
  FCI INTEGER,
  Kuerzel VARCHAR(10),
  Gruppe VARCHAR(40),
  Widerruf BOOLEAN,
  Image BLOB,
  Nomen BLOB
))");

const QString InsertBreedSql = QStringLiteral(
    "INSERT INTO Rasse (ID, Rasse, FCI, Kuerzel, Gruppe, Widerruf, Image, Nomen) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");

// Binds one row's values to the parameters in order and steps the INSERT; the statement is then ready for the next
// row. Every row binds every parameter, so nothing of the previous row is left bound.
void insertRow(sqlite3_stmt *insert, const std::vector<Value> &values) {
    // SQLite numbers parameters from 1, hence the increment before use.
    int index = 0;
    for (const Value &value : values)
        sqlite::bind(insert, ++index, value);
    // A finished INSERT reports SQLITE_DONE, not SQLITE_OK, so the expected code has to be passed
    // along.
    sqlite::check(sqlite3_step(insert), SQLITE_DONE);
    // Without the reset, binding the next row to the stepped statement would fail with
    // SQLITE_MISUSE.
    sqlite::check(sqlite3_reset(insert));
}

// The program reads the flag as text, not as SQLite's 0/1.
Value flag(bool value) {
    // A BOOLEAN column has numeric affinity in SQLite, but Y and N do not look like numbers and
    // are therefore kept as text.
    return Value::text(value ? QStringLiteral("Y") : QStringLiteral("N"));
}

struct PictureLayout {
    PictureFormat format;
    const char *headerExtension; // nullptr: the bare picture file
};

// Both stored layouts and every format the program must cope with, spread over the catalogue.
constexpr PictureLayout Layouts[] = {
    {PictureFormat::Jpeg, "jpeg"},  {PictureFormat::Png, nullptr},  {PictureFormat::Jpeg, nullptr},
    {PictureFormat::Png, "png"},    {PictureFormat::Jpeg, "jpg"},   {PictureFormat::Bmp, "bmp"},
    {PictureFormat::Png, nullptr},  {PictureFormat::Jpeg, "jpeg"},  {PictureFormat::Gif, "gif"},
    {PictureFormat::Tiff, nullptr}, {PictureFormat::Jpeg, nullptr}, {PictureFormat::Png, "png"},
    {PictureFormat::Jpeg, "jpg"},   {PictureFormat::Png, nullptr},  {PictureFormat::Bmp, nullptr},
    {PictureFormat::Jpeg, "jpeg"},  {PictureFormat::Gif, nullptr},  {PictureFormat::Tiff, "tiff"},
    {PictureFormat::Png, "png"},    {PictureFormat::Jpeg, nullptr},
};

// A period different from the layouts' so that formats and sizes combine differently.
constexpr std::array<QSize, 13> PictureSizes = {
    QSize(640, 480), QSize(400, 300), QSize(800, 600), QSize(320, 240), QSize(480, 640),
    QSize(512, 384), QSize(720, 540), QSize(360, 480), QSize(600, 450), QSize(300, 400),
    QSize(768, 576), QSize(448, 336), QSize(600, 800),
};

// Picks layout and size by two independent remainders. Row 0 is a JPEG with header at 640 x 480;
// row 20 has the same layout again, but 20 % 13 = 7 makes it 360 x 480. As 20 and 13 share no
// factor, a pair recurs only after 260 rows.
QByteArray storedPicture(const DemoBreed &breed, std::size_t row) {
    const PictureLayout &layout = Layouts[row % std::size(Layouts)];
    // TIFF first turns up at row 9, so if Qt cannot write it, the exception ends the catalogue at
    // ID 10.
    const QByteArray file =
        encodePicture(drawBreedPicture(breed, PictureSizes[row % PictureSizes.size()]), layout.format);
    return layout.headerExtension ? withExtensionHeader(layout.headerExtension, file) : file;
}

// The values below must follow the column order of InsertBreedSql. They are matched by position
// alone, and SQLite would accept two swapped texts without complaint.
void insertBreed(sqlite3_stmt *insert, qint64 id, const QString &name, int fci, const QString &kuerzel,
                 const QString &group, bool widerruf, const QByteArray &image, const QByteArray &nomen) {
    insertRow(insert, {Value::integer(id), Value::text(name), Value::integer(fci), Value::text(kuerzel),
                       Value::text(group), flag(widerruf), Value::blob(image), Value::blob(nomen)});
}

// Text as it stands, or NULL where the table below has none.
Value text(const char *utf8) {
    return utf8 ? Value::text(QByteArray(utf8)) : Value();
}

struct Judge {
    const char *name;
    const char *vorname;
    const char *verein;
    const char *telefon;
    const char *email;
};

// The ID is the position plus 1, so the order here is part of the data. The gaps are deliberate
// test cases to preserve: the fourth row has no email, the fifth neither name nor telephone.
constexpr Judge Judges[] = {
    {"Mustermann", "Max", "Jagdgebrauchshundverein Musterstadt e. V.", "0000 111111", "max.mustermann@example.org"},
    {"Musterfrau", "Erika", "Teckelgruppe Beispielheim", "0000 222222", "erika.musterfrau@example.org"},
    {"Obermüller", "Anna", "Schweißhundestation Musterwald", "0000 444444", "anna.obermueller@example.org"},
    {"Beispiel", "Bernd", "Retriever-Freunde Irgendwo", "0000 555555", nullptr},
    {nullptr, "Jutta", "Vorstehhundeclub Beispieltal", nullptr, "jutta@example.org"},
    {"Müller", "Hans", "Drahthaar-Gruppe Nirgendwo", "0000 333333", "hans.mueller@example.org"},
    {"Testmann", "Otto", "Brackenverein Musterberg", "0000 777777", "otto.testmann@example.org"},
    {"Übermuster", "Paula", "Erdhundfreunde Probehausen", "0000 888888", "paula.uebermuster@example.org"},
};

struct Address {
    const char *name;
    const char *vorname;
    const char *strasse;
    // Text, because a number would lose the leading zeros: "0005" would become 5.
    const char *plz;
    const char *ort;
    const char *land; // nullptr: leave it to the column default
    const char *telefon;
    const char *mobil;
    const char *email;
    // Three states, unlike flag(): "Y", "N", or nullptr for NULL.
    const char *jagdschein;
    const char *jagdscheinnummer;
};

constexpr Address Addresses[] = {
    {"Mustermann", "Max", "Musterstraße 1", "00001", "Musterstadt", nullptr, "0000 111111", "0000 1234567",
     "max.mustermann@example.org", "Y", "JS-0000-001"},
    {"Musterfrau", "Erika", "Beispielweg 12a", "00002", "Beispielheim", "Deutschland", "0000 222222", nullptr,
     "erika.musterfrau@example.org", "N", nullptr},
    {"Müller", "Hans", "Am Probeacker 3", "00003", "Nirgendwo", nullptr, "0000 333333", "0000 7654321", nullptr, "Y",
     "JS-0000-003"},
    {"Beispiel", "Bernd", "Testgasse 5", "0005", "Beispieldorf", "Österreich", "0000 555555", nullptr,
     "bernd.beispiel@example.org", nullptr, nullptr},
    {"Obermüller", "Anna", "Waldweg 7", "00004", "Musterwald", nullptr, nullptr, "0000 5555555",
     "anna.obermueller@example.org", "Y", "JS-0000-004"},
    {"Testfrau", "Tina", "Hauptstraße 99", "0006", "Probeberg", "Schweiz", "0000 666666", "0000 6666666",
     "tina.testfrau@example.org", "N", nullptr},
    {"Übermuster", "Paula", "Gartenstraße 8", "00007", "Erprobungsfeld", nullptr, "0000 888888", nullptr,
     "paula.uebermuster@example.org", "Y", "JS-0000-007"},
    {"Demo", "Dieter", "Feldweg 2", "00008", "Irgendwo am See", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

} // namespace

void writeBreedDatabase(const QString &path) {
    ReplacingFile file(path);
    {
        // Declared before the statement, so it is destroyed after it; SQLite refuses a plain close
        // while statements are still open.
        const sqlite::DatabasePtr db = sqlite::open(file.workingPath());
        execute(db.get(), BreedTableSql);
        // One transaction for all rows; otherwise each INSERT would be committed on its own.
        execute(db.get(), QStringLiteral("BEGIN"));
        // Preparing has to wait until the table exists, since SQLite resolves table and column
        // names at this point.
        const sqlite::StatementPtr insert = prepare(db.get(), InsertBreedSql);
        const auto breeds = demoBreeds();
        for (std::size_t row = 0; row < breeds.size(); ++row) {
            const DemoBreed &breed = breeds[row];
            const QByteArray image = storedPicture(breed, row);
            const QByteArray nomen = breedNomenPdf(breed);
            insertBreed(insert.get(), qint64(row) + 1, breed.displayName(), breed.fci, QString::fromUtf8(breed.kuerzel),
                        breed.groupName(), breed.widerruf, image, nomen);
        }
        execute(db.get(), QStringLiteral("COMMIT"));
    }
    file.commit();
}

void writeRegisterDatabase(const QString &path) {
    ReplacingFile file(path);
    {
        const sqlite::DatabasePtr db = sqlite::open(file.workingPath());
        execute(db.get(),
                QStringLiteral("CREATE TABLE Richter (ID INTEGER PRIMARY KEY, Name VARCHAR(40), Vorname VARCHAR(40), "
                               "Verein VARCHAR(80), Telefon VARCHAR(30), Email VARCHAR(80))"));
        execute(db.get(),
                QStringLiteral("CREATE TABLE Adressen (ID INTEGER PRIMARY KEY, Name VARCHAR(40), Vorname VARCHAR(40), "
                               "Strasse VARCHAR(80), PLZ VARCHAR(10), Ort VARCHAR(60), "
                               "Land VARCHAR(40) DEFAULT 'Deutschland', Telefon VARCHAR(30), Mobil VARCHAR(30), "
                               "EMail VARCHAR(80), Jagdschein BOOLEAN, Jagdscheinnummer VARCHAR(30))"));
        execute(db.get(), QStringLiteral("BEGIN"));

        const sqlite::StatementPtr judge = prepare(
            db.get(), QStringLiteral(
                          "INSERT INTO Richter (ID, Name, Vorname, Verein, Telefon, Email) VALUES (?, ?, ?, ?, ?, ?)"));
        qint64 id = 0;
        for (const Judge &row : Judges)
            insertRow(judge.get(), {Value::integer(++id), text(row.name), text(row.vorname), text(row.verein),
                                    text(row.telefon), text(row.email)});

        // Rows without a country omit the column, so the declared default is what actually gets stored.
        const sqlite::StatementPtr withCountry =
            prepare(db.get(),
                    QStringLiteral("INSERT INTO Adressen (ID, Name, Vorname, Strasse, PLZ, Ort, Telefon, Mobil, EMail, "
                                   "Jagdschein, Jagdscheinnummer, Land) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        const sqlite::StatementPtr withoutCountry =
            prepare(db.get(),
                    QStringLiteral("INSERT INTO Adressen (ID, Name, Vorname, Strasse, PLZ, Ort, Telefon, Mobil, EMail, "
                                   "Jagdschein, Jagdscheinnummer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        id = 0;
        for (const Address &row : Addresses) {
            // Builds the values in the column order of both statements: the ID and ten fields fill
            // the first 11 parameters. Land stands last in withCountry, so it can simply be
            // appended as the twelfth.
            std::vector<Value> values{Value::integer(++id)};
            for (const char *field : {row.name, row.vorname, row.strasse, row.plz, row.ort, row.telefon, row.mobil,
                                      row.email, row.jagdschein, row.jagdscheinnummer})
                values.push_back(text(field));
            if (row.land)
                values.push_back(text(row.land));
            // The choice must follow the same test as the append above, or the number of values
            // would not match the placeholders.
            insertRow(row.land ? withCountry.get() : withoutCountry.get(), values);
        }
        execute(db.get(), QStringLiteral("COMMIT"));
    }
    file.commit();
}

// Zero is allowed: no breeds gives an empty table, and a size of 0 leaves the pictures unpadded
// and the PDFs at their minimum. The sizes are therefore targets, not upper limits.
void writeSyntheticBreedDatabase(const QString &path, int breeds, qint64 pictureBytes, qint64 documentBytes) {
    if (breeds < 0 || pictureBytes < 0 || documentBytes < 0)
        throw std::runtime_error("synthetic catalogue: counts and sizes must not be negative");

    // Re-binding a handful of ready-made blobs keeps the run disk-bound instead of paint-bound.
    constexpr int Variants = 4;
    std::vector<QByteArray> pictures;
    std::vector<QByteArray> documents;
    for (int variant = 0; variant < Variants; ++variant) {
        const QImage image = drawSyntheticPicture(variant, QSize(160, 120));
        // The two bits of the variant give the four combinations: 0 bare PNG, 1 bare JPEG, 2 PNG
        // with header, 3 JPEG with header.
        const bool jpeg = variant % 2 == 1;
        const QByteArray extension = jpeg ? QByteArray("jpeg") : QByteArray("png");
        const bool header = variant >= 2;
        // Takes the header off the target so that the stored blob, not the file inside it, comes
        // to pictureBytes. For 100000 bytes, variant 3 pads its JPEG to 100000 - (4 + 4) = 99992.
        // With a tiny target this can go negative, which the padding treats like any size the file
        // already exceeds.
        const qint64 fileBytes = pictureBytes - (header ? 4 + extension.size() : 0);
        const auto seed = quint32(variant + 1);
        const QByteArray file = jpeg ? padJpeg(encodePicture(image, PictureFormat::Jpeg), fileBytes, seed)
                                     : padPng(encodePicture(image, PictureFormat::Png), fileBytes, seed);
        pictures.push_back(header ? withExtensionHeader(extension, file) : file);
        documents.push_back(paddedPdf(QStringLiteral("Synthetische Rasse, Muster %1").arg(variant + 1), documentBytes,
                                      quint32(100 + variant)));
    }

    // Created only once the blobs are ready, so an encoding failure ends the run before the output
    // is begun.
    ReplacingFile file(path);
    {
        const sqlite::DatabasePtr db = sqlite::open(file.workingPath());
        // The engine's default page size, as a real catalogue has: the text columns then share few pages with
        // the blobs. The file is rebuilt from scratch on any failure, so journaling and syncing would only cost time.
        execute(db.get(), QStringLiteral("PRAGMA journal_mode = OFF"));
        // These settings must come before BEGIN, because SQLite does not change the synchronous
        // level inside a transaction.
        execute(db.get(), QStringLiteral("PRAGMA synchronous = OFF"));
        execute(db.get(), QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"));
        execute(db.get(), BreedTableSql);
        execute(db.get(), QStringLiteral("BEGIN"));
        const sqlite::StatementPtr insert = prepare(db.get(), InsertBreedSql);
        for (int row = 0; row < breeds; ++row) {
            const auto variant = std::size_t(row % Variants);
            const int number = row + 1;
            // Everything is derived from the row number, so runs are repeatable. Row 9 becomes ID
            // 10, "Synthetische Rasse 000010", FCI 11, S10, group index 2, flag N and variant 1.
            // FCI stays within 1 to 400, and the six-digit padding makes names sort in ID order up
            // to 999999.
            insertBreed(insert.get(), number,
                        QStringLiteral("Synthetische Rasse %1").arg(number, 6, 10, QLatin1Char('0')), number % 400 + 1,
                        QStringLiteral("S%1").arg(number),
                        QString::fromUtf8(Groups[std::size_t(row) % std::size(Groups)]), row % 5 == 0,
                        pictures[variant], documents[variant]);
        }
        execute(db.get(), QStringLiteral("COMMIT"));
    }
    // Must stay outside the block above, after the database has been closed.
    file.commit();
}

} // namespace hunde::demo
