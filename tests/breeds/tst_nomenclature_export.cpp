/*
 * Runs the export of a breed's document against real database files and checks three things: the
 * returned path or failure message, the bytes written, and the complete listing of a temporary
 * folder. A test usually fills the table through writeBreeds, opens the query through openBreeds,
 * calls exportFrom, and compares sandboxEntries with the list it expects. That order matters,
 * since the query reads whatever the database file holds when it is opened. The sandbox, paths,
 * connection and query are members, built by init and openBreeds and dropped by cleanup, so that
 * no test sees another's files. Several tests depend on the system and skip themselves elsewhere.
 */
#include "breeds/NomenclatureExport.h"
#include "data/Connection.h"
#include "data/DataTestSupport.h"
#include "data/Failure.h"
#include "data/Query.h"
#include "support/Fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace hunde;

namespace {

// One row to insert. Both values are QVariant because the tests store integers, text, blobs and
// NULL in the same columns; a default QVariant is bound as NULL.
struct Breed {
    QVariant fci;
    QVariant nomen;
};

// What one press of the button ends in: the exported file's path, or the failure's message.
struct Outcome {
    // Only one of the two is filled: a normal return leaves the failure empty, a caught Failure
    // leaves the path empty. The tests compare both, so that a message together with a path would
    // be noticed.
    QString path;
    QString failure;
};

// Turns the exception into a value that can be compared. Only Failure is caught; an exception of
// another type leaves the test function and is not mistaken for an expected message.
Outcome exportFrom(const Query &query, const QString &programFolder) {
    try {
        return {exportNomenclature(query, programFolder), {}};
    } catch (const Failure &failure) {
        return {{}, failure.message()};
    }
}

// Reads the file back as raw bytes. If it cannot be opened, the reason is returned in place of the
// contents, because an empty array would match the tests that expect an empty document.
QByteArray contents(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<cannot be read: ") + file.errorString().toUtf8() + '>';
    return file.readAll();
}

// Text with a zero byte inside stays text when it is bound: the engine is given its whole length.
QString withZero(const char *before, const char *after) {
    // Joined from two pieces because fromLatin1 on a plain C string stops at the first zero byte.
    // withZero("a", "b") gives three characters: a, the zero, b.
    return QString::fromLatin1(before) + QChar(0) + QString::fromLatin1(after);
}

} // namespace

// The export of the current breed's document from a real query, into a program folder inside a sandbox that holds
// nothing else but the database: whatever the export writes, wherever, shows up in the sandbox's listing.
class TestNomenclatureExport : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each data row, not just once per function, so each row
    // starts with a new sandbox.
    void init();
    void cleanup();

    // Qt Test finds the rows of a test by name: documents_data fills the table from which
    // documents fetches. Renaming one of a pair without the other separates them.
    void documents_data();
    void documents();
    void twoBreedsTwoFiles();
    void pressingAgainReplacesTheWholeFile();
    void noCurrentRow();
    void programFolders_data();
    void programFolders();
    void hostileFci_data();
    void hostileFci();
    void longFci_data();
    void longFci();
    void creationFailures_data();
    void creationFailures();
    void windowsLinkOfTheFileNameIsLeftAlone();
    void windowsCreationFailures_data();
    void windowsCreationFailures();
    void missingColumns_data();
    void missingColumns();
    void writeFailureLeavesNoFile();
    void readFailureLeavesNoFile();
    void documentOfARowGoneLeavesNoFile();

private:
    QString makeProgramFolder(const QString &name) const;
    bool writeBreeds(const QList<Breed> &breeds, const QString &nomenType = QStringLiteral("BLOB"));
    bool openBreeds(const QString &condition = {});
    QStringList sandboxEntries() const;
    QStringList entriesWith(const QStringList &more) const;
    // Has no separator at its end; callers add "/" and the file's name themselves.
    QString temp() const { return m_program + QStringLiteral("/temp"); }

    // The members are destroyed in reverse order of declaration: first the query, then the
    // connection it points to, and the folder holding the database last. Keep the declarations in
    // this order.
    std::unique_ptr<QTemporaryDir> m_sandbox;
    QString m_database;
    QString m_program;
    std::unique_ptr<Connection> m_connection;
    std::unique_ptr<Query> m_query;
};

// Prepares the folders only. The database file appears when a test creates its table, so a test
// that lists "hunde.db" must have written it first.
void TestNomenclatureExport::init() {
    m_sandbox = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_sandbox->isValid(), qPrintable(m_sandbox->errorString()));
    m_database = m_sandbox->filePath(QStringLiteral("hunde.db"));
    m_program = makeProgramFolder(QStringLiteral("prog"));
    QVERIFY(!m_program.isEmpty());
}

// The query holds a plain pointer to the connection, so it goes first. The connection goes before
// the sandbox because Windows does not delete a file that is still open.
void TestNomenclatureExport::cleanup() {
    m_query.reset();
    m_connection.reset();
    m_sandbox.reset();
}

// Creates the folder together with its "temp" and returns the folder's path, or an empty string if
// that fails, which callers check with isEmpty.
QString TestNomenclatureExport::makeProgramFolder(const QString &name) const {
    const QString folder = m_sandbox->filePath(name);
    return QDir().mkpath(folder + QStringLiteral("/temp")) ? folder : QString();
}

