/*
 * Checks the generated demo databases by reading them back through plain SQLite and through Qt's
 * image readers. The breed and register files are written once into a temporary folder before the
 * first test, and later tests open them read-only, while tests of replacing, failing and synthetic
 * output use paths of their own. Rows pass through one query helper that keeps storage classes
 * apart, so checks can tell text, blobs and NULL from each other. Picture blobs are split into
 * header and file and then decoded, and documents have their cross-reference tables followed. The
 * last part encodes images as GIF and compares the decoded pixels with the source.
 */
#include "DemoDatabase.h"
#include "GifEncoder.h"
#include "ReplacingFile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>
#include <QtEndian>

#include "data/Sqlite.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

using hunde::sqlite::DatabasePtr;
using hunde::sqlite::StatementPtr;
using Row = QVariantList;

// Without SQLITE_OPEN_CREATE a missing file is an error here; a new, empty database would only
// fail later, with a message about a missing table.
DatabasePtr openReadOnly(const QString &path) {
    sqlite3 *raw = nullptr;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // The handle goes to its owner before rc is looked at: SQLite usually hands one back even when
    // opening fails, and it has to be closed on the throwing path too.
    DatabasePtr db(raw);
    if (rc != SQLITE_OK)
        throw std::runtime_error("cannot open " + path.toStdString());
    return db;
}

// Keeps SQLite's storage class visible: INTEGER -> qint64, TEXT -> QString, BLOB -> QByteArray, NULL -> invalid.
QList<Row> query(sqlite3 *db, const char *sql) {
    sqlite3_stmt *raw = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string("cannot prepare ") + sql + ": " + sqlite3_errmsg(db));
    // From here on the statement is owned, so the throw at the end of the function finalizes it as
    // well. After a failed prepare raw is null and there was nothing to release.
    const StatementPtr statement(raw);
    QList<Row> rows;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
        Row row;
        for (int column = 0; column < sqlite3_column_count(raw); ++column) {
            // The type is asked before any value is fetched, because SQLite's column accessors
            // convert the value and the type is undefined after a conversion.
            switch (sqlite3_column_type(raw, column)) {
            case SQLITE_INTEGER:
                row << QVariant::fromValue<qint64>(sqlite3_column_int64(raw, column));
                break;
            case SQLITE_FLOAT:
                row << sqlite3_column_double(raw, column);
                break;
            case SQLITE_TEXT:
                row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(raw, column)),
                                         sqlite3_column_bytes(raw, column));
                break;
            case SQLITE_BLOB:
                // For a blob of zero length SQLite returns a null pointer. QByteArray accepts it,
                // and the variant still has the byte array type, so an empty blob stays distinct
                // from NULL.
                row << QByteArray(static_cast<const char *>(sqlite3_column_blob(raw, column)),
                                  sqlite3_column_bytes(raw, column));
                break;
            default:
                // NULL becomes an invalid variant, which is why the tests ask isValid() where a
                // column may be NULL.
                row << QVariant();
            }
        }
        rows << row;
    }
    // The loop ends on an error just as it does after the last row. Without this check a read that
    // broke off halfway would look like a shorter table.
    if (rc != SQLITE_DONE)
        throw std::runtime_error(std::string("query failed: ") + sqlite3_errmsg(db));
    return rows;
}

// Compares the exact type and does not ask whether the value converts: QVariant would turn a
// number into a string without complaint, hiding a wrong storage class.
bool isText(const QVariant &value) {
    return value.typeId() == QMetaType::QString;
}
bool isBlob(const QVariant &value) {
    return value.typeId() == QMetaType::QByteArray;
}

// Compared letter for letter with the Gruppe column, so the spelling here must stay the one the
// generated rows carry. The order has no meaning to the tests.
const QStringList Groups = {QStringLiteral("Vorstehhunde"),        QStringLiteral("Jagende Hunde"),
                            QStringLiteral("Stöberhunde"),         QStringLiteral("Schweißhunde"),
                            QStringLiteral("Apportierende Hunde"), QStringLiteral("Erdhunde"),
                            QStringLiteral("keine Zuuordnung")};

// The two parts of an Image blob after splitPicture has taken the optional header off.
struct StoredPicture {
    QByteArray extension; // empty for a bare picture file
    QByteArray file;
};

