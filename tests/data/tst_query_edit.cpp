/*
 * Runs an editable query against a real SQLite file and checks what each edit does to that file,
 * to the row in memory and to the attached model. A test opens a query, changes fields, and then
 * posts, cancels, moves or deletes. It compares the query's own view with a row read back through
 * a separate connection, so a value that exists only in memory cannot pass for a stored one. A
 * further connection plays another program that changes data or holds a lock between the read and
 * the write. Every test starts from the same freshly created data, so row numbers and IDs can be
 * written out as constants.
 */
#include "DataTestSupport.h"

#include "data/Connection.h"
#include "data/Query.h"
#include "data/QueryModel.h"

#include <QAbstractItemModelTester>
#include <QtTest>
#include <memory>

using hunde::Connection;
using hunde::Field;
using hunde::Query;
using hunde::QueryModel;
using hunde::SelectStatement;
using hunde::Value;

namespace {

// The tests depend on details of these rows. The highest ID in Adressen is 3, so the engine hands
// out 4 next. Row 3 is NULL in every column but ID and Name, and Land is the one column with a
// default. Ohne has no key and holds two identical rows plus one with a NULL Vorname. Changing a
// row here changes expected values throughout the tests.
const char *const Daten = R"(
    CREATE TABLE Adressen (ID INTEGER PRIMARY KEY, Name VARCHAR(40), Vorname VARCHAR(40), Telefon VARCHAR(30),
                           Land VARCHAR(40) DEFAULT 'Deutschland', Jagdschein BOOLEAN, Gewicht REAL);
    INSERT INTO Adressen VALUES (1, 'Müller', 'Anna', '0301', 'Deutschland', 'Y', NULL);
    INSERT INTO Adressen VALUES (2, 'Obermüller', 'Bernd', '0302', 'Österreich', 'N', NULL);
    INSERT INTO Adressen VALUES (3, 'Schulz', NULL, NULL, NULL, NULL, NULL);
    CREATE TABLE Ohne (Name TEXT, Vorname TEXT, Telefon TEXT);
    INSERT INTO Ohne VALUES ('Gleich', 'Zwilling', '1');
    INSERT INTO Ohne VALUES ('Gleich', 'Zwilling', '1');
    INSERT INTO Ohne VALUES ('Leer', NULL, '2');
)";

// The members are table, condition, order and bound values. Ordering by ID makes record number and
// ID agree at the start: record 2 is ID 2.
SelectStatement adressen() {
    return {QStringLiteral("Adressen"), {}, QStringLiteral("ID"), {}};
}

// Name alone would leave the order of the two equal rows open, so rowid settles it. 'Leer' sorts
// after 'Gleich' and is therefore the row that last() reaches.
SelectStatement ohne() {
    return {QStringLiteral("Ohne"), {}, QStringLiteral("Name, rowid"), {}};
}

} // namespace

// QtTest calls init() before and cleanup() after each test function, and again for each row of its
// _data function, so no test sees what another one wrote. A slot named like a test plus _data
// supplies that test's rows and is not run as a test itself.
class TestQueryEdit : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void editedResultHoldsNoReadLock();
    void updateWritesOnlyTheChangedColumns();
    void nothingChangedWritesNothing();
    void insertTakesTheAssignedRowIdAndDefaults_data();
    void insertTakesTheAssignedRowIdAndDefaults();
    void clearedColumnTakesItsDefault();
    void typedTextIsStoredByKind_data();
    void typedTextIsStoredByKind();
    void deleteRemovesExactlyTheRow();
    void deletingAnUnpostedRowOnlyDropsIt();
    void writeMustChangeExactlyOneRow_data();
    void writeMustChangeExactlyOneRow();
    void nullIdentifyingColumnMatches();
    void failedWriteKeepsTheRowAndTheFile_data();
    void failedWriteKeepsTheRowAndTheFile();
    void movePostsFirstAndStaysWhenThePostFails();
    void untouchedInsertedRowIsDropped();
    void cancelReturnsToTheValuesAsRead();
    void modelFollowsInsertsAndDeletesFromEmptyToOneAndBack();
    void readOnlyQueryRefusesEditing();
    void keyShowsWhatTheFileStored_data();
    void keyShowsWhatTheFileStored();
    void changedIntegerKeyStillReadsItsOwnBlob();
    void blobSetInMemoryIsTheRowsValueUntilPosted();
    void insertedRowIsReadBackWithDefaultsAndConversions();
    void updateDoesNotOverwriteAnotherProgramsChange_data();
    void updateDoesNotOverwriteAnotherProgramsChange();

private:
    std::unique_ptr<Query> open(const SelectStatement &statement);
    QVariantList fileRow(const QString &sql);

    // The directory must outlive the connection to the file inside it. Members are destroyed in
    // reverse order of declaration, which gives the same order as cleanup() does explicitly.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
    std::unique_ptr<Connection> m_connection;
};

// Creates the file and fills it through a plain test connection before the Connection under test
// opens it. QVERIFY returns from this function on failure, so without a directory nothing further
// is set up.
void TestQueryEdit::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = m_dir->filePath(QStringLiteral("daten.db"));
    TestDatabase db(m_file);
    EXEC(db, QString::fromUtf8(Daten));
    m_connection = std::make_unique<Connection>(QStringLiteral("ZConnection2"), m_file);
}

void TestQueryEdit::cleanup() {
    // The connection goes first: on Windows a file that is still open cannot be deleted, and the
    // temporary directory would stay behind.
    m_connection.reset();
    m_dir.reset();
}