// Creates the table and inserts the breeds with IDs counting from 1 in list order. Returns false
// at the first statement that fails. The database object is local, so it is gone before openBreeds
// makes its own connection.
bool TestNomenclatureExport::writeBreeds(const QList<Breed> &breeds, const QString &nomenType) {
    TestDatabase db(m_database);
    QString create = QString::fromLatin1(BreedTable);
    // Swaps the declared type of the one column by matching the exact text "Nomen BLOB" in
    // BreedTable, so the spelling there and here must agree. With the default type the statement
    // stays as it was.
    create.replace(QStringLiteral("Nomen BLOB"), QStringLiteral("Nomen ") + nomenType);
    if (!db.exec(create))
        return false;
    for (int i = 0; i < breeds.size(); ++i) {
        if (!db.exec(QStringLiteral("INSERT INTO Rasse (ID, Rasse, FCI, Nomen) VALUES (?, ?, ?, ?)"),
                     {i + 1, QStringLiteral("Rasse %1").arg(i + 1), breeds[i].fci, breeds[i].nomen}))
            return false;
    }
    return true;
}

// Opens the breeds sorted by ID, so that record 1 is the first breed given to writeBreeds; the
// tests that call next or last rely on this. The condition narrows the rows, and an empty one is
// the default.
bool TestNomenclatureExport::openBreeds(const QString &condition) {
    // An earlier query must go before its connection is replaced on the next line, or it would be
    // left pointing to a destroyed object.
    m_query.reset();
    m_connection = std::make_unique<Connection>(QStringLiteral("ZConnection1"), m_database);
    m_query = std::make_unique<Query>(QStringLiteral("ZQueryRasse"), m_connection.get(), true);
    m_query->setStatement({QStringLiteral("Rasse"), condition, QStringLiteral("ID"), {}});
    // An empty text means that open raised no failure. The message goes to the test log, since the
    // caller's QVERIFY would only show a bare false.
    const QString failure = failureOf([this] { m_query->open(); });
    if (!failure.isEmpty())
        qWarning("the breeds cannot be opened: %s", qPrintable(failure));
    return failure.isEmpty();
}

// Every file, folder and link in the sandbox, relative to it and sorted.
QStringList TestNomenclatureExport::sandboxEntries() const {
    // Hidden and System are needed to see entries that a plain listing omits, such as a FIFO.
    // Links are listed but not followed, because the iterator is not told to follow them. Sorting
    // removes the file system's own order from the comparison.
    const QDir root(m_sandbox->path());
    QStringList entries;
    QDirIterator it(root.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << root.relativeFilePath(it.next());
    entries.sort();
    return entries;
}

// The sandbox as every test starts it, and the given entries besides.
QStringList TestNomenclatureExport::entriesWith(const QStringList &more) const {
    // Sorted the same way as sandboxEntries, so callers may give their entries in any order. An
    // empty list means that the export left nothing behind.
    QStringList entries =
        QStringList{QStringLiteral("hunde.db"), QStringLiteral("prog"), QStringLiteral("prog/temp")} + more;
    entries.sort();
    return entries;
}

// The rows vary how the two values are stored. The kind of the stored value decides how the
// document is read, not the column's declared type: a blob is written whole, text ends at its
// first zero byte.
void TestNomenclatureExport::documents_data() {
    QTest::addColumn<QString>("nomenType");
    QTest::addColumn<QVariant>("fci");
    QTest::addColumn<QVariant>("nomen");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray pdf = randomBytes(5000, 1);
    // 3 MiB and 17 bytes make 3145745, an odd number, so a copy in pieces of any even size ends
    // with a partial piece.
    const QByteArray large = randomBytes(3 * 1024 * 1024 + 17, 2);
    const QString blob = QStringLiteral("BLOB");
    const QString text = QStringLiteral("TEXT");
    QTest::newRow("document") << blob << QVariant(149) << QVariant(pdf) << "Nomenklatur_FCI_149.pdf" << pdf;
    QTest::newRow("large document") << blob << QVariant(63) << QVariant(large) << "Nomenklatur_FCI_63.pdf" << large;
    // A NULL number leaves its place in the name empty, and the document is still exported.
    QTest::newRow("NULL FCI") << blob << QVariant() << QVariant(pdf) << "Nomenklatur_FCI_.pdf" << pdf;
    QTest::newRow("FCI as text") << blob << QVariant(QStringLiteral("149a")) << QVariant(pdf)
                                 << "Nomenklatur_FCI_149a.pdf" << pdf;
    // QByteArray("") is empty but not null, so this row is meant to store a blob of length zero,
    // while the "NULL document" row stores no value at all. Both end in an existing file of 0
    // bytes.
    QTest::newRow("empty document") << blob << QVariant(149) << QVariant(QByteArray("")) << "Nomenklatur_FCI_149.pdf"
                                    << QByteArray();
    QTest::newRow("NULL document") << blob << QVariant(149) << QVariant() << "Nomenklatur_FCI_149.pdf" << QByteArray();
    // The length must be given: without it the array would end at the first zero byte and hold 4
    // bytes, not 10 (4 for "%PDF", 2 zeros, 4 for "tail").
    QTest::newRow("zero bytes in a blob stay") << blob << QVariant(149) << QVariant(QByteArray("%PDF\0\0tail", 10))
                                               << "Nomenklatur_FCI_149.pdf" << QByteArray("%PDF\0\0tail", 10);
    // The stored text has 13 characters, "%PDF-1.4", a zero and "Rest"; only the first 8 reach the
    // file.
    QTest::newRow("text ends at its first zero byte") << blob << QVariant(149) << QVariant(withZero("%PDF-1.4", "Rest"))
                                                      << "Nomenklatur_FCI_149.pdf" << QByteArray("%PDF-1.4");
    QTest::newRow("text without zero byte") << blob << QVariant(149) << QVariant(QStringLiteral("%PDF-1.4 Text"))
                                            << "Nomenklatur_FCI_149.pdf" << QByteArray("%PDF-1.4 Text");
    QTest::newRow("integer reads as its text")
        << blob << QVariant(149) << QVariant(42) << "Nomenklatur_FCI_149.pdf" << QByteArray("42");
    // SQLite's TEXT affinity converts numbers but leaves blobs as they are, so the random bytes,
    // zeros among them, must come back complete.
    QTest::newRow("TEXT column: blob whole")
        << text << QVariant(149) << QVariant(pdf) << "Nomenklatur_FCI_149.pdf" << pdf;
    QTest::newRow("TEXT column: text ends at its first zero byte")
        << text << QVariant(149) << QVariant(withZero("%PDF-1.4", "Rest")) << "Nomenklatur_FCI_149.pdf"
        << QByteArray("%PDF-1.4");
}

void TestNomenclatureExport::documents() {
    QFETCH(QString, nomenType);
    QFETCH(QVariant, fci);
    QFETCH(QVariant, nomen);
    QFETCH(QString, name);
    QFETCH(QByteArray, expected);

    QVERIFY(writeBreeds({{fci, nomen}}, nomenType));
    QVERIFY(openBreeds());
    const Outcome outcome = exportFrom(*m_query, m_program);
    // The failure is compared first, so that a failed export shows its message in the log and not
    // merely a wrong path.
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.path, temp() + QLatin1Char('/') + name);
    QCOMPARE(contents(outcome.path), expected);
    // The whole sandbox is compared, which also catches a helper file left beside the document or
    // anything written outside "temp".
    QCOMPARE(sandboxEntries(), entriesWith({QStringLiteral("prog/temp/") + name}));
}