// The same rule a reader of the catalogue applies: a header only counts if its length and text are plausible.
StoredPicture splitPicture(const QByteArray &blob) {
    // A blob starting 04 00 00 00 "jpeg" has length 4, so the extension is bytes 4 to 7 and the
    // file starts at offset 8. A bare PNG starts 89 50 4E 47, which reads as a length far above 8,
    // and a bare JPEG's FF D8 FF E0 reads as a negative one; both fall through to the bare case.
    // The size test comes first because reading the length needs four bytes.
    if (blob.size() > 4) {
        const auto length = qFromLittleEndian<qint32>(blob.constData());
        // The last condition is strict, so at least one byte of the file must follow the
        // extension.
        if (length > 0 && length <= 8 && blob.size() > 4 + length) {
            const QByteArray extension = blob.mid(4, length);
            if (std::all_of(extension.begin(), extension.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
                return {extension, blob.mid(4 + length)};
        }
    }
    return {{}, blob};
}

// The reader gets neither a file name nor a format, so the answer comes from the content alone; it
// is empty when no image plugin recognises the bytes. The data must be set before the buffer is
// opened, since QBuffer refuses it afterwards.
QByteArray detectedFormat(const QByteArray &file) {
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    return QImageReader(&buffer).format();
}

// Headers may use the short spelling while Qt reports the long one. Other extensions pass
// unchanged.
QByteArray canonicalExtension(const QByteArray &extension) {
    if (extension == "jpg")
        return "jpeg";
    if (extension == "tif")
        return "tiff";
    return extension;
}

// Besides the markers at both ends, every cross-reference offset must point at its object:
// a hand-assembled PDF easily gets one of them wrong.
void verifyPdf(const QByteArray &pdf) {
    // A failed QVERIFY or QCOMPARE returns from this function only, not from the test that called
    // it. Callers therefore have to ask QTest::currentTestFailed() afterwards, or they would carry
    // on with a broken document.
    QVERIFY(pdf.startsWith("%PDF-"));
    QVERIFY(pdf.trimmed().endsWith("%%EOF"));
    const qsizetype marker = pdf.lastIndexOf("startxref");
    QVERIFY(marker > 0);
    bool ok = false;
    // The keyword is 9 characters long and the number stands on the line after it. From
    // "\n1234\n%%EOF" the first trim drops the leading line break, the split keeps "1234", and the
    // rest is ignored.
    const qsizetype xref = pdf.mid(marker + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    QVERIFY(ok);
    QVERIFY(xref > 0 && xref < marker);

    const QList<QByteArray> lines = pdf.mid(xref, marker - xref).split('\n');
    QCOMPARE(lines.value(0).trimmed(), QByteArray("xref"));
    const QList<QByteArray> range = lines.value(1).trimmed().split(' ');
    QCOMPARE(range.size(), 2);
    const int first = range[0].toInt();
    const int count = range[1].toInt();
    QVERIFY(count > 1);
    for (int i = 0; i < count; ++i) {
        const QByteArray entry = lines.value(2 + i).trimmed();
        // Entries ending in "f" are free and point at no object; object 0 is such an entry.
        // Trimming comes first because an entry may have a space or carriage return before its
        // line break.
        if (!entry.endsWith(" n"))
            continue;
        const QByteArray object = QByteArray::number(first + i) + " 0 obj";
        // An entry "0000000015 00000 n" at i = 1 in a table starting at 0 gives offset 15, where
        // the text "1 0 obj" must stand. An offset that is off by one byte already fails.
        QCOMPARE(pdf.mid(entry.left(10).toLongLong(), object.size()), object);
    }
}

// Describes a table in one comparable line, in column order. The table name is put into the SQL
// text because an identifier cannot be bound as a parameter; a table that does not exist yields no
// rows and so an empty string.
QString columnsOf(sqlite3 *db, const QString &table) {
    const QByteArray sql = "PRAGMA table_info(" + table.toUtf8() + ")";
    QStringList columns;
    for (const Row &row : query(db, sql.constData())) {
        // table_info returns cid, name, type, notnull, dflt_value and pk. The NOT NULL flag is
        // left out of the description, so a change to it goes unnoticed here.
        QString column = row[1].toString() + QLatin1Char(' ') + row[2].toString();
        if (row[5].toLongLong() > 0)
            column += QStringLiteral(" PK");
        // The default comes as SQL text with its quotes, so a column reads "Land VARCHAR(40)
        // DEFAULT 'Deutschland'". A column without a default has NULL here.
        if (row[4].isValid())
            column += QStringLiteral(" DEFAULT ") + row[4].toString();
        columns << column;
    }
    return columns.join(QStringLiteral(", "));
}

// A short write counts as failure too. The file is closed when the function returns, before the
// caller goes on to move or read it.
bool writeFile(const QString &path, const QByteArray &content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Each channel is a multiple of 51 from 0 to 255, which allows 6 * 6 * 6 = 216 colours, few enough
// for a GIF's table of 256. The fixed seed repeats the picture from run to run.
QImage paletteNoise(QSize size, quint32 seed) {
    QImage image(size, QImage::Format_RGB32);
    QRandomGenerator generator(seed);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(51 * generator.bounded(6), 51 * generator.bounded(6), 51 * generator.bounded(6)));
    return image;
}

} // namespace

// Qt Test runs the private slots in their declared order, calling a slot's _data partner first and
// then the slot once for each row it added. If initTestCase fails, none of the tests run.
class DemoDatabaseTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void tableSchema_data();
    void tableSchema();
    void breedRowsFitTheProgram();
    void knownBreeds_data();
    void knownBreeds();
    void everyPictureDecodes();
    void pictureMix_data();
    void pictureMix();
    void everyNomenIsAPdf();

    void registerPeople_data();
    void registerPeople();
    void registerOddRows();

    void replacesAnExistingFile();
    void replacementIsOneStep_data();
    void replacementIsOneStep();
    void failsWhenTheFolderIsMissing();

    void syntheticCatalogue_data();
    void syntheticCatalogue();
    void syntheticRejectsNegativeArguments();

    void gifRoundTrip_data();
    void gifRoundTrip();

private:
    // What the picture tests need to know about one breed's Image; the decoded pixels are not
    // kept.
    struct PictureInfo {
        qint64 id;
        QByteArray extension;
        QByteArray format;
        QSize size;
    };
    const QList<PictureInfo> &pictures();

    // Deletes the folder with everything in it on destruction, so databases opened below it are
    // held in local variables that are gone by then.
    QTemporaryDir m_dir;
    QString m_breedPath;
    QString m_registerPath;
    // Filled by pictures() on its first call and left unchanged afterwards.
    QList<PictureInfo> m_pictures;
};

void DemoDatabaseTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    m_breedPath = m_dir.filePath(QStringLiteral("hunde.db"));
    m_registerPath = m_dir.filePath(QStringLiteral("daten.db"));
    hunde::demo::writeBreedDatabase(m_breedPath);
    hunde::demo::writeRegisterDatabase(m_registerPath);
}