// Returns a query that is already open and stands on its first row. The last constructor argument
// is the read-only flag, false here. The query gets a plain pointer to the connection, so it has
// to be gone before cleanup() runs; a local variable in the test ensures that.
std::unique_ptr<Query> TestQueryEdit::open(const SelectStatement &statement) {
    auto query = std::make_unique<Query>(QStringLiteral("ZQueryAdressen"), m_connection.get(), false);
    query->setStatement(statement);
    query->open();
    return query;
}

// One row as the file holds it now, read through a connection of its own; each column as text, NULL as a null.
QVariantList TestQueryEdit::fileRow(const QString &sql) {
    // The second connection matters: it sees committed data only, so a write still pending in an
    // open transaction of m_connection does not show up here. If the statement cannot be prepared
    // or finds no row, the result is an empty list, which differs from a list holding one null.
    sqlite3 *db = nullptr;
    sqlite3_open_v2(m_file.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *stmt = nullptr;
    QVariantList row;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        // The type is asked for before the text, because sqlite3_column_text may convert the
        // value, and the type is not reliable after that.
        for (int i = 0; i < sqlite3_column_count(stmt); ++i)
            row << (sqlite3_column_type(stmt, i) == SQLITE_NULL
                        ? QVariant()
                        : QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, i)))));
    }
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return row;
}

void TestQueryEdit::editedResultHoldsNoReadLock() {
    auto query = open(adressen());
    // A SELECT that has not been stepped to its end keeps a shared lock on the file, and another
    // connection could then not commit. Having fetched everything is what makes the write below
    // possible.
    QVERIFY(query->allFetched());
    // Another program writes while the user edits.
    TestDatabase other(m_file);
    EXEC(other, "UPDATE Adressen SET Telefon = 'anders' WHERE ID = 3");
}

void TestQueryEdit::updateWritesOnlyTheChangedColumns() {
    auto query = open(adressen());
    // Another program changes the name behind the query's back; an update of every column would undo that.
    TestDatabase other(m_file);
    EXEC(other, "UPDATE Adressen SET Name = 'Mueller' WHERE ID = 1");

    QCOMPARE(query->editState(), Query::EditState::Browse);
    // No edit() is needed first: setting a text in Browse state starts the edit by itself.
    query->setText(query->fieldByName(QStringLiteral("Telefon")), QStringLiteral("0301-99"));
    QCOMPARE(query->editState(), Query::EditState::Edit);
    QVERIFY(query->isModified());
    QCOMPARE(fileRow(QStringLiteral("SELECT Telefon FROM Adressen WHERE ID = 1")),
             QVariantList{QStringLiteral("0301")}); // nothing written yet
    query->post();
    QCOMPARE(query->editState(), Query::EditState::Browse);
    QCOMPARE(fileRow(QStringLiteral("SELECT Name, Telefon FROM Adressen WHERE ID = 1")),
             (QVariantList{QStringLiteral("Mueller"), QStringLiteral("0301-99")}));
    // A second edit of the same row finds it by its key again.
    query->setText(query->fieldByName(QStringLiteral("Telefon")), QStringLiteral("0301-98"));
    // The value to compare with has to move along with each post. The first one went from 0301 to
    // 0301-99, so this one must look for a row holding 0301-99; looking for 0301 would find no
    // row.
    query->post();
    QCOMPARE(fileRow(QStringLiteral("SELECT Telefon FROM Adressen WHERE ID = 1")),
             QVariantList{QStringLiteral("0301-98")});
}

void TestQueryEdit::nothingChangedWritesNothing() {
    auto query = open(adressen());
    TestDatabase other(m_file);
    // A write would fail on this lock: nothing must be tried.
    EXEC(other, "BEGIN IMMEDIATE");
    // Being in Edit state is not the same as being modified. The text set next equals the stored
    // 0301, so post() has nothing to write and just returns to Browse. Reading is still possible
    // while the other connection holds its lock, as BEGIN IMMEDIATE shuts out writers but not
    // readers.
    query->edit();
    query->setText(query->fieldByName(QStringLiteral("Telefon")), QStringLiteral("0301"));
    QVERIFY(!query->isModified());
    query->post();
    QCOMPARE(query->editState(), Query::EditState::Browse);
    EXEC(other, "ROLLBACK");
}

void TestQueryEdit::insertTakesTheAssignedRowIdAndDefaults_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expectedId");

    // An empty ID and a 0 both mean that the engine chooses: the highest ID is 3, so the new row
    // gets 4. Any other number is stored as given.
    QTest::newRow("left empty") << ""
                                << "4";
    QTest::newRow("0") << "0"
                       << "4";
    QTest::newRow("given") << "40"
                           << "40";
}

