/*
 * Checks that values stepped out of an SQLite statement and appended to a RowStore come back equal
 * and in the same storage class. Each data row supplies an SQL expression over the row number i
 * and the values it must give in the first and the last of 300 rows. The test also compares a
 * counter column and the row id in all rows, so a value of unusual size cannot disturb its
 * neighbours unnoticed.
 */
#include "DataTestSupport.h"

#include "data/RowStore.h"
#include "data/Sqlite.h"

#include <QtTest>
#include <limits>

using hunde::RowStore;
using hunde::Value;

class TestRowStore : public QObject {
    Q_OBJECT
private slots:
    void valuesComeBackAsTheyWereRead_data();
    void valuesComeBackAsTheyWereRead();
};

void TestRowStore::valuesComeBackAsTheyWereRead_data() {
    QTest::addColumn<QString>("expression"); // SQL for the stored value; i is the row, from 1
    QTest::addColumn<Value>("first");
    QTest::addColumn<Value>("last");

    const QByteArray longText(3000, 'x');
    QTest::newRow("NULL") << "NULL" << Value() << Value();
    QTest::newRow("small integers") << "i - 150" << Value::integer(-149) << Value::integer(150);
    // The first value just fits 32 bits and the last is one too large, so it must not be narrowed.
    QTest::newRow("edges of 32 bits") << "CASE i WHEN 1 THEN -2147483648 ELSE 2147483648 END"
                                      << Value::integer(std::numeric_limits<qint32>::min())
                                      << Value::integer(qint64(std::numeric_limits<qint32>::max()) + 1);
    // Row i holds the smallest 64-bit integer plus i - 1, so row 300 is 299 above it. A detour
    // through a double would lose that difference.
    QTest::newRow("64 bits") << "(-9223372036854775807 - 1) + (i - 1)"
                             << Value::integer(std::numeric_limits<qint64>::min())
                             << Value::integer(std::numeric_limits<qint64>::min() + 299);
    // 300 / 4.0 is 75.0, a whole number that must still come back as a real.
    QTest::newRow("floating point") << "i / 4.0" << Value::real(0.25) << Value::real(75.0);
    QTest::newRow("empty text is no NULL") << "''" << Value::text(QByteArray("")) << Value::text(QByteArray(""));
    QTest::newRow("text") << "'Rasse ' || i" << Value::text(QByteArray("Rasse 1"))
                          << Value::text(QByteArray("Rasse 300"));
    // The length 3 is given because the literal holds a zero byte, at which a plain C string would
    // end.
    QTest::newRow("zero bytes in a blob")
        << "x'00ff00'" << Value::blob(QByteArray("\0\xff\0", 3)) << Value::blob(QByteArray("\0\xff\0", 3));
    QTest::newRow("long text") << "printf('%.3000c', 'x')" << Value::text(longText) << Value::text(longText);
    // Up to 1,024 bytes a value is copied into its batch's buffer; longer ones are kept apart.
    const QByteArray inlineText(1024, 'x');
    const QByteArray apartText(1025, 'x');
    QTest::newRow("text of 1,024 bytes") << "printf('%.1024c', 'x')" << Value::text(inlineText)
                                         << Value::text(inlineText);
    QTest::newRow("text of 1,025 bytes") << "printf('%.1025c', 'x')" << Value::text(apartText)
                                         << Value::text(apartText);
    QTest::newRow("blob of 1,024 bytes") << "CAST(printf('%.1024c', 'x') AS BLOB)" << Value::blob(inlineText)
                                         << Value::blob(inlineText);
    QTest::newRow("blob of 1,025 bytes") << "CAST(printf('%.1025c', 'x') AS BLOB)" << Value::blob(apartText)
                                         << Value::blob(apartText);
    QTest::newRow("empty blob is no NULL") << "x''" << Value::blob(QByteArray("")) << Value::blob(QByteArray(""));

    QTest::newRow("long blob") << "zeroblob(5000 + i)" << Value::blob(QByteArray(5001, '\0'))
                               << Value::blob(QByteArray(5300, '\0'));
}

void TestRowStore::valuesComeBackAsTheyWereRead() {
    QFETCH(QString, expression);
    QFETCH(Value, first);
    QFETCH(Value, last);

    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(":memory:", &db), SQLITE_OK);
    // Declared before the statement, so that the statement is destroyed first and the connection
    // after it.
    hunde::sqlite::DatabasePtr owned(db);
    // More rows than one batch holds, each with a row id, the value, and the row's number after it.
    auto stmt = hunde::sqlite::prepare(db, QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 "
                                                          "FROM n WHERE i < 300) SELECT 1000 + i, %1, i FROM n")
                                               .arg(expression));
    RowStore store;
    // Result columns 1 and 2 become store columns 0 and 1; result column 0 supplies the row id.
    store.reset({1, 2}, 0);
    while (sqlite3_step(stmt.get()) == SQLITE_ROW)
        store.append(stmt.get());

    QCOMPARE(store.size(), 300);
    QCOMPARE(store.value(0, 0), first);
    // The storage class is compared separately, so that text and a blob of the same bytes are told
    // apart however equality treats them.
    QCOMPARE(store.value(0, 0).storage(), first.storage());
    QCOMPARE(store.value(299, 0), last);
    QCOMPARE(store.value(299, 0).storage(), last.storage());
    for (int row = 0; row < store.size(); ++row) {
        // Row 0 comes from i = 1, so its counter is 1 and its row id 1001.
        QCOMPARE(store.value(row, 1), Value::integer(row + 1));
        QCOMPARE(store.rowId(row), qint64(1001 + row));
    }
}

QTEST_APPLESS_MAIN(TestRowStore)

#include "tst_row_store.moc"