// Decodes the whole catalogue once, because pictureMix asks for it again for every data row. A
// picture that cannot be decoded is kept with an empty size, which everyPictureDecodes reports
// with its ID.
const QList<DemoDatabaseTest::PictureInfo> &DemoDatabaseTest::pictures() {
    if (m_pictures.isEmpty()) {
        const DatabasePtr db = openReadOnly(m_breedPath);
        for (const Row &row : query(db.get(), "SELECT ID, Image FROM Rasse ORDER BY ID")) {
            const StoredPicture stored = splitPicture(row[1].toByteArray());
            m_pictures.append({row[0].toLongLong(), stored.extension, detectedFormat(stored.file),
                               QImage::fromData(stored.file).size()});
        }
    }
    return m_pictures;
}

// The expected strings use the notation of columnsOf: column name, declared type, then PK and
// DEFAULT where they apply.
void DemoDatabaseTest::tableSchema_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("columns");

    QTest::newRow("Rasse") << "hunde.db"
                           << "Rasse"
                           << "ID INTEGER PK, Rasse VARCHAR(80), FCI INTEGER, Kuerzel VARCHAR(10), "
                              "Gruppe VARCHAR(40), Widerruf BOOLEAN, Image BLOB, Nomen BLOB";
    QTest::newRow("Richter") << "daten.db"
                             << "Richter"
                             << "ID INTEGER PK, Name VARCHAR(40), Vorname VARCHAR(40), Verein VARCHAR(80), "
                                "Telefon VARCHAR(30), Email VARCHAR(80)";
    QTest::newRow("Adressen") << "daten.db"
                              << "Adressen"
                              << "ID INTEGER PK, Name VARCHAR(40), Vorname VARCHAR(40), Strasse VARCHAR(80), "
                                 "PLZ VARCHAR(10), Ort VARCHAR(60), Land VARCHAR(40) DEFAULT 'Deutschland', "
                                 "Telefon VARCHAR(30), Mobil VARCHAR(30), EMail VARCHAR(80), Jagdschein BOOLEAN, "
                                 "Jagdscheinnummer VARCHAR(30)";
}

void DemoDatabaseTest::tableSchema() {
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, columns);

    const DatabasePtr db = openReadOnly(m_dir.filePath(file));
    // One string comparison covers names, types, order, primary key and defaults together, so a
    // column added or moved shows up as well.
    QCOMPARE(columnsOf(db.get(), table), columns);
}

