#include "DataTestSupport.h"

#include "data/Connection.h"
#include "data/Query.h"

#include <QScopeGuard>
#include <QtTest>

using hunde::Connection;

namespace {

// One integer from a pragma or a count, read through the connection under test.
qint64 singleInteger(Connection &connection, const char *sql) {
    hunde::sqlite::StatementPtr stmt = hunde::sqlite::prepare(connection.handle(), QString::fromUtf8(sql));
    // Column values are only defined while the statement stands on a row, so anything other than
    // SQLITE_ROW has to fail here, before the read below.
    hunde::sqlite::check(sqlite3_step(stmt.get()), SQLITE_ROW);
    return sqlite3_column_int64(stmt.get(), 0);
}

// An unreadable file and an empty one both give an empty array. failures() can therefore use a
// non-empty result as its sign that there is content to compare.
QByteArray readFile(const QString &fileName) {
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Works in a folder until it goes out of scope. Made after the folder, it is gone before it: Windows removes no folder
// that is a process's working directory.
[[nodiscard]] auto workingIn(const QString &folder) {
    const QString previous = QDir::currentPath();
    const bool entered = QDir::setCurrent(folder);
    return std::pair(entered, qScopeGuard([previous] { QDir::setCurrent(previous); }));
}

} // namespace

class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void missingFileIsCreatedEmpty_data();
    void missingFileIsCreatedEmpty();
    void relativeNameFindsTheFileInTheWorkingDirectory();
    void settingsAfterOpening();
    void failures_data();
    void failures();
    void executeStopsAtTheFirstFailingStatement_data();
    void executeStopsAtTheFirstFailingStatement();
    void fileStateTellsWhetherTheFileWasWritten_data();
    void fileStateTellsWhetherTheFileWasWritten();
};

void TestConnection::missingFileIsCreatedEmpty_data() {
    QTest::addColumn<QString>("folder"); // the working directory when the name is relative
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("relative");

    QTest::newRow("plain name") << QString() << "hunde.db" << true;
    QTest::newRow("in a subfolder") << QString() << "Daten/hunde.db" << true;
    QTest::newRow("umlauts") << QString() << "Jagdhündin.db" << true;
    // A catalogue folder of a user who named it so, or whose user name has umlauts.
    QTest::newRow("working directory with umlauts") << QStringLiteral("Hunde ZÜBK") << "hunde.db" << true;
    QTest::newRow("absolute") << QString() << "hunde.db" << false;
    QTest::newRow("absolute, through umlauts") << QStringLiteral("Hunde ZÜBK") << "hunde.db" << false;
}

void TestConnection::missingFileIsCreatedEmpty() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(bool, relative);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.filePath(folder));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Daten"))));
    QTemporaryDir elsewhere; // the working directory when an absolute name is given
    QVERIFY(elsewhere.isValid());
    const auto working = workingIn(relative ? dir.path() : elsewhere.path());
    QVERIFY(working.first);

    Connection connection(QStringLiteral("ZConnection"), relative ? name : dir.filePath(name));
    connection.open();
    QVERIFY(connection.isOpen());

    const QFileInfo created(dir.filePath(name));
    QVERIFY2(created.exists(), qPrintable(created.filePath()));
    QCOMPARE(created.size(), 0);
    QCOMPARE(singleInteger(connection, "SELECT count(*) FROM sqlite_master"), 0);
    if (!relative)
        QVERIFY(QDir(elsewhere.path()).isEmpty());
}

void TestConnection::relativeNameFindsTheFileInTheWorkingDirectory() {
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(first.isValid() && second.isValid());
    // Two files of the same name with different contents: only the working directory decides which one opens.
    {
        TestDatabase a(first.filePath(QStringLiteral("hunde.db")));
        EXEC(a, "CREATE TABLE Rasse (Name TEXT); INSERT INTO Rasse VALUES ('Dackel');");
        TestDatabase b(second.filePath(QStringLiteral("hunde.db")));
        EXEC(b, "CREATE TABLE Rasse (Name TEXT); INSERT INTO Rasse VALUES ('Beagle'), ('Pointer');");
    }

    const auto working = workingIn(second.path());
    QVERIFY(working.first);
    Connection connection(QStringLiteral("ZConnection"), QStringLiteral("hunde.db"));
    connection.open();
    QCOMPARE(singleInteger(connection, "SELECT count(*) FROM Rasse"), 2);
}

