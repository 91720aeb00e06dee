#pragma once

#include <QString>

namespace hunde {

// How a column's values are read and shown; decided by the column's declared type, not by what is stored.
enum class FieldKind {
    LongText,
    YesNo,
    Integer,
    Float,
    Currency,
    Text,
    Bytes,
    Date,
    Time,
    DateTime,
    Blob,
};

struct FieldType {
    FieldKind kind = FieldKind::LongText;
    int length = 0; // characters, for Text only

    friend bool operator==(const FieldType &, const FieldType &) = default;
};

// Upper-cased, without a parenthesised length, first matching rule wins; whatever is unknown is long text.
FieldType fieldTypeFromDeclared(const QString &declaredType);

// Blob columns are read only for the row that needs them, never while a result is fetched.
inline bool isReadOnDemand(FieldKind kind) {
    return kind == FieldKind::Blob || kind == FieldKind::Bytes;
}

} // namespace hunde
