#pragma once

#include "FieldType.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <variant>

namespace hunde {

// One stored value with the storage class the engine reported for it.
class Value final {
public:
    enum class Storage { Null, Integer, Float, Text, Blob };

    Value() = default;
    static Value integer(qint64 v) { return Value(v); }
    static Value real(double v) { return Value(v); }
    static Value text(QByteArray utf8) { return Value(Stored{std::move(utf8), false}); }
    static Value text(const QString &s) { return text(s.toUtf8()); }
    static Value blob(QByteArray bytes) { return Value(Stored{std::move(bytes), true}); }

    Storage storage() const;
    bool isNull() const { return std::holds_alternative<std::monostate>(m_data); }
    qint64 toInteger() const;
    double toFloat() const;
    // The value as the engine would give it as text; text and blobs unchanged.
    QByteArray toBytes() const;
    QString toString() const { return QString::fromUtf8(toBytes()); }

    friend bool operator==(const Value &, const Value &) = default;

private:
    struct Stored {
        QByteArray bytes;
        bool isBlob = false;
        friend bool operator==(const Stored &, const Stored &) = default;
    };
    explicit Value(qint64 v)
        : m_data(v) {}
    explicit Value(double v)
        : m_data(v) {}
    explicit Value(Stored v)
        : m_data(std::move(v)) {}

    std::variant<std::monostate, qint64, double, Stored> m_data;
};

// A statement parameter as a value: integers, floating point, bytes as a blob, null; anything else as text.
Value valueFromVariant(const QVariant &variant);

// What typing text into a bound field stores, by the column's kind: empty as NULL, yes/no as "Y" or "N", integers and
// numbers as numbers where the text reads as one; any other text as it stands.
Value valueFromText(const FieldType &type, const QString &text);

// True for "Y", "YES", "T", "TRUE", "ON" in any case, a non-zero integer text (decimal, "$" or "0x" hexadecimal)
// or a non-zero stored number; false for any other value; nothing for NULL.
std::optional<bool> readYesNo(const Value &value);

// The value itself as text: "True"/"False" for yes/no, the whole content of long text.
QString contentText(FieldKind kind, const Value &value);

// What bound text fields and drop-down lists show: the content text, but a placeholder for long text.
QString displayText(FieldKind kind, const Value &value);

// What a grid cell shows: the display text (or a long text's content, for grids that show it), cut to its first line
// and to CellTextLimit characters. A cell only ever shows what fits; laying out a text of megabytes just to elide it
// would stall every paint of the list.
constexpr qsizetype CellTextLimit = 500;
QString cellText(FieldKind kind, const Value &value, bool longTextContent);

} // namespace hunde
