#include "Sqlite.h"

namespace hunde::sqlite {

Failure error(int resultCode) {
    return Failure(QStringLiteral("SQL Error: %1").arg(QString::fromUtf8(sqlite3_errstr(resultCode))));
}

StatementPtr prepare(sqlite3 *db, const QString &sql) {
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &stmt, nullptr);
    StatementPtr owned(stmt);
    check(rc);
    return owned;
}

QString quoteIdentifier(const QString &name) {
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace hunde::sqlite
