/*
 * Checks the SQL and parameters that a RowWriter builds to insert, update or delete one row, and
 * what running them does to the file. The data-driven test compares statement text and bound
 * values, then lets SQLite prepare the statement against real tables. The other test runs an
 * update that hits two rows and expects an error with nothing changed, then an insert whose stored
 * row is read back. Both work on a new file made by init(), through writers that writer() builds
 * on the open handle m_db.
 */
#include "DataTestSupport.h"

#include "data/RowWriter.h"

#include <QtTest>
#include <memory>

using hunde::RowWriter;
using hunde::Value;
using hunde::WriteStatement;

namespace {

// The tables differ in their keys, which decide the SQL: an INTEGER PRIMARY KEY, which in SQLite
// is the row id itself; an INT key, which is not; a composite key; no key; a table without row
// ids; and one whose own column takes the name rowid.
const char *const Tables = R"(
    CREATE TABLE Adressen (ID INTEGER PRIMARY KEY, Name TEXT, Land TEXT DEFAULT 'Deutschland', Bild BLOB);
    CREATE TABLE Zahl (ID INT PRIMARY KEY, Name TEXT);
    CREATE TABLE Paar (A INTEGER, B TEXT, Name TEXT, PRIMARY KEY (A, B));
    CREATE TABLE Ohne (Name TEXT, Bild BLOB);
    CREATE TABLE Fest (ID INTEGER PRIMARY KEY, Name TEXT) WITHOUT ROWID;
    CREATE TABLE Verdeckt (rowid TEXT, ID INTEGER PRIMARY KEY, Name TEXT);
)";

using Values = std::vector<Value>;

Value text(const char *s) {
    return Value::text(QByteArray(s));
}

// Joins the values into one string for comparison. NULL becomes a word so that it differs from
// empty text, and an empty list gives an empty string.
QString shown(const std::vector<Value> &values) {
    QStringList parts;
    for (const Value &v : values)
        parts << (v.isNull() ? QStringLiteral("NULL") : v.toString());
    return parts.join(QLatin1Char('|'));
}

} // namespace

// Lets a vector of values serve as a test data column. The macro has to stand at global scope,
// outside the unnamed namespace.
Q_DECLARE_METATYPE(Values)

class TestRowWriter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void statements_data();
    void statements();
    void failedWriteLeavesTheFileAsItWas();

private:
    RowWriter writer(const QString &table, const QStringList &columns, const QStringList &onDemand = {});

    std::unique_ptr<QTemporaryDir> m_dir;
    // Opened by init() and closed by cleanup(). The writers work on this handle, so none may be
    // used after cleanup().
    sqlite3 *m_db = nullptr;
};