void DemoDatabaseTest::breedRowsFitTheProgram() {
    const DatabasePtr db = openReadOnly(m_breedPath);
    const QList<Row> rows =
        query(db.get(), "SELECT ID, Rasse, FCI, Kuerzel, Gruppe, Widerruf, Image, Nomen FROM Rasse ORDER BY ID");
    QVERIFY2(rows.size() >= 50 && rows.size() <= 70, qPrintable(QString::number(rows.size())));

    QStringList names;
    QMap<QString, int> groupUse;
    int revocable = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows[i];
        const QString name = row[1].toString();
        // IDs must run from 1 to the number of rows without a gap, which the ORDER BY in the query
        // makes checkable by position.
        QCOMPARE(row[0].toLongLong(), qint64(i + 1));
        QVERIFY(isText(row[1]));
        QVERIFY2(!name.isEmpty() && name.size() <= 80 && name.front().isUpper(), qPrintable(name));
        // LongLong is what query() returns for INTEGER storage alone, so a number stored as text
        // or as a floating-point value fails here.
        QVERIFY2(row[2].typeId() == QMetaType::LongLong && row[2].toLongLong() > 0 && row[2].toLongLong() < 400,
                 qPrintable(name));
        QVERIFY2(isText(row[3]) && !row[3].toString().isEmpty() && row[3].toString().size() <= 10, qPrintable(name));
        QVERIFY2(Groups.contains(row[4].toString()), qPrintable(name + QStringLiteral(": ") + row[4].toString()));
        // A column declared BOOLEAN has numeric affinity in SQLite, but letters that do not look
        // like a number stay text, so the flag must come back as a string.
        QVERIFY2(isText(row[5]) && (row[5] == QStringLiteral("Y") || row[5] == QStringLiteral("N")), qPrintable(name));
        QVERIFY2(isBlob(row[6]) && isBlob(row[7]), qPrintable(name));
        names << name;
        ++groupUse[row[4].toString()];
        revocable += row[5] == QStringLiteral("Y") ? 1 : 0;
    }

    // A set drops duplicates, so equal sizes mean that no breed name occurs twice.
    QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
    for (const QString &group : Groups)
        QVERIFY2(groupUse.value(group) >= 2, qPrintable(group));
    // Both values of the flag must be represented, with "Y" in the minority: of 60 rows, 2 to 29
    // may have it.
    QVERIFY(revocable >= 2 && revocable < rows.size() / 2);

    // The program lists breeds by name; an ID order that happened to be alphabetical would hide a missing sort.
    QStringList sorted = names;
    std::sort(sorted.begin(), sorted.end(),
              [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
    // names is still in ID order here, as the rows were read.
    QVERIFY(sorted != names);
    // 0xd6 is "Ö". By plain code point it comes after "Z", while a German locale sorts it with
    // "O", so such a name tells the two ways of sorting apart.
    QVERIFY(std::any_of(names.begin(), names.end(), [](const QString &n) { return n.startsWith(QChar(0xd6)); }));
}

// FCI numbers are not unique, as the three dachshund rows with 148 show, so the name is what
// identifies a breed in this test.
void DemoDatabaseTest::knownBreeds_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("fci");
    QTest::addColumn<QString>("group");

    QTest::newRow("DD") << "Deutsch Drahthaar" << 98 << "Vorstehhunde";
    QTest::newRow("DK") << "Deutsch Kurzhaar" << 119 << "Vorstehhunde";
    QTest::newRow("DL") << "Deutsch Langhaar" << 117 << "Vorstehhunde";
    QTest::newRow("GM") << "Großer Münsterländer" << 118 << "Vorstehhunde";
    QTest::newRow("KlM") << "Kleiner Münsterländer" << 102 << "Vorstehhunde";
    QTest::newRow("Wei") << "Weimaraner" << 99 << "Vorstehhunde";
    QTest::newRow("English Setter") << "English Setter" << 2 << "Vorstehhunde";
    QTest::newRow("Irish Red Setter") << "Irish Red Setter" << 120 << "Vorstehhunde";
    QTest::newRow("Gordon Setter") << "Gordon Setter" << 6 << "Vorstehhunde";
    QTest::newRow("English Pointer") << "English Pointer" << 1 << "Vorstehhunde";
    QTest::newRow("LR") << "Labrador Retriever" << 122 << "Apportierende Hunde";
    QTest::newRow("GR") << "Golden Retriever" << 111 << "Apportierende Hunde";
    QTest::newRow("RD") << "Rauhhaardackel" << 148 << "Erdhunde";
    QTest::newRow("KD") << "Kurzhaardackel" << 148 << "Erdhunde";
    QTest::newRow("LD") << "Langhaardackel" << 148 << "Erdhunde";
    QTest::newRow("DJT") << "Deutscher Jagdterrier" << 103 << "Erdhunde";
    QTest::newRow("BGS") << "Bayerischer Gebirgsschweißhund" << 217 << "Schweißhunde";
    QTest::newRow("HS") << "Hannoverscher Schweißhund" << 213 << "Schweißhunde";
    QTest::newRow("DW") << "Deutscher Wachtelhund" << 104 << "Stöberhunde";
    QTest::newRow("Beagle") << "Beagle" << 161 << "Jagende Hunde";
    QTest::newRow("Brandlbracke") << "Österreichische Glatthaarige Bracke" << 63 << "Jagende Hunde";
}

