/*
 * Turns a stored value into numbers, bytes and shown text, and turns parameters and typed text
 * back into values. Yes/no columns go through readYesNo both when typed text is stored and when a
 * value is shown, so the two directions agree on what counts as true. contentText gives the full
 * text, displayText puts a placeholder over long text, and cellText takes short texts from
 * displayText and cuts the others itself. Text that does not read as a number gives 0 from the
 * numeric conversions, while valueFromText keeps it as text.
 */
#include "Value.h"

#include <sqlite3.h>

namespace hunde {

// The cases follow the order of the alternatives in m_data, so reordering that variant changes
// what is reported here. Text and blob share the last alternative and differ only in isBlob.
Value::Storage Value::storage() const {
    switch (m_data.index()) {
    case 0:
        return Storage::Null;
    case 1:
        return Storage::Integer;
    case 2:
        return Storage::Float;
    default:
        return std::get<Stored>(m_data).isBlob ? Storage::Blob : Storage::Text;
    }
}

qint64 Value::toInteger() const {
    if (const auto *i = std::get_if<qint64>(&m_data))
        return *i;
    if (const auto *d = std::get_if<double>(&m_data))
        return qint64(*d);
    // The whole trimmed text has to be an integer: " 42 " gives 42, but "12x" and "30.5" give 0.
    if (const auto *s = std::get_if<Stored>(&m_data))
        return s->bytes.trimmed().toLongLong();
    return 0;
}

double Value::toFloat() const {
    if (const auto *i = std::get_if<qint64>(&m_data))
        return double(*i);
    if (const auto *d = std::get_if<double>(&m_data))
        return *d;
    if (const auto *s = std::get_if<Stored>(&m_data))
        return s->bytes.trimmed().toDouble();
    return 0;
}

QByteArray Value::toBytes() const {
    if (const auto *i = std::get_if<qint64>(&m_data))
        return QByteArray::number(*i);
    if (const auto *d = std::get_if<double>(&m_data)) {
        // The engine's own text for a real ("30.0", "1.0e+20"), so the text is the same as the file's tools show.
        char *text = sqlite3_mprintf("%!.15g", *d);
        // The array copies the characters, so the engine's buffer can go back through sqlite3_free
        // at once.
        QByteArray bytes(text);
        sqlite3_free(text);
        return bytes;
    }
    if (const auto *s = std::get_if<Stored>(&m_data))
        return s->bytes;
    return {};
}

namespace {

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the text as an integer without its range mattering: only "is it a number, and is it zero" counts here.
std::optional<bool> integerTextIsNonZero(const QByteArray &text) {
    QByteArray digits = text;
    bool (*isDigit)(char) = isDecimalDigit;
    // The sign goes first, so that "-$1F" and "+0x10" then have their hexadecimal prefix at the
    // start.
    if (digits.startsWith('+') || digits.startsWith('-'))
        digits.remove(0, 1);
    if (digits.startsWith('$')) {
        digits.remove(0, 1);
        isDigit = isHexDigit;
    } else if (digits.startsWith("0x") || digits.startsWith("0X")) {
        digits.remove(0, 2);
        isDigit = isHexDigit;
    }
    if (digits.isEmpty())
        return std::nullopt;
    bool nonZero = false;
    for (char c : digits) {
        if (!isDigit(c))
            return std::nullopt;
        // No number is built up, so a long text cannot overflow: "-000" is zero, "$0A" is not.
        nonZero = nonZero || c != '0';
    }
    return nonZero;
}

} // namespace

std::optional<bool> readYesNo(const Value &value) {
    switch (value.storage()) {
    case Value::Storage::Null:
        return std::nullopt;
    case Value::Storage::Integer:
        return value.toInteger() != 0;
    case Value::Storage::Float:
        return value.toFloat() != 0.0;
    case Value::Storage::Text:
    case Value::Storage::Blob:
        break;
    }
    const QByteArray text = value.toBytes();
    const QByteArray upper = text.toUpper();
    for (const char *yes : {"Y", "YES", "T", "TRUE", "ON"}) {
        if (upper == yes)
            return true;
    }
    // Text that is no number counts as false rather than as nothing, which leaves nothing to mean
    // NULL alone.
    return integerTextIsNonZero(text).value_or(false);
}

QString contentText(FieldKind kind, const Value &value) {
    if (kind == FieldKind::YesNo) {
        const auto yes = readYesNo(value);
        if (!yes)
            return {};
        return *yes ? QStringLiteral("True") : QStringLiteral("False");
    }
    return value.toString();
}

QString displayText(FieldKind kind, const Value &value) {
    if (kind == FieldKind::LongText)
        return value.isNull() ? QStringLiteral("(memo)") : QStringLiteral("(MEMO)");
    return contentText(kind, value);
}

Value valueFromVariant(const QVariant &variant) {
    if (variant.isNull())
        return {};
    switch (variant.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return Value::integer(variant.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return Value::real(variant.toDouble());
    case QMetaType::QByteArray:
        return Value::blob(variant.toByteArray());
    default:
        return Value::text(variant.toString());
    }
}

Value valueFromText(const FieldType &type, const QString &text) {
    if (text.isEmpty())
        return {};
    bool ok = false;
    switch (type.kind) {
    case FieldKind::YesNo:
        // Trimmed first because readYesNo compares the text as it stands: " y " stores "Y", while
        // "ja" or blanks alone store "N".
        return Value::text(QByteArray(readYesNo(Value::text(text.trimmed())).value_or(false) ? "Y" : "N"));
    case FieldKind::Integer: {
        const qint64 number = text.trimmed().toLongLong(&ok);
        if (ok)
            return Value::integer(number);
        break;
    }
    case FieldKind::Float:
    case FieldKind::Currency: {
        // A decimal comma is what a German user types.
        QString number = text.trimmed();
        // "3,5" becomes 3.5. With a point present the comma stays, so "1.234,5" does not read as a
        // number and is stored as typed.
        if (!number.contains(QLatin1Char('.')))
            number.replace(QLatin1Char(','), QLatin1Char('.'));
        const double value = number.toDouble(&ok);
        if (ok)
            return Value::real(value);
        break;
    }
    default:
        break;
    }
    return Value::text(text);
}

QString cellText(FieldKind kind, const Value &value, bool longTextContent) {
    if (kind == FieldKind::YesNo || (kind == FieldKind::LongText && !longTextContent))
        return displayText(kind, value);
    const QByteArray bytes = value.toBytes();
    // A UTF-8 character has at most 4 bytes, so this many bytes hold at least the characters a cell can show.
    qsizetype end = qMin(bytes.size(), CellTextLimit * 4);
    for (qsizetype i = 0; i < end; ++i) {
        if (bytes[i] == '\n' || bytes[i] == '\r') {
            end = i;
            break;
        }
    }
    // Cut before a character's continuation bytes rather than through them.
    if (end < bytes.size()) {
        // If the cut falls on the second byte of a two-byte character, end moves back to its first
        // byte and the character is left out whole. After a line break was found, bytes[end] is
        // that break and nothing moves.
        while (end > 0 && (uchar(bytes[end]) & 0xC0) == 0x80)
            --end;
    }
    return QString::fromUtf8(bytes.constData(), end).left(CellTextLimit);
}

} // namespace hunde