void TestQueryEdit::insertTakesTheAssignedRowIdAndDefaults() {
    QFETCH(QString, id);
    QFETCH(QString, expectedId);

    auto query = open(adressen());
    query->next(); // before the second row
    query->insert();
    QCOMPARE(query->editState(), Query::EditState::Insert);
    // The new row takes the place of the current one and pushes it down, so the record number
    // stays 2 while the count goes from 3 to 4 before anything is posted.
    QCOMPARE(query->recordNo(), 2);
    QCOMPARE(query->recordCount(), 4);
    const Field name = query->fieldByName(QStringLiteral("Name"));
    query->setText(query->fieldByName(QStringLiteral("ID")), id);
    query->setText(name, QStringLiteral("Neu"));
    query->post();

    // The ID and the default of Land come from the engine, yet they appear in the query without
    // opening it again: post() has to bring them back into the row in memory.
    QCOMPARE(query->text(QStringLiteral("ID")), expectedId);
    QCOMPARE(query->text(QStringLiteral("Land")), QStringLiteral("Deutschland"));
    // The statement orders by ID, which would put row 4 at the end. The row is not sorted in again
    // until the query is read anew, so the user does not lose sight of it.
    QCOMPARE(query->recordNo(), 2); // stays where it was inserted
    // Vorname was not set and has no default, so it is NULL. Land was not set either, but gets its
    // default.
    QCOMPARE(fileRow(QStringLiteral("SELECT ID, Name, Vorname, Land FROM Adressen WHERE Name = 'Neu'")),
             (QVariantList{expectedId, QStringLiteral("Neu"), QVariant(), QStringLiteral("Deutschland")}));
}

void TestQueryEdit::clearedColumnTakesItsDefault() {
    auto query = open(adressen());
    query->next();
    // An empty text stands for no value, and for a column with a default that means the default.
    // Land of row 2 goes from Österreich to Deutschland, in the file and in memory alike.
    query->setText(query->fieldByName(QStringLiteral("Land")), QString());
    query->post();
    QCOMPARE(fileRow(QStringLiteral("SELECT Land FROM Adressen WHERE ID = 2")),
             QVariantList{QStringLiteral("Deutschland")});
    QCOMPARE(query->text(QStringLiteral("Land")), QStringLiteral("Deutschland"));
    // A NULL that nobody touched is left as it is.
    query->next();
    // Land of row 3 is NULL and also has a default, but only Telefon is changed here. Filling in
    // defaults for every NULL column would alter data the user did not touch.
    query->setText(query->fieldByName(QStringLiteral("Telefon")), QStringLiteral("0303"));
    query->post();
    QCOMPARE(fileRow(QStringLiteral("SELECT Land, Telefon FROM Adressen WHERE ID = 3")),
             (QVariantList{QVariant(), QStringLiteral("0303")}));
}

// Each row gives a column, the text as typed, the storage class expected in the file and the
// stored value as text. The storage class is checked separately because fileRow() returns every
// value as text, where the number 12.5 and the text '12.5' would look the same.
void TestQueryEdit::typedTextIsStoredByKind_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("storedType");
    QTest::addColumn<QVariant>("stored");

    // The typed word is matched without regard to case and stored as the letter Y or N, the same
    // form the test data uses.
    QTest::newRow("yes/no from True") << "Jagdschein"
                                      << "True" << QStringLiteral("text") << QVariant(QStringLiteral("Y"));
    QTest::newRow("yes/no from false") << "Jagdschein"
                                       << "false" << QStringLiteral("text") << QVariant(QStringLiteral("N"));
    // Blanks around a number are dropped. This row also changes the key of the record, from 1 to
    // 17.
    QTest::newRow("integer") << "ID"
                             << " 17 " << QStringLiteral("integer") << QVariant(QStringLiteral("17"));
    QTest::newRow("number") << "Gewicht"
                            << "12.5" << QStringLiteral("real") << QVariant(QStringLiteral("12.5"));
    QTest::newRow("number with a decimal comma")
        << "Gewicht"
        << "12,5" << QStringLiteral("real") << QVariant(QStringLiteral("12.5"));
    // Input that does not parse as a number is kept instead of being refused or turned into 0.
    // SQLite allows this, since a REAL column stores text it cannot convert unchanged.
    QTest::newRow("not a number stays text")
        << "Gewicht"
        << "schwer" << QStringLiteral("text") << QVariant(QStringLiteral("schwer"));
    // Telefon has no default, so here an empty text ends up as NULL and not as an empty string.
    QTest::newRow("empty is NULL") << "Telefon"
                                   << ""
                                   << "null" << QVariant();
    // Blanks are part of the value in a text column, unlike in the integer case above.
    QTest::newRow("text as typed") << "Telefon"
                                   << " 030 " << QStringLiteral("text") << QVariant(QStringLiteral(" 030 "));
}

void TestQueryEdit::typedTextIsStoredByKind() {
    QFETCH(QString, column);
    QFETCH(QString, typed);
    QFETCH(QString, storedType);
    QFETCH(QVariant, stored);

    auto query = open(adressen());
    query->setText(query->fieldByName(column), typed);
    query->post();
    // Read after the post and not assumed to be 1, because the integer case has just changed the
    // ID to 17 and the row would not be found under its old number.
    const QString id = query->text(QStringLiteral("ID"));
    QCOMPARE(fileRow(QStringLiteral("SELECT typeof(\"%1\"), \"%1\" FROM Adressen WHERE ID = %2").arg(column, id)),
             (QVariantList{storedType, stored}));
}