void DemoDatabaseTest::knownBreeds() {
    QFETCH(QString, name);
    QFETCH(int, fci);
    QFETCH(QString, group);

    const DatabasePtr db = openReadOnly(m_breedPath);
    QList<Row> matches;
    for (const Row &row : query(db.get(), "SELECT Rasse, FCI, Gruppe FROM Rasse"))
        if (row[0].toString() == name)
            matches << row;
    // Exactly one match is required, which rules out duplicates and also protects the two accesses
    // to matches[0] below.
    QCOMPARE(matches.size(), 1);
    QCOMPARE(matches[0][1].toLongLong(), qint64(fci));
    QCOMPARE(matches[0][2].toString(), group);
}

void DemoDatabaseTest::everyPictureDecodes() {
    int jpegOrPng = 0;
    bool portrait = false;
    for (const PictureInfo &picture : pictures()) {
        const QString id = QString::number(picture.id);
        // An empty size is the sign of a picture that did not decode.
        QVERIFY2(!picture.size.isEmpty(), qPrintable(id));
        QVERIFY2(picture.size.width() >= 240 && picture.size.width() <= 800, qPrintable(id));
        QVERIFY2(picture.size.height() >= 240 && picture.size.height() <= 800, qPrintable(id));
        // A bare file has no stated extension to compare. With a header, the extension must name
        // the format found in the content, "jpg" counting as "jpeg".
        if (!picture.extension.isEmpty())
            QVERIFY2(canonicalExtension(picture.extension) == picture.format, qPrintable(id));
        // The conditional binds more loosely than the two comparisons, so 1 is added when either
        // format matches.
        jpegOrPng += picture.format == "jpeg" || picture.format == "png" ? 1 : 0;
        portrait = portrait || picture.size.height() > picture.size.width();
    }
    // More than half must be JPEG or PNG. Doubling the count avoids a rounding division: 30 of 60
    // is not enough, 31 is.
    QVERIFY(qsizetype(jpegOrPng) * 2 > pictures().size());
    QVERIFY(portrait);
}

void DemoDatabaseTest::pictureMix_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<QByteArray>("extension"); // "" bare file, "*" either layout
    QTest::addColumn<int>("atLeast");

    QTest::newRow("JPEG with header jpeg") << QByteArray("jpeg") << QByteArray("jpeg") << 1;
    QTest::newRow("JPEG with header jpg") << QByteArray("jpeg") << QByteArray("jpg") << 1;
    // The default-constructed array compares equal to the empty extension splitPicture returns for
    // a bare file, so this row counts files without a header.
    QTest::newRow("JPEG bare") << QByteArray("jpeg") << QByteArray() << 1;
    QTest::newRow("PNG with header") << QByteArray("png") << QByteArray("png") << 1;
    QTest::newRow("PNG bare") << QByteArray("png") << QByteArray() << 1;
    QTest::newRow("BMP") << QByteArray("bmp") << QByteArray("*") << 2;
    QTest::newRow("GIF") << QByteArray("gif") << QByteArray("*") << 2;
    QTest::newRow("TIFF") << QByteArray("tiff") << QByteArray("*") << 2;
}

void DemoDatabaseTest::pictureMix() {
    QFETCH(QByteArray, format);
    QFETCH(QByteArray, extension);
    QFETCH(int, atLeast);

    // "*" accepts a picture with or without a header; any other value, the empty one included,
    // must equal the extension exactly.
    const auto count = std::count_if(pictures().begin(), pictures().end(), [&](const PictureInfo &picture) {
        return picture.format == format && (extension == "*" || picture.extension == extension);
    });
    QVERIFY2(count >= atLeast, qPrintable(QString::number(count)));
}

void DemoDatabaseTest::everyNomenIsAPdf() {
    const DatabasePtr db = openReadOnly(m_breedPath);
    for (const Row &row : query(db.get(), "SELECT Rasse, Nomen FROM Rasse")) {
        const QByteArray pdf = row[1].toByteArray();
        verifyPdf(pdf);
        // verifyPdf cannot end this loop by itself. Stopping here adds the breed's name to the
        // report, which the failed check does not mention.
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(row[0].toString()));
    }
}