void TestRowWriter::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QString file = m_dir->filePath(QStringLiteral("daten.db"));
    {
        TestDatabase db(file);
        EXEC(db, QString::fromUtf8(Tables));
    }
    // Opened without the create flag, so a missing file is an error and not a new, empty database.
    QCOMPARE(sqlite3_open_v2(file.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
}

void TestRowWriter::cleanup() {
    // Closed before the directory is deleted. SQLite accepts a null handle here, so this also
    // works if init() stopped early.
    sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_dir.reset();
}

RowWriter TestRowWriter::writer(const QString &table, const QStringList &columns, const QStringList &onDemand) {
    std::vector<RowWriter::ResultColumn> result;
    // The flag says whether the column is read along with its row, so it is false for the names in
    // onDemand.
    for (const QString &column : columns)
        result.push_back({column, !onDemand.contains(column)});
    return RowWriter(QStringLiteral("ZQueryAdressen"), m_db, table, std::move(result));
}

void TestRowWriter::statements_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("columns");
    // The kind decides which columns below count: an insert uses values, a delete uses asRead, and
    // an update uses both together with changed. Those not needed stay empty.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Values>("values");
    QTest::addColumn<Values>("asRead");
    QTest::addColumn<QList<bool>>("changed");
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("params");

    const QStringList adressen{QStringLiteral("ID"), QStringLiteral("Name"), QStringLiteral("Land"),
                               QStringLiteral("Bild")};
    // Land is left out instead of being written as NULL, so its default 'Deutschland' applies.
    // RETURNING then brings back such defaults and the new ID.
    QTest::newRow("insert names only the columns with a value; blobs read on demand are not read back")
        << "Adressen" << adressen << "insert" << Values{{}, text("Neu"), {}, {}} << Values{} << QList<bool>{}
        << R"(INSERT INTO "Adressen" ("Name") VALUES (?) RETURNING rowid, "ID", "Name", "Land")"
        << "Neu";
    QTest::newRow("insert: 0 in the row id is left to the engine")
        << "Adressen" << adressen << "insert" << Values{Value::integer(0), text("Neu"), text("Polen"), {}} << Values{}
        << QList<bool>{}
        << R"(INSERT INTO "Adressen" ("Name", "Land") VALUES (?, ?) RETURNING rowid, "ID", "Name", "Land")"
        << "Neu|Polen";
    QTest::newRow("insert: a given row id is written")
        << "Adressen" << adressen << "insert" << Values{Value::integer(40), {}, {}, {}} << Values{} << QList<bool>{}
        << R"(INSERT INTO "Adressen" ("ID") VALUES (?) RETURNING rowid, "ID", "Name", "Land")"
        << "40";
    // SQLite has no INSERT with an empty column list, so a row without any value needs DEFAULT
    // VALUES.
    QTest::newRow("insert of nothing: every column takes its default")
        << "Adressen" << adressen << "insert" << Values{{}, {}, {}, {}} << Values{} << QList<bool>{}
        << R"(INSERT INTO "Adressen" DEFAULT VALUES RETURNING rowid, "ID", "Name", "Land")"
        << "";
    // An INT PRIMARY KEY is not an alias of the row id in SQLite, so the engine would not number
    // the row and the 0 has to be written.
    QTest::newRow("insert: 0 in an INT key is a value like any other")
        << QStringLiteral("Zahl") << QStringList{QStringLiteral("ID"), QStringLiteral("Name")}
        << QStringLiteral("insert") << Values{Value::integer(0), text("Null")} << Values{} << QList<bool>{}
        << R"(INSERT INTO "Zahl" ("ID", "Name") VALUES (?, ?) RETURNING rowid, "ID", "Name")"
        << "0|Null";
    // Asking for rowid here would make the statement fail to prepare. The key is not numbered by
    // the engine either, so its 0 is kept.
    QTest::newRow("insert: no row id without one")
        << QStringLiteral("Fest") << QStringList{QStringLiteral("ID"), QStringLiteral("Name")}
        << QStringLiteral("insert") << Values{Value::integer(0), text("x")} << Values{} << QList<bool>{}
        << R"(INSERT INTO "Fest" ("ID", "Name") VALUES (?, ?) RETURNING "ID", "Name")"
        << "0|x";
    // In this table rowid means the text column, so the row id is fetched by its other name,
    // _rowid_.
    QTest::newRow("insert: a column named rowid hides the first name of the row id")
        << QStringLiteral("Verdeckt")
        << QStringList{QStringLiteral("rowid"), QStringLiteral("ID"), QStringLiteral("Name")}
        << QStringLiteral("insert") << Values{text("r"), {}, text("x")} << Values{} << QList<bool>{}
        << R"(INSERT INTO "Verdeckt" ("rowid", "Name") VALUES (?, ?) RETURNING _rowid_, "rowid", "ID", "Name")"
        << "r|x";

    // The parameters follow the placeholders: new name, key, old name. If Name has changed in the
    // file since it was read, no row matches. Land did not change and is not compared.
    QTest::newRow("update: by key, and the changed column must still hold what was read")
        << "Adressen" << adressen << "update" << Values{Value::integer(1), text("Neu"), text("D"), {}}
        << Values{Value::integer(1), text("Alt"), text("D"), {}} << QList<bool>{false, true, false, false}
        << R"(UPDATE "Adressen" SET "Name" = ? WHERE "ID" IS ? AND "Name" IS ? RETURNING rowid, "ID", "Name", "Land")"
        << "Neu|1|Alt";
    // ID is both the key and the changed column. The old value 1 finds the row, and the new value
    // 9 appears only in SET.
    QTest::newRow("update: a changed key is compared once, as read")
        << "Adressen" << adressen << "update" << Values{Value::integer(9), text("Alt"), {}, {}}
        << Values{Value::integer(1), text("Alt"), {}, {}} << QList<bool>{true, false, false, false}
        << R"(UPDATE "Adressen" SET "ID" = ? WHERE "ID" IS ? RETURNING rowid, "ID", "Name", "Land")"
        << "9|1";
    // The new Land is NULL, yet 'Deutschland' from the table definition is bound in its place; the
    // old 'Polen' still goes into the condition.
    QTest::newRow("update: a column cleared to NULL takes its declared default")
        << "Adressen" << adressen << "update" << Values{Value::integer(1), {}, {}, {}}
        << Values{Value::integer(1), {}, text("Polen"), {}} << QList<bool>{false, false, true, false}
        << R"(UPDATE "Adressen" SET "Land" = ? WHERE "ID" IS ? AND "Land" IS ? RETURNING rowid, "ID", "Name", "Land")"
        << "Deutschland|1|Polen";
    // asRead holds NULL for Bild only because it was not loaded. Comparing with that would miss a
    // row that does hold a blob.
    QTest::newRow("update: a blob read on demand was never read, so it is not compared")
        << "Adressen" << adressen << "update" << Values{Value::integer(1), {}, {}, Value::blob("b")}
        << Values{Value::integer(1), {}, {}, {}} << QList<bool>{false, false, false, true}
        << R"(UPDATE "Adressen" SET "Bild" = ? WHERE "ID" IS ? RETURNING rowid, "ID", "Name", "Land")"
        << "b|1";
    // Name was NULL when read, so NULL is bound for it. IS matches that, where = would match no
    // row.
    QTest::newRow("update: composite key in key order")
        << QStringLiteral("Paar") << QStringList{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("Name")}
        << QStringLiteral("update") << Values{Value::integer(1), text("b"), text("n")}
        << Values{Value::integer(1), text("b"), {}} << QList<bool>{false, false, true}
        << R"(UPDATE "Paar" SET "Name" = ? WHERE "A" IS ? AND "B" IS ? AND "Name" IS ? RETURNING rowid, "A", "B", "Name")"
        << "n|1|b|NULL";
    // Name is all there is to find the row by, so one statement can match several rows.
    // failedWriteLeavesTheFileAsItWas() runs into this with an update.
    QTest::newRow("delete: without a key, by every column that is not a blob")
        << QStringLiteral("Ohne") << QStringList{QStringLiteral("Name"), QStringLiteral("Bild")}
        << QStringLiteral("delete") << Values{} << Values{text("x"), {}} << QList<bool>{}
        << R"(DELETE FROM "Ohne" WHERE "Name" IS ?)"
        << "x";
}