void TestQueryEdit::deleteRemovesExactlyTheRow() {
    auto query = open(adressen());
    query->next();
    // A pending edit of the row is not written before it goes.
    query->setText(query->fieldByName(QStringLiteral("Name")), QStringLiteral("Geändert"));
    // Deleting discards the changed Name without posting it. Record 2 of 3 goes, and ID 3 moves up
    // into its place.
    query->deleteRecord();
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*), group_concat(ID) FROM Adressen")),
             (QVariantList{QStringLiteral("2"), QStringLiteral("1,3")}));
    QCOMPARE(query->recordCount(), 2);
    QCOMPARE(query->text(QStringLiteral("ID")), QStringLiteral("3")); // the next row becomes current
    QCOMPARE(query->editState(), Query::EditState::Browse);
    // ID 3 is now the last row, so no row can move up. The current position falls back to ID 1.
    query->deleteRecord();
    QCOMPARE(query->text(QStringLiteral("ID")), QStringLiteral("1")); // the last row gone: the one before
    query->deleteRecord();
    QVERIFY(query->isEmpty());
    // Record numbers count from 1, which leaves 0 to say that there is no current row.
    QCOMPARE(query->recordNo(), 0);
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*) FROM Adressen")), QVariantList{QStringLiteral("0")});
}

void TestQueryEdit::deletingAnUnpostedRowOnlyDropsIt() {
    auto query = open(adressen());
    TestDatabase other(m_file);
    EXEC(other, "BEGIN IMMEDIATE"); // any write would fail
    query->append();
    query->setText(query->fieldByName(QStringLiteral("Name")), QStringLiteral("Neu"));
    // The appended row exists in memory only, so dropping it must not send a DELETE, which would
    // fail on the lock held by the other connection. The count goes back from 4 to 3.
    query->deleteRecord();
    QCOMPARE(query->recordCount(), 3);
    QCOMPARE(query->editState(), Query::EditState::Browse);
    EXEC(other, "ROLLBACK");
}

// The rule and its message are the same for updating and deleting, so both run through one test.
void TestQueryEdit::writeMustChangeExactlyOneRow_data() {
    QTest::addColumn<bool>("deleting");
    QTest::newRow("update") << false;
    QTest::newRow("delete") << true;
}

void TestQueryEdit::writeMustChangeExactlyOneRow() {
    QFETCH(bool, deleting);
    // Two equal rows in a table without a key: one statement finds both, and must change neither.
    auto query = open(ohne());
    // Joining with || yields NULL as soon as one part is NULL, and group_concat skips NULLs. The
    // row 'Leer' therefore drops out, and the text is GleichZwilling1;GleichZwilling1, just the
    // two rows at risk.
    const QVariantList before =
        fileRow(QStringLiteral("SELECT group_concat(Name || Vorname || Telefon, ';') FROM Ohne"));
    QString failure;
    if (deleting) {
        failure = failureOf([&] { query->deleteRecord(); });
    } else {
        query->setText(query->fieldByName(QStringLiteral("Telefon")), QStringLiteral("9"));
        failure = failureOf([&] { query->post(); });
        // After a failed post the edit stays open with the typed 9 in it, so the user can correct
        // it or cancel.
        QCOMPARE(query->editState(), Query::EditState::Edit);
        QCOMPARE(query->text(QStringLiteral("Telefon")), QStringLiteral("9"));
    }
    QCOMPARE(failure, QStringLiteral("2 record(s) updated. Only one record should have been updated."));
    // The statement had matched both rows by the time the count was known, so the change has to be
    // rolled back for the file to look as before.
    QCOMPARE(fileRow(QStringLiteral("SELECT group_concat(Name || Vorname || Telefon, ';') FROM Ohne")), before);
    QCOMPARE(query->recordCount(), 3);
}

void TestQueryEdit::nullIdentifyingColumnMatches() {
    auto query = open(ohne());
    query->last(); // 'Leer' with a NULL first name
    // Vorname is NULL in this row. In SQL, Vorname = NULL is not true for any row, so a plain
    // comparison would find nothing and the post would report 0 records; NULL has to match NULL.
    query->setText(query->fieldByName(QStringLiteral("Telefon")), QStringLiteral("22"));
    query->post();
    QCOMPARE(fileRow(QStringLiteral("SELECT Telefon FROM Ohne WHERE Name = 'Leer'")),
             QVariantList{QStringLiteral("22")});
    // The row must be found once more after its Telefon changed from 2 to 22, this time for the
    // DELETE.
    query->deleteRecord();
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*) FROM Ohne WHERE Name = 'Leer'")),
             QVariantList{QStringLiteral("0")});
}

// Each row names what the other program does between the read and the post, and the message that
// the post then has to fail with.
void TestQueryEdit::failedWriteKeepsTheRowAndTheFile_data() {
    QTest::addColumn<QString>("otherProgram");
    QTest::addColumn<QString>("message");

    QTest::newRow("row deleted meanwhile") << "DELETE FROM Adressen WHERE ID = 1"
                                           << "0 record(s) updated. Only one record should have been updated.";
    // BEGIN IMMEDIATE reserves the right to write, so a second writer is refused while readers may
    // go on.
    QTest::newRow("write lock held") << "BEGIN IMMEDIATE"
                                     << "SQL Error: database is locked";
    // The open transaction keeps its shared lock after the SELECT has ended. A writer can begin
    // its change beside it but cannot commit, so this failure can come as late as the COMMIT, when
    // a transaction is already open.
    QTest::newRow("read lock held") << "BEGIN; SELECT count(*) FROM Adressen;"
                                    << "SQL Error: database is locked";
    // The index can be created because 0301, 0302 and NULL differ. It is the value posted later
    // that collides with row 2.
    QTest::newRow("constraint") << "CREATE UNIQUE INDEX Eindeutig ON Adressen (Telefon)"
                                << "SQL Error: constraint failed";
}

