/*
 * Checks how fieldTypeFromDeclared() turns the type text of a column declaration into a field kind
 * and a length. Each row holds a declaration with the expected pair, and the test makes one call
 * per row. The rows are grouped by kind and include near misses, since some names match anywhere
 * in the text, some only at its end and others only as a whole. Text that matches nothing becomes
 * LongText with length 0.
 */
#include "data/FieldType.h"

#include <QtTest>

using hunde::FieldKind;

// Qt Test stores column values by meta-type, so addColumn and QFETCH need the enum registered. The
// macro has to stand at global scope, hence the full name.
Q_DECLARE_METATYPE(hunde::FieldKind)

namespace {

// Names rather than numbers, so a failing row says which kind it got.
QString kindName(FieldKind kind) {
    // Without a default branch the compiler can warn when an enumerator is added but not named
    // here.
    switch (kind) {
    case FieldKind::LongText:
        return QStringLiteral("LongText");
    case FieldKind::YesNo:
        return QStringLiteral("YesNo");
    case FieldKind::Integer:
        return QStringLiteral("Integer");
    case FieldKind::Float:
        return QStringLiteral("Float");
    case FieldKind::Currency:
        return QStringLiteral("Currency");
    case FieldKind::Text:
        return QStringLiteral("Text");
    case FieldKind::Bytes:
        return QStringLiteral("Bytes");
    case FieldKind::Date:
        return QStringLiteral("Date");
    case FieldKind::Time:
        return QStringLiteral("Time");
    case FieldKind::DateTime:
        return QStringLiteral("DateTime");
    case FieldKind::Blob:
        return QStringLiteral("Blob");
    }
    // Reached only by a value outside the enumerators; its number is shown instead.
    return QStringLiteral("unknown %1").arg(int(kind));
}

} // namespace

class TestFieldType : public QObject {
    Q_OBJECT
private slots:
    void kindFromDeclaredType_data();
    void kindFromDeclaredType();
};