// Exports two rows from one open query. The second file must follow the move to the next record,
// and the first must still hold its own bytes afterwards, which is why the contents are compared
// only after both exports.
void TestNomenclatureExport::twoBreedsTwoFiles() {
    const QByteArray first = randomBytes(7000, 3);
    const QByteArray second = randomBytes(6000, 4);
    QVERIFY(writeBreeds({{149, first}, {63, second}}));
    QVERIFY(openBreeds());

    const Outcome one = exportFrom(*m_query, m_program);
    m_query->next();
    const Outcome two = exportFrom(*m_query, m_program);
    QCOMPARE(one.failure, QString());
    QCOMPARE(two.failure, QString());
    QCOMPARE(one.path, temp() + QStringLiteral("/Nomenklatur_FCI_149.pdf"));
    QCOMPARE(two.path, temp() + QStringLiteral("/Nomenklatur_FCI_63.pdf"));
    QCOMPARE(contents(one.path), first);
    QCOMPARE(contents(two.path), second);
    QCOMPARE(sandboxEntries(), entriesWith({QStringLiteral("prog/temp/Nomenklatur_FCI_149.pdf"),
                                            QStringLiteral("prog/temp/Nomenklatur_FCI_63.pdf")}));
}

// Each document is shorter than the one it replaces: 20000 bytes, then 1000, then 13. If the old
// file were overwritten without being cut, its tail would remain and the comparison of contents
// would fail.
void TestNomenclatureExport::pressingAgainReplacesTheWholeFile() {
    const QByteArray document = randomBytes(1000, 5);
    const QByteArray shorter("%PDF-1.7 kurz");
    QVERIFY(writeBreeds({{149, document}}));
    const QString path = temp() + QStringLiteral("/Nomenklatur_FCI_149.pdf");
    {
        // A longer document of an earlier run, perhaps of another catalogue.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        QVERIFY(old.write(QByteArray(20000, 'X')) == 20000);
    }
    QVERIFY(openBreeds());

    Outcome outcome = exportFrom(*m_query, m_program);
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.path, path);
    QCOMPARE(contents(path), document);

    // The document changes in the file between the two presses; the finished read lets the other connection write.
    QCOMPARE(m_query->recordCount(), 1);
    {
        TestDatabase other(m_database);
        EXEC(other, "UPDATE Rasse SET Nomen = ? WHERE ID = 1", {shorter});
    }
    // Reads the rows again after the change made through the other connection, before the second
    // export.
    m_query->refresh();
    outcome = exportFrom(*m_query, m_program);
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.path, path);
    QCOMPARE(contents(path), shorter);
    QCOMPARE(sandboxEntries(), entriesWith({QStringLiteral("prog/temp/Nomenklatur_FCI_149.pdf")}));
}

// An open query without rows is no failure: the export acts as if both values were NULL and writes
// an empty file with no number in its name. A row that was shown and then deleted is treated
// differently, see documentOfARowGoneLeavesNoFile.
void TestNomenclatureExport::noCurrentRow() {
    QVERIFY(writeBreeds({{149, randomBytes(100, 6)}}));
    // IDs start at 1, so this condition matches no row, and record number 0 confirms that there is
    // no current one.
    QVERIFY(openBreeds(QStringLiteral("ID < 0")));
    QCOMPARE(m_query->recordNo(), 0);

    const Outcome outcome = exportFrom(*m_query, m_program);
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.path, temp() + QStringLiteral("/Nomenklatur_FCI_.pdf"));
    QCOMPARE(contents(outcome.path), QByteArray());
    QCOMPARE(sandboxEntries(), entriesWith({QStringLiteral("prog/temp/Nomenklatur_FCI_.pdf")}));
}