void TestQueryEdit::failedWriteKeepsTheRowAndTheFile() {
    QFETCH(QString, otherProgram);
    QFETCH(QString, message);

    auto query = open(adressen());
    TestDatabase other(m_file);
    EXEC(other, otherProgram);
    // Taken after the other program has acted, so its own change, such as the deleted row, belongs
    // to the expected content. The ifnull keeps row 3 in the text: its NULL Telefon would
    // otherwise make the whole entry NULL and group_concat would skip it.
    const QVariantList before =
        fileRow(QStringLiteral("SELECT group_concat(ID || Name || ifnull(Telefon, '-'), ';') FROM Adressen"));

    const Field telefon = query->fieldByName(QStringLiteral("Telefon"));
    query->setText(telefon, QStringLiteral("0302")); // the second row's number: the unique index refuses it
    QCOMPARE(failureOf([&] { query->post(); }), message);
    QCOMPARE(query->editState(), Query::EditState::Edit);
    QCOMPARE(query->text(QStringLiteral("Telefon")), QStringLiteral("0302"));
    QVERIFY(query->isModified());
    QCOMPARE(fileRow(QStringLiteral("SELECT group_concat(ID || Name || ifnull(Telefon, '-'), ';') FROM Adressen")),
             before);
    // The connection is left in auto-commit: nothing of the failed write lingers in an open transaction.
    QVERIFY(sqlite3_get_autocommit(m_connection->handle()));
}

void TestQueryEdit::movePostsFirstAndStaysWhenThePostFails() {
    auto query = open(adressen());
    const Field telefon = query->fieldByName(QStringLiteral("Telefon"));
    query->setText(telefon, QStringLiteral("eins"));
    // Leaving a modified row posts it first, and the move takes place only if that succeeds.
    query->next();
    QCOMPARE(fileRow(QStringLiteral("SELECT Telefon FROM Adressen WHERE ID = 1")),
             QVariantList{QStringLiteral("eins")});
    QCOMPARE(query->recordNo(), 2);

    query->setText(telefon, QStringLiteral("zwei"));
    {
        TestDatabase other(m_file);
        EXEC(other, "BEGIN IMMEDIATE");
        // Each of these has to post the pending edit before doing its own work, insert() and
        // refresh() included. Since a failed call leaves position, state and text as they were,
        // the next one starts from the same situation and needs no setup.
        for (const auto &move : std::initializer_list<std::function<void()>>{
                 [&] { query->next(); }, [&] { query->prior(); }, [&] { query->first(); }, [&] { query->last(); },
                 [&] { query->moveTo(0); }, [&] { query->insert(); }, [&] { query->refresh(); }}) {
            QCOMPARE(failureOf(move), QStringLiteral("SQL Error: database is locked"));
            QCOMPARE(query->recordNo(), 2);
            QCOMPARE(query->editState(), Query::EditState::Edit);
            QCOMPARE(query->text(QStringLiteral("Telefon")), QStringLiteral("zwei"));
            QCOMPARE(query->recordCount(), 3);
        }
        EXEC(other, "ROLLBACK");
    }
    // With the lock gone, the edit that failed seven times is posted by a simple move. moveTo()
    // counts from 0 while recordNo() counts from 1, so index 0 is record 1.
    query->moveTo(0);
    QCOMPARE(query->recordNo(), 1);
    QCOMPARE(fileRow(QStringLiteral("SELECT Telefon FROM Adressen WHERE ID = 2")),
             QVariantList{QStringLiteral("zwei")});
}

void TestQueryEdit::untouchedInsertedRowIsDropped() {
    auto query = open(adressen());
    query->insert();
    QCOMPARE(query->recordCount(), 4);
    // With the empty row at index 0, the IDs 1, 2 and 3 stand at 1, 2 and 3, so index 2 means ID
    // 2. Once the empty row is dropped, that row is at index 1. Using the 2 unchanged would land
    // on ID 3.
    query->moveTo(2); // the third row before the insert: the empty row goes, and the target moves up
    QCOMPARE(query->recordCount(), 3);
    QCOMPARE(query->text(QStringLiteral("ID")), QStringLiteral("2"));
    // The same at the other end: the empty row lies behind the target, so the target index needs
    // no correction.
    query->append();
    query->first();
    QCOMPARE(query->recordCount(), 3);
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*) FROM Adressen")), QVariantList{QStringLiteral("3")});
}

void TestQueryEdit::cancelReturnsToTheValuesAsRead() {
    auto query = open(adressen());
    query->setText(query->fieldByName(QStringLiteral("Name")), QStringLiteral("Anders"));
    query->cancel();
    QCOMPARE(query->text(QStringLiteral("Name")), QStringLiteral("Müller"));
    QCOMPARE(query->editState(), Query::EditState::Browse);
    query->next();
    query->insert();
    query->setText(query->fieldByName(QStringLiteral("Name")), QStringLiteral("Neu"));
    // Cancelling an insert removes the row altogether, even with a Name already typed, and the row
    // that had been pushed down is current again at record 2.
    query->cancel();
    QCOMPARE(query->recordCount(), 3);
    QCOMPARE(query->recordNo(), 2);
    QCOMPARE(query->text(QStringLiteral("Name")), QStringLiteral("Obermüller"));
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*) FROM Adressen")), QVariantList{QStringLiteral("3")});
}