void TestConnection::settingsAfterOpening() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Connection connection(QStringLiteral("ZConnection"), dir.filePath(QStringLiteral("hunde.db")));
    connection.open();

    // A positive value counts pages. SQLite's usual default is negative, so 10000 shows that
    // opening applied a setting of its own.
    QCOMPARE(singleInteger(connection, "PRAGMA cache_size"), 10000);
    // Non-zero means that no transaction was left open.
    QVERIFY(sqlite3_get_autocommit(connection.handle()) != 0);
    // With a timeout of 0 a locked file is reported at once instead of being waited for; the lock
    // check at the end of the file state test gets its immediate error this way.
    QCOMPARE(singleInteger(connection, "PRAGMA busy_timeout"), 0);
}

void TestConnection::failures_data() {
    QTest::addColumn<QString>("setup"); // what sits where the file is expected
    QTest::addColumn<QString>("message");

    QTest::newRow("a directory of that name") << "directory"
                                              << "SQL Error: unable to open database file";
    QTest::newRow("a missing folder") << "missing folder"
                                      << "SQL Error: unable to open database file";
    QTest::newRow("a text file") << "text"
                                 << "SQL Error: file is not a database";
}

void TestConnection::failures() {
    QFETCH(QString, setup);
    QFETCH(QString, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString fileName = dir.filePath(QStringLiteral("hunde.db"));
    QByteArray textBefore;
    if (setup == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("hunde.db")));
    } else if (setup == QLatin1String("missing folder")) {
        fileName = dir.filePath(QStringLiteral("fehlt/hunde.db"));
    } else {
        QFile text(fileName);
        QVERIFY(text.open(QIODevice::WriteOnly));
        const QByteArray line = "Rasse;Gruppe;Herkunft;Dackel;Erdhunde;Deutschland\n";
        // The line is 50 bytes long, so the loop stops after 41 of them, at 2050 bytes. That is
        // well beyond SQLite's 100-byte header, so the file is rejected for its content and not
        // for being short.
        while (text.size() < 2048)
            text.write(line);
        // Closed first, so that the copy taken next holds everything written.
        text.close();
        textBefore = readFile(fileName);
    }

    // The engine may report the fault when the file opens or only when it is first read: either way the user sees
    // the same message, and the query does not pretend to be open.
    Connection connection(QStringLiteral("ZConnection"), fileName);
    hunde::Query query(QStringLiteral("ZQueryRasse"), &connection, true);
    query.setStatement({QStringLiteral("Rasse"), {}, {}, {}});
    // Nobody opens the connection beforehand: query.open() has to do it, and the error has to come
    // out of that call.
    QCOMPARE(failureOf([&] { query.open(); }), message);
    QVERIFY(!query.isOpen());
    if (!textBefore.isEmpty())
        QCOMPARE(readFile(fileName), textBefore); // someone's file that is no database is left as it was
}

void TestConnection::executeStopsAtTheFirstFailingStatement_data() {
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("message"); // empty: every statement ran
    QTest::addColumn<qint64>("rows");

    QTest::newRow("all run") << "INSERT INTO Rasse VALUES ('Dackel'); INSERT INTO Rasse VALUES ('Beagle');" << QString()
                             << qint64(2);
    // Each statement commits by itself, so Dackel stays although the next statement fails, and
    // Beagle is never reached: 1 row. Undoing everything would leave 0, carrying on after the
    // error would leave 2.
    QTest::newRow("second fails") << "INSERT INTO Rasse VALUES ('Dackel'); INSERT INTO Fehlt VALUES (1); "
                                     "INSERT INTO Rasse VALUES ('Beagle');"
                                  << "SQL Error: SQL logic error" << qint64(1);
    QTest::newRow("not SQL") << "Dackel"
                             << "SQL Error: SQL logic error" << qint64(0);
}

