/*
 * Maps a column's declared SQL type to a field kind: the first parenthesised part is cut out and
 * read as a length, then the remaining name runs through ordered tests.
 */
#include "FieldType.h"

#include <QRegularExpression>

namespace hunde {

FieldType fieldTypeFromDeclared(const QString &declaredType) {
    QString type = declaredType.toUpper().trimmed();
    int length = 0;
    if (const qsizetype open = type.indexOf(QLatin1Char('(')); open >= 0) {
        const qsizetype close = type.indexOf(QLatin1Char(')'), open);
        // With no closing parenthesis, -1 makes mid() take everything up to the end.
        const QString inner = type.mid(open + 1, close < 0 ? -1 : close - open - 1);
        bool ok = false;
        // Only the number before a comma counts: "10,2" gives 10, while "MAX" fails to parse and
        // leaves 0.
        length = inner.section(QLatin1Char(','), 0, 0).trimmed().toInt(&ok);
        if (!ok || length < 0)
            length = 0;
        // Words after the parenthesis stay: "INT(10) UNSIGNED" becomes "INT UNSIGNED".
        type = (type.left(open) + (close < 0 ? QString() : type.mid(close + 1))).trimmed();
    }

    auto is = [&](const char *s) { return type == QLatin1String(s); };
    auto begins = [&](const char *s) { return type.startsWith(QLatin1String(s)); };
    auto ends = [&](const char *s) { return type.endsWith(QLatin1String(s)); };
    auto contains = [&](const char *s) { return type.contains(QLatin1String(s)); };

    if (type.isEmpty())
        return {FieldKind::LongText};
    if (begins("BOOL"))
        return {FieldKind::YesNo};
    if (contains("INT"))
        return {FieldKind::Integer};
    if (begins("REAL") || begins("FLOAT") || begins("DOUB") || is("NUMERIC") || is("DECIMAL") || is("NUMBER"))
        return {FieldKind::Float};
    if (ends("MONEY"))
        return {FieldKind::Currency};
    // VARCHAR(40) becomes Text of 40; VARCHAR or VARCHAR(0) has no usable limit and becomes
    // LongText.
    if (contains("CHAR"))
        return length > 0 ? FieldType{FieldKind::Text, length} : FieldType{FieldKind::LongText};
    if (ends("BINARY"))
        return {FieldKind::Bytes};
    // Compared whole, so DATETIME does not end here.
    if (is("DATE"))
        return {FieldKind::Date};
    if (is("TIME"))
        return {FieldKind::Time};
    if (is("TIMESTAMP") || is("DATETIME"))
        return {FieldKind::DateTime};
    if (contains("BLOB"))
        return {FieldKind::Blob};
    return {FieldKind::LongText}; // CLOB, TEXT and everything else
}

} // namespace hunde