void TestQueryEdit::modelFollowsInsertsAndDeletesFromEmptyToOneAndBack() {
    auto query = std::make_unique<Query>(QStringLiteral("ZQueryAdressen"), m_connection.get(), false);
    QueryModel model(query.get(),
                     {{QStringLiteral("ID"), QStringLiteral("ID")}, {QStringLiteral("Name"), QStringLiteral("Name")}});
    model.setEditable(true);
    // The tester listens to the model's signals and checks them against row counts and indexes at
    // every change. It thus also covers the steps between the explicit checks below, such as rows
    // announced as inserted but not there.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // No Name equals 'niemand', so the query opens empty. The row added later gets this very name
    // and so fits the condition.
    query->setStatement(
        {QStringLiteral("Adressen"), QStringLiteral("Name = ?"), QStringLiteral("ID"), {QStringLiteral("niemand")}});
    query->open();
    // An empty query is shown as one blank row, so the row count of the model is 1 where the query
    // has 0 records.
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.isBlankRow(0));

    query->append();
    // The first real row takes the place of the blank one: the count stays at 1, and only
    // isBlankRow() tells the difference. Counting the blank row as well would give 2.
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(!model.isBlankRow(0));
    QVERIFY(model.setData(model.index(0, 1), QStringLiteral("niemand")));
    QCOMPARE(model.index(0, 1).data().toString(), QStringLiteral("niemand"));
    query->post();
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("4"));
    QCOMPARE(model.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));

    query->insert();
    // From one row to two the count does grow. The new row is at index 0 and the posted one moves
    // to index 1, where its header must now read 2.
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    query->cancel();
    QCOMPARE(model.rowCount(), 1);
    // Deleting the last record brings the blank row back, so the count stays at 1 once more.
    query->deleteRecord();
    QCOMPARE(model.rowCount(), 1);
    QVERIFY(model.isBlankRow(0));
    QCOMPARE(model.index(0, 1).data().toString(), QString());
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*) FROM Adressen")), QVariantList{QStringLiteral("3")});
}

void TestQueryEdit::readOnlyQueryRefusesEditing() {
    auto query = std::make_unique<Query>(QStringLiteral("ZQueryRasse"), m_connection.get(), true);
    query->setStatement(adressen());
    query->open();
    QueryModel model(query.get(), {{QStringLiteral("Name"), QStringLiteral("Name")}});
    model.setEditable(true);
    // Making the model editable is not enough; the query behind it has to allow editing too.
    QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    // These calls are ignored without an error. The state stays Browse, and neither the row in
    // memory nor the file changes.
    query->edit();
    query->insert();
    query->setText(query->fieldByName(QStringLiteral("Name")), QStringLiteral("x"));
    query->deleteRecord();
    QCOMPARE(query->editState(), Query::EditState::Browse);
    QCOMPARE(query->text(QStringLiteral("Name")), QStringLiteral("Müller"));
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*), min(Name) FROM Adressen")),
             (QVariantList{QStringLiteral("3"), QStringLiteral("Müller")}));
}

namespace {

// Writes a row as one line, such as NULL|y, so that expected values can be given as plain strings.
// NULL is spelled out to tell it from an empty text, and a row that was not found gives an empty
// string.
QString joined(const QVariantList &row) {
    QStringList parts;
    for (const QVariant &v : row)
        parts << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return parts.join(QLatin1Char('|'));
}

} // namespace

void TestQueryEdit::keyShowsWhatTheFileStored_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QString>("stored");

    // INT, unlike INTEGER, does not make the key an alias of the row id. It is an ordinary column
    // with a unique index, and SQLite accepts NULL in it.
    const QString intKey = QStringLiteral("CREATE TABLE T (ID INT PRIMARY KEY, Name TEXT); "
                                          "INSERT INTO T VALUES (1, 'Eins');");
    // A key of two columns is not the row id either, even though A is an INTEGER, so NULL and 0
    // stay in A as they were typed.
    const QString composite = QStringLiteral("CREATE TABLE T (A INTEGER, B TEXT, Name TEXT, PRIMARY KEY (A, B)); "
                                             "INSERT INTO T VALUES (1, 'x', 'Eins');");
    // Here the key is the row id. One row with ID 1 exists, so an empty or 0 key becomes 2.
    const QString rowId = QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT); "
                                         "INSERT INTO T VALUES (1, 'Eins');");
    // The same declaration, but without a row id there is no number to assign, and NULL is refused
    // in the key. For this reason only a given key is tried.
    const QString withoutRowId = QStringLiteral("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT) WITHOUT ROWID; "
                                                "INSERT INTO T VALUES (1, 'Eins');");
    const QStringList id{QStringLiteral("ID")};
    const QStringList ab{QStringLiteral("A"), QStringLiteral("B")};
    // Only the row id itself takes the number the engine assigns; any other key holds what was stored.
    QTest::newRow("INT key left empty") << intKey << id << QStringList{QStringLiteral("")} << QStringLiteral("NULL");
    QTest::newRow("INT key 0") << intKey << id << QStringList{QStringLiteral("0")} << QStringLiteral("0");
    QTest::newRow("INT key given") << intKey << id << QStringList{QStringLiteral("7")} << QStringLiteral("7");
    QTest::newRow("composite key left empty")
        << composite << ab << QStringList{QStringLiteral(""), QStringLiteral("y")} << QStringLiteral("NULL|y");
    QTest::newRow("composite key 0") << composite << ab << QStringList{QStringLiteral("0"), QStringLiteral("y")}
                                     << QStringLiteral("0|y");
    QTest::newRow("composite key given") << composite << ab << QStringList{QStringLiteral("5"), QStringLiteral("y")}
                                         << QStringLiteral("5|y");
    QTest::newRow("INTEGER key left empty") << rowId << id << QStringList{QStringLiteral("")} << QStringLiteral("2");
    QTest::newRow("INTEGER key 0") << rowId << id << QStringList{QStringLiteral("0")} << QStringLiteral("2");
    QTest::newRow("INTEGER key given") << rowId << id << QStringList{QStringLiteral("40")} << QStringLiteral("40");
    QTest::newRow("table without row id")
        << withoutRowId << id << QStringList{QStringLiteral("9")} << QStringLiteral("9");
}