void TestNomenclatureExport::programFolders_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("trailingSeparator");

    QTest::newRow("ASCII") << "Programm" << false;
    QTest::newRow("non-ASCII letters") << "Hündé" << false;
    // The Greek letters do not exist in Latin-1, so a path that passes through that encoding on
    // its way would lose them.
    QTest::newRow("spaces and letters outside Latin-1") << "Hunde ZUBK Ωψ" << false;
    // The expected path is the same as without the separator, so a doubled "/" would make the test
    // fail.
    QTest::newRow("given with a trailing separator") << "Programm" << true;
}

void TestNomenclatureExport::programFolders() {
    QFETCH(QString, folder);
    QFETCH(bool, trailingSeparator);

    const QByteArray document = randomBytes(3000, 7);
    QVERIFY(writeBreeds({{149, document}}));
    // A second program folder beside "prog". The export has to use the one it is given; the final
    // listing shows that the "temp" of "prog" stays empty.
    const QString program = makeProgramFolder(folder);
    QVERIFY(!program.isEmpty());
    QVERIFY(openBreeds());

    const Outcome outcome = exportFrom(*m_query, trailingSeparator ? program + QLatin1Char('/') : program);
    QCOMPARE(outcome.failure, QString());
    const QString expected = program + QStringLiteral("/temp/Nomenklatur_FCI_149.pdf");
    QCOMPARE(outcome.path, expected);
    QCOMPARE(contents(expected), document);
    // The folder's name as the file system holds it, not a mangled spelling that happens to reach a file too.
    QCOMPARE(sandboxEntries(), entriesWith({folder, folder + QStringLiteral("/temp"),
                                            folder + QStringLiteral("/temp/Nomenklatur_FCI_149.pdf")}));
}

// Pairs of a stored value and the expected file name. A character that could separate folders or
// is not allowed in a Windows name becomes one underscore each, while letters, spaces and dots
// stay.
void TestNomenclatureExport::hostileFci_data() {
    QTest::addColumn<QVariant>("fci");
    QTest::addColumn<QString>("name");

    // Collects 31 characters below the space, the one at 0x7f and 32 from 0x80 to 0x9f: 64 in all,
    // so the expected name has 64 underscores. The zero character has its own row, "zero inside".
    QString controls;
    for (char16_t c = 1; c < 0x20; ++c)
        controls += QChar(c);
    controls += QChar(0x7f);
    for (char16_t c = 0x80; c < 0xa0; ++c)
        controls += QChar(c);

    QTest::newRow("ordinary number") << QVariant(149) << "Nomenklatur_FCI_149.pdf";
    QTest::newRow("floating point") << QVariant(12.5) << "Nomenklatur_FCI_12.5.pdf";
    QTest::newRow("letters and spaces stay")
        << QVariant(QStringLiteral("Épagneul 1 ü")) << QStringLiteral("Nomenklatur_FCI_Épagneul 1 ü.pdf");
    QTest::newRow("../x") << QVariant(QStringLiteral("../x")) << QStringLiteral("Nomenklatur_FCI_.._x.pdf");
    // The three slashes turn into underscores and the dots remain: "/../../escaped" becomes
    // "_.._.._escaped", which follows the underscore that ends the fixed prefix.
    QTest::newRow("up out of temp") << QVariant(QStringLiteral("/../../escaped"))
                                    << QStringLiteral("Nomenklatur_FCI__.._.._escaped.pdf");
    QTest::newRow("a/b") << QVariant(QStringLiteral("a/b")) << QStringLiteral("Nomenklatur_FCI_a_b.pdf");
    QTest::newRow("a\\b") << QVariant(QStringLiteral("a\\b")) << QStringLiteral("Nomenklatur_FCI_a_b.pdf");
    // Dots alone are harmless behind the prefix, so they are kept: "Nomenklatur_FCI_" and ".." and
    // ".pdf" put three dots in a row.
    QTest::newRow("..") << QVariant(QStringLiteral("..")) << QStringLiteral("Nomenklatur_FCI_...pdf");
    // The C++ literal stands for C:\x\\srv\s. The colon and each backslash are replaced one for
    // one, so two neighbouring backslashes give two underscores.
    QTest::newRow("drive and share") << QVariant(QStringLiteral("C:\\x\\\\srv\\s"))
                                     << QStringLiteral("Nomenklatur_FCI_C__x__srv_s.pdf");
    QTest::newRow("x\\x01y") << QVariant(QStringLiteral("x\x01y")) << QStringLiteral("Nomenklatur_FCI_x_y.pdf");
    QTest::newRow("zero inside") << QVariant(withZero("a", "b")) << "Nomenklatur_FCI_a_b.pdf";
    QTest::newRow("every control character")
        << QVariant(controls)
        << QStringLiteral("Nomenklatur_FCI_") + QString(controls.size(), QLatin1Char('_')) + QStringLiteral(".pdf");
    // Windows reserves such a name only when it is the whole name before the extension. With the
    // prefix in front it is an ordinary name, so the value is expected unchanged.
    QTest::newRow("reserved name CON") << QVariant(QStringLiteral("CON")) << QStringLiteral("Nomenklatur_FCI_CON.pdf");
    QTest::newRow("reserved name NUL") << QVariant(QStringLiteral("NUL")) << QStringLiteral("Nomenklatur_FCI_NUL.pdf");
    QTest::newRow(":*?") << QVariant(QStringLiteral(":*?")) << QStringLiteral("Nomenklatur_FCI____.pdf");
    QTest::newRow("<>\"|") << QVariant(QStringLiteral("<>\"|")) << QStringLiteral("Nomenklatur_FCI_____.pdf");
}