// The two tables spell the mail column differently and have one and two phone columns, so the
// column names are part of the data.
void DemoDatabaseTest::registerPeople_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QStringList>("phones");

    QTest::newRow("Richter") << "Richter"
                             << "Email" << QStringList{QStringLiteral("Telefon")};
    QTest::newRow("Adressen") << "Adressen"
                              << "EMail" << QStringList{QStringLiteral("Telefon"), QStringLiteral("Mobil")};
}

void DemoDatabaseTest::registerPeople() {
    QFETCH(QString, table);
    QFETCH(QString, email);
    QFETCH(QStringList, phones);

    const DatabasePtr db = openReadOnly(m_registerPath);
    // For Adressen this gives "SELECT Name, EMail, Telefon,Mobil FROM Adressen". Column and table
    // names cannot be bound as parameters, and the ones used here come from the rows above.
    const QByteArray sql = QStringLiteral("SELECT Name, %1, %2 FROM %3").arg(email, phones.join(u','), table).toUtf8();
    const QList<Row> rows = query(db.get(), sql.constData());
    QVERIFY(rows.size() >= 6 && rows.size() <= 12);

    QStringList names;
    for (const Row &row : rows) {
        names << row[0].toString();
        // A missing address is allowed, but one that is present must lie in the domain reserved
        // for examples, so that it cannot belong to a real person.
        QVERIFY2(!row[1].isValid() || row[1].toString().endsWith(QStringLiteral("@example.org")),
                 qPrintable(row[1].toString()));
        // Columns from index 2 on are the phones, one or two depending on the table. NULL is
        // allowed here too; otherwise the number needs the placeholder prefix.
        for (qsizetype i = 2; i < row.size(); ++i)
            QVERIFY2(!row[i].isValid() || row[i].toString().startsWith(QStringLiteral("0000 ")),
                     qPrintable(row[i].toString()));
    }
    // Both a name and a longer name containing it, so searching for "Müller" has to find two people.
    QVERIFY(names.contains(QStringLiteral("Müller")));
    // The longer name contains the shorter one with a small "m", so a search has to ignore case to
    // find both.
    QVERIFY(names.contains(QStringLiteral("Obermüller")));
}

void DemoDatabaseTest::registerOddRows() {
    const DatabasePtr db = openReadOnly(m_registerPath);
    // value() yields an invalid variant when there is no row or column, which converts to 0 and
    // fails the comparison, where an index would go out of range.
    QCOMPARE(query(db.get(), "SELECT COUNT(*) FROM Richter WHERE Name IS NULL").value(0).value(0).toLongLong(), 1);

    QSet<QString> licences;
    for (const Row &row : query(db.get(), "SELECT Jagdschein, Land FROM Adressen")) {
        // NULL gets a word of its own, so the set can show that all three states of the flag occur
        // and that no fourth one does.
        licences << (row[0].isValid() ? row[0].toString() : QStringLiteral("NULL"));
        // Also rules out NULL: although the column has a default, an explicit NULL would be stored
        // as one.
        QVERIFY(isText(row[1]));
    }
    QCOMPARE(licences, (QSet<QString>{QStringLiteral("Y"), QStringLiteral("N"), QStringLiteral("NULL")}));
    QVERIFY(query(db.get(), "SELECT COUNT(*) FROM Adressen WHERE Land = 'Deutschland'")[0][0].toLongLong() >= 2);
}

void DemoDatabaseTest::replacesAnExistingFile() {
    const QString path = m_dir.filePath(QStringLiteral("replaced.db"));
    {
        // The block ends the file's life before the database is written: its content is flushed by
        // then, and Windows would not let a file that is still open be replaced.
        QFile stale(path);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("this is not an SQLite database, only something in the way");
    }
    hunde::demo::writeRegisterDatabase(path);
    const DatabasePtr db = openReadOnly(path);
    // Opening alone proves little, since SQLite reads the file's header only when the first
    // statement needs it. This query would fail if the old text were still there.
    QVERIFY(query(db.get(), "SELECT COUNT(*) FROM Adressen")[0][0].toLongLong() > 0);
}

// Crosses a present or absent target with a move that succeeds or fails. After a failed move the
// target must be as it was before, "old" or absent.
void DemoDatabaseTest::replacementIsOneStep_data() {
    QTest::addColumn<bool>("oldFile");
    QTest::addColumn<bool>("newFileComplete");
    QTest::addColumn<QByteArray>("expected"); // the target's content afterwards; empty: no target at all

    QTest::newRow("replaces the old file") << true << true << QByteArray("new");
    QTest::newRow("creates a missing file") << false << true << QByteArray("new");
    QTest::newRow("failed move keeps the old file") << true << false << QByteArray("old");
    QTest::newRow("failed move creates nothing") << false << false << QByteArray();
}