void TestConnection::executeStopsAtTheFirstFailingStatement() {
    QFETCH(QString, sql);
    QFETCH(QString, message);
    QFETCH(qint64, rows);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Connection connection(QStringLiteral("ZConnection"), dir.filePath(QStringLiteral("hunde.db")));
    connection.open();
    // Created outside the checked call, so the row count afterwards comes from the tested SQL
    // alone.
    hunde::sqlite::execute(connection.handle(), QStringLiteral("CREATE TABLE Rasse (Name TEXT)"));

    QCOMPARE(failureOf([&] { hunde::sqlite::execute(connection.handle(), sql); }), message);
    QCOMPARE(singleInteger(connection, "SELECT count(*) FROM Rasse"), rows);
}

void TestConnection::fileStateTellsWhetherTheFileWasWritten_data() {
    QTest::addColumn<QString>("between"); // what happens between the two readings of the state
    QTest::addColumn<bool>("changed");

    QTest::newRow("nothing") << "nothing" << false;
    QTest::newRow("a read") << "read" << false;
    QTest::newRow("another connection commits") << "other commits" << true;
    // The update is undone before it is committed, so the state must not count it as a write.
    QTest::newRow("another connection rolls back") << "other rolls back" << false;
    QTest::newRow("this connection writes") << "own write" << true;
    QTest::newRow("the file opened again") << "reopened" << true;
}

void TestConnection::fileStateTellsWhetherTheFileWasWritten() {
    QFETCH(QString, between);
    QFETCH(bool, changed);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("hunde.db"));
    // Stays open for the whole test, standing for another program that uses the file at the same
    // time.
    TestDatabase other(fileName);
    EXEC(other, "CREATE TABLE Rasse (Name TEXT); INSERT INTO Rasse VALUES ('Dackel')");
    // Held by pointer so that the "reopened" case can replace it; the state read below is a
    // separate value and outlives the first connection.
    auto connection = std::make_unique<Connection>(QStringLiteral("ZConnection"), fileName);
    connection->open();
    const Connection::FileState before = connection->fileState();

    // "nothing" matches no branch and goes straight to the comparison.
    if (between == QLatin1String("read")) {
        QCOMPARE(singleInteger(*connection, "SELECT count(*) FROM Rasse"), 1);
    } else if (between == QLatin1String("other commits")) {
        EXEC(other, "UPDATE Rasse SET Name = 'Beagle'");
    } else if (between == QLatin1String("other rolls back")) {
        EXEC(other, "BEGIN; UPDATE Rasse SET Name = 'Beagle'; ROLLBACK");
    } else if (between == QLatin1String("own write")) {
        hunde::sqlite::execute(connection->handle(), QStringLiteral("UPDATE Rasse SET Name = 'Beagle'"));
    } else if (between == QLatin1String("reopened")) {
        // A connection of its own counts from the start again, with nothing written in between.
        connection = std::make_unique<Connection>(QStringLiteral("ZConnection"), fileName);
        connection->open();
    }
    QCOMPARE(connection->fileState() != before, changed);
    // Two readings in a row must agree, so asking for the state does not itself count as a change.
    QCOMPARE(connection->fileState(), connection->fileState());

    // A file that another program holds cannot be read, so its state is not known either.
    EXEC(other, "BEGIN EXCLUSIVE");
    QCOMPARE(failureOf([&] { connection->fileState(); }), QStringLiteral("SQL Error: database is locked"));
    // Releases the exclusive lock before the connection and the helper database go away.
    EXEC(other, "ROLLBACK");
}

QTEST_APPLESS_MAIN(TestConnection)
#include "tst_connection.moc"