void TestNomenclatureExport::hostileFci() {
    QFETCH(QVariant, fci);
    QFETCH(QString, name);

    const QByteArray document = randomBytes(500, 8);
    QVERIFY(writeBreeds({{fci, document}}));
    // Folders that make an unchanged value lead somewhere: "Nomenklatur_FCI_" + "/../../escaped" reaches the program
    // folder, "Nomenklatur_FCI_" + "../x" its own "x".
    QVERIFY(QDir().mkpath(temp() + QStringLiteral("/Nomenklatur_FCI_")));
    QVERIFY(QDir().mkpath(temp() + QStringLiteral("/Nomenklatur_FCI_..")));
    QVERIFY(openBreeds());

    const Outcome outcome = exportFrom(*m_query, m_program);
    QCOMPARE(outcome.failure, QString());
    QCOMPARE(outcome.path, temp() + QLatin1Char('/') + name);
    QCOMPARE(contents(outcome.path), document);
    // Checks the replacing function on its own as well. The prefix has 16 characters and ".pdf"
    // has 4, so "Nomenklatur_FCI_a_b.pdf" is cut down to "a_b".
    QCOMPARE(safeFileNamePart(fci.toString()), name.mid(16).chopped(4));
    QStringList expected{QStringLiteral("prog/temp/Nomenklatur_FCI_"), QStringLiteral("prog/temp/") + name};
#ifndef Q_OS_WIN
    // Windows drops the dots that end a name: there this is the folder above once more.
    expected << QStringLiteral("prog/temp/Nomenklatur_FCI_..");
#endif
    QCOMPARE(sandboxEntries(), entriesWith(expected));
}

void TestNomenclatureExport::longFci_data() {
    QTest::addColumn<QString>("fci");
    QTest::addColumn<bool>("fits");

    // Gives exactly the asked length, at least 2, with different characters at both ends, so that
    // the test can tell whether the beginning and the end survive the shortening.
    auto marked = [](qsizetype length) {
        return QStringLiteral("A") + QString(length - 2, QLatin1Char('x')) + QStringLiteral("Z");
    };
    // With prefix and extension the name has 220 characters, under the usual limit of 255 for one
    // name. The next row reaches 320 and is refused.
    QTest::newRow("200 characters fit") << marked(200) << true;
    QTest::newRow("300 characters do not") << marked(300) << false;
    // Placed so that both ends of the shortened name fall inside a character that takes two UTF-16 units.
    QTest::newRow("outside the basic plane") << QStringLiteral("\U0001F415").repeated(200) << false;
    QTest::newRow("1 MB") << marked(qsizetype(1024) * 1024) << false;
}

void TestNomenclatureExport::longFci() {
    QFETCH(QString, fci);
    QFETCH(bool, fits);

    const QByteArray document = randomBytes(500, 9);
    QVERIFY(writeBreeds({{fci, document}}));
    QVERIFY(openBreeds());

    const Outcome outcome = exportFrom(*m_query, m_program);
    // The values of this test contain nothing that is replaced, so the name can be joined directly
    // from the stored value.
    const QString name = QStringLiteral("Nomenklatur_FCI_") + fci + QStringLiteral(".pdf");
    // A name is either used whole or refused; the export must not shorten it and write under
    // another name. Shortening applies to the message alone, which the rest of this function
    // checks.
    if (fits) {
        QCOMPARE(outcome.failure, QString());
        QCOMPARE(contents(outcome.path), document);
        QCOMPARE(sandboxEntries(), entriesWith({QStringLiteral("prog/temp/") + name}));
        return;
    }
    QCOMPARE(outcome.path, QString());
    QCOMPARE(sandboxEntries(), entriesWith({}));
    // The message names the folder whole and the file by its beginning and end, short enough for a dialog.
    const QString head =
        QStringLiteral("Unable to create file \"%1").arg(QDir::toNativeSeparators(temp() + QLatin1Char('/')));
    // 20 characters are the prefix of 16 and the first 4 of the value, "Axxx" for the marked ones.
    QVERIFY2(outcome.failure.startsWith(head + name.left(20)), qPrintable(outcome.failure.left(300)));
    // The shown name ends at the closing quote with its colon. The search starts behind the
    // folder, so nothing in the folder's path can be taken for that end.
    const qsizetype nameEnd = outcome.failure.indexOf(QStringLiteral("\": "), head.size());
    QVERIFY2(nameEnd > 0, qPrintable(outcome.failure.right(300)));
    const QString shownName = outcome.failure.mid(head.size(), nameEnd - head.size());
    // The last 10 units are ".pdf" and the final 6 of the value: "xxxxxZ", or three complete
    // characters in the row outside the basic plane.
    QVERIFY2(shownName.endsWith(name.right(10)), qPrintable(shownName.right(300)));
#ifdef Q_OS_LINUX
    // Each system words its reason in its own way.
    QCOMPARE(outcome.failure.mid(nameEnd), QStringLiteral("\": File name too long"));
#endif
    QVERIFY2(shownName.size() <= 255, qPrintable(shownName));
    // The ellipsis character marks the place where the middle was left out.
    QVERIFY(shownName.contains(QChar(0x2026)));
    // No character cut in half: on its way as UTF-8 the half would become "?", which the name cannot hold otherwise.
    QVERIFY2(!shownName.contains(QLatin1Char('?')) && !shownName.contains(QChar::ReplacementCharacter),
             qPrintable(shownName));
}