// The move is the only step between the old and the new catalogue: should it fail, the old one must still be there.
void DemoDatabaseTest::replacementIsOneStep() {
    QFETCH(bool, oldFile);
    QFETCH(bool, newFileComplete);
    QFETCH(QByteArray, expected);

    // A folder of its own for each data row, so that the listing at the end shows what this one
    // replacement left and nothing from other tests.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("hunde.db"));
    if (oldFile)
        QVERIFY(writeFile(target, "old"));
    {
        // The block destroys the object before the folder is inspected, so whatever it tidies up
        // in its destructor has happened by then.
        hunde::demo::detail::ReplacingFile file(target);
        // Without a finished file under the working name the move has nothing to move, so it fails.
        if (newFileComplete)
            QVERIFY(writeFile(file.workingPath(), "new"));
        bool failed = false;
        // Catching the exception here lets the checks below run for the failing rows too. An
        // exception of another type is not caught and fails the test.
        try {
            file.commit();
        } catch (const std::runtime_error &) {
            failed = true;
        }
        QCOMPARE(failed, !newFileComplete);
    }

    QFile result(target);
    QCOMPARE(result.exists(), !expected.isEmpty());
    if (!expected.isEmpty()) {
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), expected);
    }
    // Neither outcome leaves the working file behind.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    // Names every file in the folder, so a leftover under any name is noticed, not just one under
    // the working name.
    QCOMPARE(left, expected.isEmpty() ? QStringList() : QStringList{QStringLiteral("hunde.db")});
}

// Both writers must report the missing folder by throwing; they may not create it or return as if
// the file had been written.
void DemoDatabaseTest::failsWhenTheFolderIsMissing() {
    const QString path = m_dir.filePath(QStringLiteral("no/such/folder/daten.db"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, hunde::demo::writeRegisterDatabase(path));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, hunde::demo::writeSyntheticBreedDatabase(path, 2, 1000, 1000));
    QVERIFY(!QFile::exists(path));
}

// exactSizes says whether the blobs must have the requested number of bytes. It is false for the
// row asking for 10 bytes, too few for a valid picture or document, where the files still have to
// be readable.
void DemoDatabaseTest::syntheticCatalogue_data() {
    QTest::addColumn<int>("breeds");
    QTest::addColumn<qint64>("pictureBytes");
    QTest::addColumn<qint64>("documentBytes");
    QTest::addColumn<bool>("exactSizes");

    QTest::newRow("50 rows") << 50 << qint64(20'000) << qint64(40'000) << true;
    QTest::newRow("large blobs") << 3 << qint64(150'000) << qint64(430'000) << true;
    QTest::newRow("empty") << 0 << qint64(20'000) << qint64(40'000) << true;
    QTest::newRow("below the smallest files") << 4 << qint64(10) << qint64(10) << false;
}

void DemoDatabaseTest::syntheticCatalogue() {
    QFETCH(int, breeds);
    QFETCH(qint64, pictureBytes);
    QFETCH(qint64, documentBytes);
    QFETCH(bool, exactSizes);

    // Every data row writes to the same path, so from the second row on the writer also has to
    // replace an existing catalogue. The connection of the previous row is closed by then, as it
    // was local to that call.
    const QString path = m_dir.filePath(QStringLiteral("synthetic.db"));
    hunde::demo::writeSyntheticBreedDatabase(path, breeds, pictureBytes, documentBytes);

    const DatabasePtr db = openReadOnly(path);
    QCOMPARE(columnsOf(db.get(), QStringLiteral("Rasse")),
             QStringLiteral("ID INTEGER PK, Rasse VARCHAR(80), FCI INTEGER, Kuerzel VARCHAR(10), "
                            "Gruppe VARCHAR(40), Widerruf BOOLEAN, Image BLOB, Nomen BLOB"));
    const QList<Row> rows = query(db.get(), "SELECT Rasse, Gruppe, Widerruf, Image, Nomen, FCI FROM Rasse");
    QCOMPARE(rows.size(), breeds);

    QSet<QString> names;
    for (const Row &row : rows) {
        names << row[0].toString();
        QVERIFY(Groups.contains(row[1].toString()));
        QVERIFY(row[2] == QStringLiteral("Y") || row[2] == QStringLiteral("N"));
        QVERIFY(row[5].toLongLong() > 0);

        const QByteArray image = row[3].toByteArray();
        // The picture must decode even when it was brought up to a requested size, and whether or
        // not the blob has a header.
        QVERIFY(!QImage::fromData(splitPicture(image).file).isNull());
        const QByteArray nomen = row[4].toByteArray();
        verifyPdf(nomen);
        // The failure is already recorded by verifyPdf, so leaving is enough; going on would
        // repeat it for further rows.
        if (QTest::currentTestFailed())
            return;
        if (exactSizes) {
            // Measures the whole blob as stored, with a header if there is one, not just the
            // picture file inside it.
            QCOMPARE(image.size(), pictureBytes);
            QCOMPARE(nomen.size(), documentBytes);
        }
    }
    // As many distinct names as breeds means none is repeated. For the empty catalogue both sides
    // are 0.
    QCOMPARE(names.size(), breeds);
}