void TestQueryEdit::keyShowsWhatTheFileStored() {
    QFETCH(QString, table);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, typed);
    QFETCH(QString, stored);
    {
        // The extra block closes this connection before the query opens the new table.
        TestDatabase db(m_file);
        EXEC(db, table);
    }
    auto query = open({QStringLiteral("T"), {}, {}, {}});
    query->append();
    for (int i = 0; i < keys.size(); ++i)
        query->setText(query->fieldByName(keys[i]), typed[i]);
    query->setText(query->fieldByName(QStringLiteral("Name")), QStringLiteral("Neu"));
    query->post();

    const QString selectKeys =
        QStringLiteral("SELECT %1 FROM T WHERE Name = 'Neu'").arg(keys.join(QStringLiteral(", ")));
    QCOMPARE(joined(fileRow(selectKeys)), stored);
    // Built in the same shape as the row from the file, so that both can be compared with the same
    // expected string.
    QVariantList inMemory;
    for (const QString &key : keys) {
        const Value v = query->value(query->fieldByName(key));
        inMemory << (v.isNull() ? QVariant() : QVariant(v.toString()));
    }
    QCOMPARE(joined(inMemory), stored);

    // The row is found again by what it holds.
    query->setText(query->fieldByName(QStringLiteral("Name")), QStringLiteral("Wieder"));
    query->post();
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*) FROM T WHERE Name = 'Wieder'")),
             QVariantList{QStringLiteral("1")});
    // Two rows in all, the original and the new one: the second post has updated the row and not
    // added another. With a key of NULL this works only if the row is looked up by a comparison in
    // which NULL matches NULL.
    QCOMPARE(fileRow(QStringLiteral("SELECT count(*) FROM T")), QVariantList{QStringLiteral("2")});
}

void TestQueryEdit::changedIntegerKeyStillReadsItsOwnBlob() {
    {
        TestDatabase db(m_file);
        EXEC(db, "CREATE TABLE Bild (ID INTEGER PRIMARY KEY, Name TEXT, Image BLOB); "
                 "INSERT INTO Bild VALUES (1, 'Eins', X'AA'); INSERT INTO Bild VALUES (2, 'Zwei', X'BB');");
    }
    auto query = open({QStringLiteral("Bild"), {}, QStringLiteral("ID"), {}});
    const Field image = query->fieldByName(QStringLiteral("Image"));
    // An on-demand column is not loaded with the row but read from the file when its value is
    // asked for. The read needs the row's number, which is why a changed ID matters here.
    QVERIFY(image.onDemand);
    // The ID goes from 1 to 10. Reading the picture by the old number would now find no row.
    query->setText(query->fieldByName(QStringLiteral("ID")), QStringLiteral("10"));
    query->post();
    QCOMPARE(query->value(image), Value::blob(QByteArray("\xAA")));

    // Another row takes the old number: the picture is still read by the number the row has now.
    TestDatabase other(m_file);
    EXEC(other, "INSERT INTO Bild VALUES (1, 'Neu', X'CC')");
    // Leaves the row and comes back to it. With the old number the read would not fail but return
    // CC, the picture of a different row, so the test has to look at the bytes.
    query->next();
    query->prior();
    QCOMPARE(query->text(QStringLiteral("ID")), QStringLiteral("10"));
    QCOMPARE(query->value(image), Value::blob(QByteArray("\xAA")));
    // The stream is a second way to the same value and must use the current number as well.
    QCOMPARE(query->openStream(image)->readAll(), QByteArray("\xAA"));
}

void TestQueryEdit::blobSetInMemoryIsTheRowsValueUntilPosted() {
    {
        TestDatabase db(m_file);
        EXEC(db, "CREATE TABLE Bild (ID INTEGER PRIMARY KEY, Name TEXT, Image BLOB); "
                 "INSERT INTO Bild VALUES (1, 'Eins', X'AA');");
    }
    auto query = open({QStringLiteral("Bild"), {}, QStringLiteral("ID"), {}});
    const Field image = query->fieldByName(QStringLiteral("Image"));
    // A StoredBlob says where the value lies in the file. It is kept here to compare with after
    // the cancel and after the post.
    const std::optional<Query::StoredBlob> asRead = query->storedBlob(image);
    QVERIFY(asRead);
    const Value set = Value::blob(QByteArray("\x01\x02"));

    // Set before anyone read the value: the file does not hold it, so it has no place there.
    query->setValue(image, set);
    QCOMPARE(query->value(image), set);
    QVERIFY(!query->storedBlob(image));
    // With no place in the file, the stream has to be served from the bytes held in memory.
    QCOMPARE(query->openStream(image)->readAll(), set.toBytes());

    query->cancel();
    QCOMPARE(query->value(image), Value::blob(QByteArray("\xAA")));
    // After cancelling, the value comes from the file again and from the very same place as
    // before.
    QVERIFY(query->storedBlob(image) == asRead);

    query->setValue(image, set);
    query->post();
    const std::optional<Query::StoredBlob> posted = query->storedBlob(image);
    // The posted value has a place again, but a different one. Anything remembered under the old
    // place can thus be told to be out of date.
    QVERIFY(posted && *posted != *asRead);
    QCOMPARE(query->openBlob(image, *posted)->readAll(), set.toBytes());

    // A row not posted yet has no place in the file either.
    query->append();
    QCOMPARE(query->value(image), Value());
    QVERIFY(!query->storedBlob(image));
}

