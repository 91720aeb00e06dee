/*
 * Checks how a stored Value is read as a yes/no answer and how it becomes text for a field of a
 * given kind. The two texts are contentText(), the value in full, and displayText(), the form for
 * a cell; in the cases here they differ only for long text. Both tests are driven by data rows and
 * need neither a database nor an event loop.
 */
#include "DataTestSupport.h"

#include "data/Value.h"

#include <QtTest>

using hunde::FieldKind;
using hunde::Value;

Q_DECLARE_METATYPE(hunde::FieldKind)

namespace {

// Turns the three possible answers into words, so that a failed comparison prints them. An empty
// optional, the answer for NULL, becomes "none".
QString yesNoName(std::optional<bool> yes) {
    if (!yes)
        return QStringLiteral("none");
    return *yes ? QStringLiteral("yes") : QStringLiteral("no");
}

} // namespace

class TestValue : public QObject {
    Q_OBJECT
private slots:
    void readYesNo_data();
    void readYesNo();
    void contentAndDisplayText_data();
    void contentAndDisplayText();
};

void TestValue::readYesNo_data() {
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("expected"); // "yes", "no" or "none"

    // Words count in any letter case, and numbers count when they are not zero, whether decimal,
    // negative or hexadecimal after $ or 0x.
    const char *const yesTexts[] = {"y", "yes", "on", "Yes", "tRuE", "t", "TRUE", "ON", "1", "$1F", "0x10", "-3"};
    for (const char *text : yesTexts)
        QTest::addRow("text '%s'", text) << Value::text(QByteArray(text)) << "yes";

    // Text that is not recognised means no, and so does empty text. The match is strict: a space
    // beside the Y, a prefix without digits or a fraction such as "1.5" is enough to miss.
    const char *const noTexts[] = {"N", "no", "0", "", "Y ", " Y", "$0", "0x", "$", "abc", "1.5", "false", "yess"};
    for (const char *text : noTexts)
        QTest::addRow("text '%s'", text) << Value::text(QByteArray(text)) << "no";

    QTest::newRow("integer 0") << Value::integer(0) << "no";
    QTest::newRow("integer 7") << Value::integer(7) << "yes";
    QTest::newRow("integer -1") << Value::integer(-1) << "yes";
    QTest::newRow("real 0.0") << Value::real(0.0) << "no";
    // A real must not be cut to an integer before the test for zero, or 0.5 would become a no.
    QTest::newRow("real 0.5") << Value::real(0.5) << "yes";
    QTest::newRow("NULL") << Value() << "none";
}

void TestValue::readYesNo() {
    QFETCH(Value, value);
    QFETCH(QString, expected);

    QCOMPARE(yesNoName(hunde::readYesNo(value)), expected);
}

void TestValue::contentAndDisplayText_data() {
    QTest::addColumn<FieldKind>("kind");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("display");

    // Longer than 5,000 characters and with a line break, to show that contentText() neither
    // shortens the text nor stops at its first line.
    const QString longText = QStringLiteral("Der Dackel ist ein Jagdhund.\nÜber Jahrhunderte gezüchtet, %1")
                                 .arg(QString(5000, QLatin1Char('x')));

    QTest::newRow("text") << FieldKind::Text << Value::text(QStringLiteral("Drahthaar")) << "Drahthaar"
                          << "Drahthaar";
    QTest::newRow("text with umlauts") << FieldKind::Text << Value::text(QStringLiteral("Großer Münsterländer"))
                                       << "Großer Münsterländer"
                                       << "Großer Münsterländer";
    QTest::newRow("text NULL") << FieldKind::Text << Value() << ""
                               << "";
    QTest::newRow("integer") << FieldKind::Integer << Value::integer(-42) << "-42"
                             << "-42";
    QTest::newRow("float") << FieldKind::Float << Value::real(12.5) << "12.5"
                           << "12.5";
    // The engine's own text for a real: a whole number keeps its ".0", large ones their exponent form.
    QTest::newRow("float whole") << FieldKind::Float << Value::real(30.0) << "30.0"
                                 << "30.0";
    QTest::newRow("float large") << FieldKind::Float << Value::real(1e20) << "1.0e+20"
                                 << "1.0e+20";
    QTest::newRow("float small") << FieldKind::Float << Value::real(-0.000125) << "-0.000125"
                                 << "-0.000125";
    // The text follows the stored real and not the kind of the column, so the ".0" stays.
    QTest::newRow("float in a text column") << FieldKind::Text << Value::real(2.0) << "2.0"
                                            << "2.0";

    // The content text is normalised too: 'Y' and 1 both give "True" and not what is stored.
    QTest::newRow("yes/no from 'Y'") << FieldKind::YesNo << Value::text(QByteArray("Y")) << "True"
                                     << "True";
    QTest::newRow("yes/no from 1") << FieldKind::YesNo << Value::integer(1) << "True"
                                   << "True";
    QTest::newRow("yes/no from 0") << FieldKind::YesNo << Value::integer(0) << "False"
                                   << "False";
    QTest::newRow("yes/no from 'abc'") << FieldKind::YesNo << Value::text(QByteArray("abc")) << "False"
                                       << "False";
    // NULL stays blank, so it can be told from a stored no.
    QTest::newRow("yes/no NULL") << FieldKind::YesNo << Value() << ""
                                 << "";

    QTest::newRow("long text") << FieldKind::LongText << Value::text(longText) << longText << "(MEMO)";
    // Empty text is not NULL. The content is "" for both, so only the case of the placeholder
    // shows the difference.
    QTest::newRow("long text empty") << FieldKind::LongText << Value::text(QByteArray()) << ""
                                     << "(MEMO)";
    QTest::newRow("long text NULL") << FieldKind::LongText << Value() << ""
                                    << "(memo)";
}

void TestValue::contentAndDisplayText() {
    QFETCH(FieldKind, kind);
    QFETCH(Value, value);
    QFETCH(QString, content);
    QFETCH(QString, display);

    QCOMPARE(hunde::contentText(kind, value), content);
    QCOMPARE(hunde::displayText(kind, value), display);
}

QTEST_APPLESS_MAIN(TestValue)
#include "tst_value.moc"