// Tries a negative row count and a negative picture size separately, then checks that neither
// rejected call left a file at the path.
void DemoDatabaseTest::syntheticRejectsNegativeArguments() {
    const QString path = m_dir.filePath(QStringLiteral("negative.db"));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, hunde::demo::writeSyntheticBreedDatabase(path, -1, 100, 100));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, hunde::demo::writeSyntheticBreedDatabase(path, 1, -100, 100));
    QVERIFY(!QFile::exists(path));
}

// tolerance is the largest difference allowed in any one colour channel of any pixel; 0 demands an
// exact round trip.
void DemoDatabaseTest::gifRoundTrip_data() {
    QTest::addColumn<QImage>("image");
    QTest::addColumn<int>("tolerance");

    QImage single(1, 1, QImage::Format_RGB32);
    single.fill(qRgb(255, 0, 0));
    QTest::newRow("single pixel") << single << 0;

    // Random pixels fill the 4096-entry code table again and again, forcing resets mid-stream.
    QTest::newRow("palette noise") << paletteNoise(QSize(300, 200), 7) << 0;
    // A width of 5000 is 0x1388, so both bytes of the GIF's 16-bit width field matter, which the
    // widths up to 255 do not test.
    QTest::newRow("one long row") << paletteNoise(QSize(5000, 1), 11) << 0;

    QImage solid(640, 480, QImage::Format_RGB32);
    // All three channels are multiples of 51, like those of paletteNoise, and the row demands them
    // back exactly. The long run of one colour is the opposite of noise for the compression.
    solid.fill(qRgb(51, 102, 153));
    QTest::newRow("solid colour") << solid << 0;

    QImage greys(256, 8, QImage::Format_RGB32);
    for (int x = 0; x < 256; ++x)
        for (int y = 0; y < 8; ++y)
            greys.setPixel(x, y, qRgb(x, x, x));
    QTest::newRow("grey ramp") << greys << 4;

    QImage colours(97, 61, QImage::Format_ARGB32);
    // Red and green reach the full range, since the last x is 96 and the last y is 60; x = 48
    // gives 48 * 255 / 96 = 127. Blue wraps around at 256, which makes neighbouring pixels jump.
    // There are far more colours than a GIF table holds, so an exact result is not expected.
    for (int y = 0; y < colours.height(); ++y)
        for (int x = 0; x < colours.width(); ++x)
            colours.setPixel(x, y, qRgba(x * 255 / 96, y * 255 / 60, (x * y) % 256, 255));
    QTest::newRow("arbitrary colours") << colours << 45;
}

void DemoDatabaseTest::gifRoundTrip() {
    QFETCH(QImage, image);
    QFETCH(int, tolerance);

    const QByteArray gif = hunde::demo::encodeGif(image);
    QVERIFY(gif.startsWith("GIF89a"));
    QCOMPARE(detectedFormat(gif), QByteArray("gif"));
    const QImage decoded = QImage::fromData(gif, "gif").convertToFormat(QImage::Format_RGB32);
    // Also stops the test after a failed decode, whose image is null, before the loop would read
    // pixels outside it.
    QCOMPARE(decoded.size(), image.size());

    // The largest error over the whole image is collected first and judged once, so a failure
    // reports how far off the encoder is and not merely the first differing pixel.
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb expected = image.pixel(x, y);
            const QRgb actual = decoded.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(expected) - qRed(actual)),
                              std::abs(qGreen(expected) - qGreen(actual)), std::abs(qBlue(expected) - qBlue(actual))});
        }
    }
    QVERIFY2(worst <= tolerance, qPrintable(QStringLiteral("worst channel error %1").arg(worst)));
}

// Supplies main() with the application object the image classes work under. The moc file is
// included after it because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(DemoDatabaseTest)
#include "tst_demo_database.moc"