// The expected entries are written out in full, not built by entriesWith, because in some rows
// "temp" is missing or is a file. They describe the sandbox as prepared: a failed export must
// neither add nor remove anything.
void TestNomenclatureExport::creationFailures_data() {
    QTest::addColumn<QString>("inTheWay"); // what the export finds where it would write
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("no temp folder") << "nothing" << QStringLiteral("No such file or directory")
                                    << QStringList{QStringLiteral("hunde.db"), QStringLiteral("prog")};
    QTest::newRow("temp is a file") << "file temp" << QStringLiteral("Not a directory")
                                    << QStringList{QStringLiteral("hunde.db"), QStringLiteral("prog"),
                                                   QStringLiteral("prog/temp")};
    QTest::newRow("a folder of the file's name")
        << "folder"
        << "Is a directory"
        << QStringList{QStringLiteral("hunde.db"), QStringLiteral("prog"), QStringLiteral("prog/temp"),
                       QStringLiteral("prog/temp/Nomenklatur_FCI_149.pdf"),
                       QStringLiteral("prog/temp/Nomenklatur_FCI_149.pdf/inside")};
    // Opening a FIFO for writing normally waits for a reader, which would hang the program. The
    // expected text is what Linux reports when the open is told not to wait.
    QTest::newRow("a FIFO of the file's name without reader")
        << "fifo"
        << "No such device or address"
        << QStringList{QStringLiteral("hunde.db"), QStringLiteral("prog"), QStringLiteral("prog/temp"),
                       QStringLiteral("prog/temp/Nomenklatur_FCI_149.pdf")};
    // Where "temp" is shared by every user, anyone may put something under the name the next export uses.
    QTest::newRow("a link of the file's name, to another file")
        << "link"
        << "Too many levels of symbolic links"
        << QStringList{QStringLiteral("hunde.db"), QStringLiteral("prog"), QStringLiteral("prog/temp"),
                       QStringLiteral("prog/temp/Nomenklatur_FCI_149.pdf"), QStringLiteral("victim")};
    QTest::newRow("another user's file of the file's name")
        << "foreign file" << QStringLiteral("Permission denied")
        << QStringList{QStringLiteral("hunde.db"), QStringLiteral("prog"), QStringLiteral("prog/temp"),
                       QStringLiteral("prog/temp/Nomenklatur_FCI_149.pdf")};
}

