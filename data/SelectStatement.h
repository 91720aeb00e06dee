#pragma once

#include <QString>
#include <QVariantList>

namespace hunde {

// "All columns of one table, restricted and ordered": the only shape of statement the program runs. Knowing the
// table lets a query leave blob columns out of the row fetch and read them later by row id.
struct SelectStatement {
    QString table;
    QString condition;   // SQL with ? placeholders for the parameters; empty for every row
    QString orderBy;     // SQL ordering terms; empty for the engine's order
    QVariantList params; // bound in order: text, integers, floating point, bytes (blob), null

    // The statement as it would be written out: SELECT * FROM ... WHERE ... ORDER BY ...
    QString sql() const { return selectSql(QStringLiteral("*")); }
    QString selectSql(const QString &columns) const;

    friend bool operator==(const SelectStatement &, const SelectStatement &) = default;
};

} // namespace hunde