void TestRowWriter::statements() {
    QFETCH(QString, table);
    QFETCH(QStringList, columns);
    QFETCH(QString, kind);
    QFETCH(Values, values);
    QFETCH(Values, asRead);
    QFETCH(QList<bool>, changed);
    QFETCH(QString, sql);
    QFETCH(QString, params);

    // Bild is read on demand in every case; for tables without such a column the name has no
    // effect.
    const RowWriter w = writer(table, columns, {QStringLiteral("Bild")});
    WriteStatement statement;
    if (kind == QLatin1String("insert"))
        statement = w.insertStatement(values);
    else if (kind == QLatin1String("update"))
        statement = w.updateStatement(values, asRead, std::vector<bool>(changed.begin(), changed.end()));
    else
        statement = w.deleteStatement(asRead);
    QCOMPARE(statement.sql, sql);
    QCOMPARE(shown(statement.params), params);
    // Every statement is one the engine takes.
    sqlite3_stmt *stmt = nullptr;
    // The statement is prepared but not stepped, which checks its syntax and names without writing
    // anything.
    QCOMPARE(sqlite3_prepare_v2(m_db, statement.sql.toUtf8().constData(), -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_finalize(stmt);
}

void TestRowWriter::failedWriteLeavesTheFileAsItWas() {
    TestDatabase other(m_dir->filePath(QStringLiteral("daten.db")));
    // Two identical rows in a table without a key, so a condition on Name matches both.
    EXEC(other, "INSERT INTO Ohne VALUES ('Zwilling', NULL); INSERT INTO Ohne VALUES ('Zwilling', NULL);");
    const RowWriter w =
        writer(QStringLiteral("Ohne"), {QStringLiteral("Name"), QStringLiteral("Bild")}, {QStringLiteral("Bild")});
    const QString message = failureOf([&] {
        w.run(w.updateStatement({text("Neu"), {}}, {text("Zwilling"), {}}, {true, false}));
    });
    QCOMPARE(message, QStringLiteral("2 record(s) updated. Only one record should have been updated."));
    // Autocommit is on again, so no transaction was left open on the handle. With the count of 2
    // below, this shows that the update was undone.
    QVERIFY(sqlite3_get_autocommit(m_db));
    sqlite3_stmt *stmt = nullptr;
    sqlite3_prepare_v2(m_db, "SELECT count(*) FROM Ohne WHERE Name = 'Zwilling'", -1, &stmt, nullptr);
    QCOMPARE(sqlite3_step(stmt), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(stmt, 0), 2);
    sqlite3_finalize(stmt);

    // One row: written, and read back as the file holds it.
    const hunde::StoredRow stored = w.run(w.insertStatement({text("Einzeln"), {}}));
    // Ohne declares no key but is an ordinary table, so its rows still have a row id to return.
    QVERIFY(stored.rowId.has_value());
    // There is a slot for each column, even one not read back. Such a slot has no value at all,
    // which is different from holding NULL.
    QCOMPARE(stored.values.size(), size_t(2));
    QCOMPARE(*stored.values[0], text("Einzeln"));
    QVERIFY(!stored.values[1].has_value()); // read on demand: not read back
}

QTEST_GUILESS_MAIN(TestRowWriter)
#include "tst_row_writer.moc"