void TestNomenclatureExport::creationFailures() {
#ifndef Q_OS_LINUX
    QSKIP("the system's own texts expected here are those of Linux");
#else
    QFETCH(QString, inTheWay);
    QFETCH(QString, systemText);
    QFETCH(QStringList, entries);

    QVERIFY(writeBreeds({{149, randomBytes(500, 10)}}));
    const QString path = temp() + QStringLiteral("/Nomenklatur_FCI_149.pdf");
    // A file can take the name "temp" only after the folder is gone, so both rows begin by
    // removing it.
    if (inTheWay == QLatin1String("nothing") || inTheWay == QLatin1String("file temp"))
        QVERIFY(QDir(temp()).removeRecursively());
    if (inTheWay == QLatin1String("file temp")) {
        QFile file(temp());
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (inTheWay == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
        QFile inside(path + QStringLiteral("/inside"));
        QVERIFY(inside.open(QIODevice::WriteOnly));
    }
    if (inTheWay == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
    // The file whose contents must survive: the link's target outside "temp", or the file under
    // the export's own name.
    const QString untouched = inTheWay == QLatin1String("link") ? m_sandbox->filePath(QStringLiteral("victim")) : path;
    // The contents are written and the permissions opened before the owner changes. In Qt's
    // notation each 6 means read and write, once for each of the four groups of permissions.
    if (inTheWay == QLatin1String("link") || inTheWay == QLatin1String("foreign file")) {
        QFile file(untouched);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not to be replaced");
        file.close();
        // Writable by everyone, as a careless owner may leave it: only the owner's own check keeps it safe.
        QVERIFY(file.setPermissions(QFileDevice::Permissions(0x6666)));
    }
    if (inTheWay == QLatin1String("link"))
        QVERIFY(QFile::link(untouched, path));
    // Only root may give a file away, so the row is skipped for other users. Root is not held back
    // by ordinary permission bits either, so the expected refusal cannot come from them.
    if (inTheWay == QLatin1String("foreign file")) {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        // Any owner other than the running user, whose id is 0 here, makes the file a foreign one.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    }
    QVERIFY(openBreeds());

    const Outcome outcome = exportFrom(*m_query, m_program);
    QCOMPARE(outcome.failure, QStringLiteral("Unable to create file \"%1\": %2").arg(path, systemText));
    QCOMPARE(outcome.path, QString());
    QCOMPARE(sandboxEntries(), entries);
    // The listing shows names only, so the size confirms that nothing was written into the file
    // that took the folder's place.
    if (inTheWay == QLatin1String("file temp"))
        QCOMPARE(QFileInfo(temp()).size(), 0);
    if (inTheWay == QLatin1String("link") || inTheWay == QLatin1String("foreign file"))
        QCOMPARE(contents(untouched), QByteArray("not to be replaced"));
#endif
}

// Windows has symbolic links too; a user's own "temp" may hold one that another program left there.
void TestNomenclatureExport::windowsLinkOfTheFileNameIsLeftAlone() {
#ifndef Q_OS_WIN
    QSKIP("Windows' own links; those of Linux are tried in creationFailures");
#else
    QVERIFY(writeBreeds({{149, randomBytes(500, 10)}}));
    const QString path = temp() + QStringLiteral("/Nomenklatur_FCI_149.pdf");
    const QString victim = m_sandbox->filePath(QStringLiteral("victim"));
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not to be replaced");
    }
    // Kept in named variables because utf16() returns a pointer into the string, which must live
    // until the system call is over.
    const QString nativePath = QDir::toNativeSeparators(path);
    const QString nativeVictim = QDir::toNativeSeparators(victim);
    // Takes the link first and its target second, the reverse of QFile::link. Without the flag,
    // creating a link needs a special privilege.
    if (!CreateSymbolicLinkW(reinterpret_cast<const wchar_t *>(nativePath.utf16()),
                             reinterpret_cast<const wchar_t *>(nativeVictim.utf16()),
                             SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE))
        QSKIP("this system lets this user make no symbolic link");
    // Wine answers that it made one, and made none.
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t *>(nativePath.utf16()));
    // GetFileAttributesW describes the link itself and not its target, so a real link shows the
    // reparse point attribute.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        QSKIP("the system made no symbolic link");
    QVERIFY(openBreeds());

    const Outcome outcome = exportFrom(*m_query, m_program);
    // Only the part before the reason is compared; the system's own words are left open here.
    QVERIFY2(outcome.failure.startsWith(QStringLiteral("Unable to create file \"%1\": ").arg(nativePath)),
             qPrintable(outcome.failure));
    QCOMPARE(outcome.path, QString());
    QCOMPARE(contents(victim), QByteArray("not to be replaced"));
#endif
}

void TestNomenclatureExport::windowsCreationFailures_data() {
    QTest::addColumn<QString>("inTheWay");
    QTest::addColumn<quint32>("error"); // the system's error, whose own text the message must give
#ifndef Q_OS_WIN
    // A skip in the data function skips the test itself, which therefore needs no skip of its own
    // on other systems.
    QSKIP("Windows' own texts; those of Linux are tried in creationFailures");
#else
    QTest::newRow("no temp folder") << "nothing" << quint32(ERROR_PATH_NOT_FOUND);
    QTest::newRow("a folder of the file's name") << "folder" << quint32(ERROR_ACCESS_DENIED);
    // A viewer that shares what it shows for reading only, as PDF viewers on Windows do.
    QTest::newRow("a viewer still showing the document") << "viewer" << quint32(ERROR_SHARING_VIOLATION);
#endif
}

void TestNomenclatureExport::windowsCreationFailures() {
#ifdef Q_OS_WIN
    QFETCH(QString, inTheWay);
    QFETCH(quint32, error);

    QVERIFY(writeBreeds({{149, randomBytes(500, 10)}}));
    const QString path = temp() + QStringLiteral("/Nomenklatur_FCI_149.pdf");
    const QString nativePath = QDir::toNativeSeparators(path);
    const QByteArray shown = "the document shown before";
    if (inTheWay == QLatin1String("nothing"))
        QVERIFY(QDir(temp()).removeRecursively());
    if (inTheWay == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    // Doubles as the mark for "no viewer", so the handle is closed below only in the row that
    // opened one.
    HANDLE viewer = INVALID_HANDLE_VALUE;
    if (inTheWay == QLatin1String("viewer")) {
        {
            // The inner block closes the file before the viewer opens it. The viewer shares for
            // reading only, so its own open would fail while a writer still had the file.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(shown);
        }
        // Sharing for reading alone makes Windows refuse a later open for writing with a sharing
        // violation, for as long as this handle is open.
        viewer = CreateFileW(reinterpret_cast<const wchar_t *>(nativePath.utf16()), GENERIC_READ, FILE_SHARE_READ,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        QVERIFY(viewer != INVALID_HANDLE_VALUE);
    }
    // Taken after the obstacle is in place, so the later comparison shows only what the export
    // itself changed.
    const QStringList before = sandboxEntries();
    QVERIFY(openBreeds());

    const Outcome outcome = exportFrom(*m_query, m_program);
    // Closed before the comparisons, because a failing QCOMPARE returns at once and the open
    // handle would then keep the sandbox from being deleted.
    if (viewer != INVALID_HANDLE_VALUE)
        CloseHandle(viewer);
    wchar_t *text = nullptr;
    // Asks the system for its text at run time, so the test works in any display language. The
    // buffer is allocated by the call and must be given back with LocalFree.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
                       nullptr, error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    // System texts end with a line break, which the message is expected not to contain.
    const QString systemText = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    QVERIFY(!systemText.isEmpty());
    QCOMPARE(outcome.failure, QStringLiteral("Unable to create file \"%1\": %2").arg(nativePath, systemText));
    QCOMPARE(outcome.path, QString());
    QCOMPARE(sandboxEntries(), before);
    if (inTheWay == QLatin1String("viewer")) {
        // Neither emptied nor written while the viewer had it; once it lets go, the next press writes it.
        QCOMPARE(contents(path), shown);
        // The same query is used again, so a failed export must leave it fit for another attempt.
        QCOMPARE(exportFrom(*m_query, m_program).failure, QString());
        QCOMPARE(contents(path).size(), 500);
    }
#endif
}

// Each row creates its own table in place of BreedTable. Opening such a table works; the failure
// comes only when the export asks for the missing column.
void TestNomenclatureExport::missingColumns_data() {
    QTest::addColumn<QString>("create");
    QTest::addColumn<QString>("failure");

    QTest::newRow("no FCI") << "CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse TEXT, Nomen BLOB)"
                            << "ZQueryRasse : Field not found : \"FCI\"";
    QTest::newRow("no Nomen") << "CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse TEXT, FCI INTEGER)"
                              << "ZQueryRasse : Field not found : \"Nomen\"";
    // Fixes the order of the two lookups: with both columns missing, the message names FCI.
    QTest::newRow("neither: FCI is asked for first") << "CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse TEXT)"
                                                     << "ZQueryRasse : Field not found : \"FCI\"";
    // A name must match as a whole: neither "FCI_Nr" nor "Nomen " with its trailing space counts
    // as the wanted column.
    QTest::newRow("similar names are other columns")
        << "CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, FCI_Nr INTEGER, \"Nomen \" BLOB)"
        << "ZQueryRasse : Field not found : \"FCI\"";
}

void TestNomenclatureExport::missingColumns() {
    QFETCH(QString, create);
    QFETCH(QString, failure);

    {
        TestDatabase db(m_database);
        EXEC(db, create);
        // A row is needed so that the query has a current record. The message then stems from the
        // missing column and not from an empty result.
        EXEC(db, "INSERT INTO Rasse (ID) VALUES (1)");
    }
    QVERIFY(openBreeds());
    QCOMPARE(m_query->recordNo(), 1);

    const Outcome outcome = exportFrom(*m_query, m_program);
    QCOMPARE(outcome.failure, failure);
    QCOMPARE(outcome.path, QString());
    QCOMPARE(sandboxEntries(), entriesWith({}));
}

// The document has 300 KiB and the limit is 100 KiB, so the first part is written before a write
// fails. The partly written file must be gone afterwards.
void TestNomenclatureExport::writeFailureLeavesNoFile() {
#ifndef Q_OS_UNIX
    QSKIP("needs a limit on the size of the files a process writes");
#else
    QVERIFY(writeBreeds({{149, randomBytes(qsizetype(300) * 1024, 11)}}));
    QVERIFY(openBreeds());

    // A disk that fills up in the middle of the document: writes past 100 KiB are refused.
    rlimit previous{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Only the soft limit is lowered. The hard limit stays, so that a process without privileges
    // can raise the soft one back to its former value.
    rlimit limited = previous;
    limited.rlim_cur = rlim_t(100) * 1024;
    // By default this signal ends the process when the limit is passed. Ignored, it lets the write
    // return an error, which the export can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // Nothing but the export runs under the limit. Limit and handler are restored before the first
    // comparison, since a failing QCOMPARE returns at once and would leave later tests, and the
    // test log, under the limit.
    const Outcome outcome = exportFrom(*m_query, m_program);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(outcome.failure, QStringLiteral("Stream write error"));
    QCOMPARE(outcome.path, QString());
    QCOMPARE(sandboxEntries(), entriesWith({}));
#endif
}

void TestNomenclatureExport::readFailureLeavesNoFile() {
    // A document spread over many overflow pages, whose chain breaks in the middle: its first pieces read well, then
    // the engine finds the file damaged.
    const QByteArray document = randomBytes(qsizetype(400) * 1024, 12);
    QVERIFY(writeBreeds({{149, document}}));
    {
        QFile file(m_database);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Must equal the page size of the database just written; the check on the next line only
        // shows that the file is a whole number of such pages.
        const qint64 pageSize = 4096;
        QCOMPARE(file.size() % pageSize, qint64(0));
        // 400 KiB fill about 100 pages of 4096 bytes, so the middle of the file lies well inside
        // the document's chain, away from the table's own pages at the start.
        const qint64 pages = file.size() / pageSize;
        QVERIFY(pages > 50);
        // The overflow pages come right after the table's, in order; each begins with the number of the next one.
        QVERIFY(file.seek((pages / 2) * pageSize));
        // A next page number of 0 marks the end of a chain in SQLite. The chain now stops about
        // halfway, while the row still states the full length.
        QCOMPARE(file.write(QByteArray(4, '\0')), qint64(4));
    }
    // Opening must still succeed: the damage is expected to show only when the export reads the
    // document itself.
    QVERIFY(openBreeds());

    const Outcome outcome = exportFrom(*m_query, m_program);
    QCOMPARE(outcome.failure, QStringLiteral("SQL Error: database disk image is malformed"));
    QCOMPARE(outcome.path, QString());
    QCOMPARE(sandboxEntries(), entriesWith({}));
}

// Another program deleted the shown breed: its document is not there to be read, which is no empty document.
void TestNomenclatureExport::documentOfARowGoneLeavesNoFile() {
    QVERIFY(writeBreeds({{149, QByteArray("%PDF-1.4 one")}, {150, QByteArray("%PDF-1.4 two")}}));
    QVERIFY(openBreeds());
    // Moves to the breed with ID 2, the one deleted below, while the query still has it as its
    // current record.
    m_query->last();
    {
        TestDatabase other(m_database);
        QVERIFY(other.exec(QStringLiteral("DELETE FROM Rasse WHERE ID = 2")));
    }

    const Outcome outcome = exportFrom(*m_query, m_program);
    QCOMPARE(outcome.failure, QStringLiteral("ZQueryRasse : Record not found or changed by another user"));
    QCOMPARE(outcome.path, QString());
    QCOMPARE(sandboxEntries(), entriesWith({}));
}

// Provides main with a QCoreApplication, so the tests need no display. The include below is
// required because a class with Q_OBJECT is declared in this source file; its generated code has
// to follow the class.
QTEST_GUILESS_MAIN(TestNomenclatureExport)
#include "tst_nomenclature_export.moc"