void TestQueryEdit::insertedRowIsReadBackWithDefaultsAndConversions() {
    {
        TestDatabase db(m_file);
        // None of these values can be known before the insert: the time comes from the engine, and
        // Menge is the result of an expression.
        EXEC(db, "CREATE TABLE Log (ID INTEGER PRIMARY KEY, Name TEXT, Angelegt TEXT DEFAULT CURRENT_TIMESTAMP, "
                 "Menge INTEGER DEFAULT (6 * 7), Preis NUMERIC)");
    }
    auto query = open({QStringLiteral("Log"), {}, {}, {}});
    query->append();
    query->setText(query->fieldByName(QStringLiteral("Name")), QStringLiteral("Neu"));
    // Set as a text value directly, past the conversion that setText() does by kind. The NUMERIC
    // column then turns the text 3.0 into the integer 3 when storing it.
    query->setValue(query->fieldByName(QStringLiteral("Preis")), Value::text(QByteArray("3.0")));
    query->post();

    const QVariantList file = fileRow(QStringLiteral("SELECT ID, Angelegt, Menge, typeof(Preis), Preis FROM Log"));
    // QCOMPARE leaves the function on failure, so the accesses by index below cannot reach past
    // the end of a short list.
    QCOMPARE(file.size(), 5);
    // The time itself cannot be predicted, so only its form is checked here; the comparison with
    // the text in memory follows below.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                 .match(file[1].toString())
                 .hasMatch(),
             qPrintable(file[1].toString()));
    QCOMPARE(file[2].toString(), QStringLiteral("42"));
    QCOMPARE(file[3].toString(), QStringLiteral("integer"));
    // In memory exactly what the file holds: the engine's time stamp, its default, its conversion.
    QCOMPARE(query->text(QStringLiteral("ID")), file[0].toString());
    QCOMPARE(query->text(QStringLiteral("Angelegt")), file[1].toString());
    QCOMPARE(query->value(query->fieldByName(QStringLiteral("Menge"))), Value::integer(42));
    QCOMPARE(query->value(query->fieldByName(QStringLiteral("Preis"))), Value::integer(3));
}

void TestQueryEdit::updateDoesNotOverwriteAnotherProgramsChange_data() {
    QTest::addColumn<QString>("otherProgram");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("file");  // Name and Telefon of the row afterwards
    QTest::addColumn<QString>("shown"); // likewise, in memory

    const QString oneRow = QStringLiteral("0 record(s) updated. Only one record should have been updated.");
    // The row still exists, but its Telefon is no longer the 0301 that was read, so the update
    // finds no record. The other value stays in the file, and the user's own stays in the open
    // edit.
    QTest::newRow("same column changed") << "UPDATE Adressen SET Telefon = 'fremd' WHERE ID = 1" << oneRow
                                         << "Müller|fremd"
                                         << "Müller|eigen";
    // A change in a column the user did not touch is no conflict. Both changes end up in the file,
    // and the post also brings the new Name into memory, where it was still Müller.
    QTest::newRow("other column changed") << "UPDATE Adressen SET Name = 'Mueller' WHERE ID = 1"
                                          << ""
                                          << "Mueller|eigen"
                                          << "Mueller|eigen";
    // What counts is the value and not whether somebody has written: 0301 replaced by 0301 still
    // matches.
    QTest::newRow("same value written again") << "UPDATE Adressen SET Telefon = '0301' WHERE ID = 1"
                                              << ""
                                              << "Müller|eigen"
                                              << "Müller|eigen";
    // The expected file content is empty because no row is found, while the row in memory stays
    // with the text the user typed.
    QTest::newRow("row deleted") << "DELETE FROM Adressen WHERE ID = 1" << oneRow << ""
                                 << "Müller|eigen";
}

void TestQueryEdit::updateDoesNotOverwriteAnotherProgramsChange() {
    QFETCH(QString, otherProgram);
    QFETCH(QString, failure);
    QFETCH(QString, file);
    QFETCH(QString, shown);

    auto query = open(adressen());
    // The row is read and edited before the other program writes, so the query holds 0301 as the
    // old value of Telefon whatever happens next.
    query->setText(query->fieldByName(QStringLiteral("Telefon")), QStringLiteral("eigen"));
    TestDatabase other(m_file);
    EXEC(other, otherProgram);

    // An empty string means that the post went through, so the rows with and without a conflict
    // share this line.
    QCOMPARE(failureOf([&] { query->post(); }), failure);
    QCOMPARE(joined(fileRow(QStringLiteral("SELECT Name, Telefon FROM Adressen WHERE ID = 1"))), file);
    QCOMPARE(query->text(QStringLiteral("Name")) + QLatin1Char('|') + query->text(QStringLiteral("Telefon")), shown);
    QCOMPARE(query->editState(), failure.isEmpty() ? Query::EditState::Browse : Query::EditState::Edit);
}

// Starts the tests with a QCoreApplication, which is enough as the model is used without any view.
// The moc output is included below because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestQueryEdit)
#include "tst_query_edit.moc"