void TestFieldType::kindFromDeclaredType_data() {
    QTest::addColumn<QString>("declared");
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<int>("length");

    QTest::newRow("nothing declared") << "" << FieldKind::LongText << 0;

    QTest::newRow("BOOLEAN") << "BOOLEAN" << FieldKind::YesNo << 0;
    QTest::newRow("bool, lower case") << "bool" << FieldKind::YesNo << 0;

    QTest::newRow("INTEGER") << "INTEGER" << FieldKind::Integer << 0;
    QTest::newRow("int, lower case") << "int" << FieldKind::Integer << 0;
    QTest::newRow("BIGINT") << "BIGINT" << FieldKind::Integer << 0;
    // The number in parentheses does not count as a length here: only the Text rows expect one.
    QTest::newRow("TINYINT(1)") << "TINYINT(1)" << FieldKind::Integer << 0;
    // INT is looked for before any floating point or text name.
    QTest::newRow("POINT") << "POINT" << FieldKind::Integer << 0;
    // Contains both FLOAT and, inside POINT, INT; the integer match wins.
    QTest::newRow("FLOATING POINT") << "FLOATING POINT" << FieldKind::Integer << 0;

    QTest::newRow("REAL") << "REAL" << FieldKind::Float << 0;
    QTest::newRow("FLOAT") << "FLOAT" << FieldKind::Float << 0;
    QTest::newRow("double, lower case") << "double" << FieldKind::Float << 0;
    QTest::newRow("DOUBLE PRECISION") << "DOUBLE PRECISION" << FieldKind::Float << 0;
    QTest::newRow("NUMERIC") << "NUMERIC" << FieldKind::Float << 0;
    // Precision and scale are set aside before the name is compared, so this still counts as
    // exactly NUMERIC, and neither 10 nor 2 becomes a length.
    QTest::newRow("NUMERIC(10,2)") << "NUMERIC(10,2)" << FieldKind::Float << 0;
    QTest::newRow("decimal(8), lower case") << "decimal(8)" << FieldKind::Float << 0;
    QTest::newRow("NUMBER") << "NUMBER" << FieldKind::Float << 0;
    // Only the three exact names: these merely contain them.
    QTest::newRow("NUMERICAL") << "NUMERICAL" << FieldKind::LongText << 0;
    QTest::newRow("BIGDECIMAL") << "BIGDECIMAL" << FieldKind::LongText << 0;

    QTest::newRow("MONEY") << "MONEY" << FieldKind::Currency << 0;
    // The ending is enough for this kind, so a prefix does no harm.
    QTest::newRow("SMALLMONEY") << "SMALLMONEY" << FieldKind::Currency << 0;
    QTest::newRow("MONEYBAG does not end with MONEY") << "MONEYBAG" << FieldKind::LongText << 0;

    QTest::newRow("VARCHAR(40)") << "VARCHAR(40)" << FieldKind::Text << 40;
    QTest::newRow("varchar(40), lower case") << "varchar(40)" << FieldKind::Text << 40;
    // CHAR at the start of a longer name suffices, and the 20 is found after the second word.
    QTest::newRow("CHARACTER VARYING(20)") << "CHARACTER VARYING(20)" << FieldKind::Text << 20;
    QTest::newRow("NVARCHAR(5)") << "NVARCHAR(5)" << FieldKind::Text << 5;
    QTest::newRow("CHAR(1)") << "CHAR(1)" << FieldKind::Text << 1;
    // Without a length there is no limit to give a Text field, so the kind changes to LongText
    // instead of Text with length 0.
    QTest::newRow("VARCHAR without length") << "VARCHAR" << FieldKind::LongText << 0;
    QTest::newRow("CHAR without length") << "CHAR" << FieldKind::LongText << 0;

    QTest::newRow("BINARY") << "BINARY" << FieldKind::Bytes << 0;
    QTest::newRow("VARBINARY") << "VARBINARY" << FieldKind::Bytes << 0;
    // The 16 is ignored, unlike the number in VARCHAR(40).
    QTest::newRow("varbinary(16), lower case") << "varbinary(16)" << FieldKind::Bytes << 0;

    QTest::newRow("DATE") << "DATE" << FieldKind::Date << 0;
    QTest::newRow("date, lower case") << "date" << FieldKind::Date << 0;
    QTest::newRow("TIME") << "TIME" << FieldKind::Time << 0;
    QTest::newRow("TIMESTAMP") << "TIMESTAMP" << FieldKind::DateTime << 0;
    // Contains both DATE and TIME but must give neither of those kinds, which matching the whole
    // name ensures.
    QTest::newRow("DATETIME") << "DATETIME" << FieldKind::DateTime << 0;
    QTest::newRow("DATE names are exact") << "DATE OF BIRTH" << FieldKind::LongText << 0;

    QTest::newRow("BLOB") << "BLOB" << FieldKind::Blob << 0;
    // BLOB may have a prefix, as it has here.
    QTest::newRow("longblob, lower case") << "longblob" << FieldKind::Blob << 0;

    // Ends in LOB but does not contain BLOB, so it falls through to LongText like the names below
    // it.
    QTest::newRow("CLOB") << "CLOB" << FieldKind::LongText << 0;
    QTest::newRow("TEXT") << "TEXT" << FieldKind::LongText << 0;
    QTest::newRow("MEMO") << "MEMO" << FieldKind::LongText << 0;
    QTest::newRow("IMAGE") << "IMAGE" << FieldKind::LongText << 0;
}

void TestFieldType::kindFromDeclaredType() {
    QFETCH(QString, declared);
    QFETCH(FieldKind, kind);
    QFETCH(int, length);

    const hunde::FieldType type = hunde::fieldTypeFromDeclared(declared);
    // Compared as names, so a mismatch prints, for example, Integer against Float.
    QCOMPARE(kindName(type.kind), kindName(kind));
    QCOMPARE(type.length, length);
}

QTEST_APPLESS_MAIN(TestFieldType)
#include "tst_field_type.moc"
