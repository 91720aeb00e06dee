#include "RowWriter.h"

#include <QStringList>
#include <algorithm>

namespace hunde {

namespace {

QString columnText(sqlite3_stmt *stmt, int column) {
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, column)));
}

void bindText(sqlite3_stmt *stmt, int index, const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    sqlite::check(sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

} // namespace

RowWriter::RowWriter(const QString &owner, sqlite3 *db, const QString &table, std::vector<ResultColumn> result)
    : m_owner(owner)
    , m_db(db)
    , m_table(table)
    , m_result(std::move(result)) {
    describeTable();
}

void RowWriter::describeTable() {
    // Generated and hidden columns are listed too, so that none of them is taken for the row id's name, but they are
    // never written.
    sqlite::StatementPtr info =
        sqlite::prepare(m_db, QStringLiteral("SELECT name, type, dflt_value, pk, hidden FROM pragma_table_xinfo(?1)"));
    bindText(info.get(), 1, m_table);
    QStringList allNames;
    int rc;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
        const QString name = columnText(info.get(), 0);
        allNames << name;
        if (sqlite3_column_int(info.get(), 4) != 0)
            continue;
        TableColumn column;
        column.name = name;
        column.declaredType = columnText(info.get(), 1);
        column.type = fieldTypeFromDeclared(column.declaredType);
        if (sqlite3_column_type(info.get(), 2) != SQLITE_NULL)
            column.defaultSql = columnText(info.get(), 2);
        column.keyPosition = sqlite3_column_int(info.get(), 3);
        for (size_t i = 0; i < m_result.size(); ++i) {
            if (sqlite::sameName(m_result[i].name, column.name)) {
                column.result = int(i);
                break;
            }
        }
        m_columns.push_back(column);
    }
    sqlite::check(rc, SQLITE_DONE);

    if (!sqlite::hasRowIds(m_db, m_table))
        return;

    for (const char *alias : {"rowid", "_rowid_", "oid"}) {
        const QString name = QLatin1String(alias);
        if (std::none_of(allNames.begin(), allNames.end(),
                         [&](const QString &n) { return sqlite::sameName(n, name); })) {
            m_rowIdName = name;
            break;
        }
    }
    // Only a sole key column declared exactly INTEGER is the row id under another name; INT, BIGINT or a composite
    // key are ordinary columns that may well be left NULL.
    const auto keys =
        std::count_if(m_columns.begin(), m_columns.end(), [](const TableColumn &c) { return c.keyPosition > 0; });
    for (const TableColumn &column : m_columns) {
        if (keys == 1 && column.keyPosition == 1 &&
            column.declaredType.trimmed().compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0)
            m_rowIdColumn = column.result;
    }
}

const RowWriter::TableColumn *RowWriter::tableColumnOf(int resultColumn) const {
    for (const TableColumn &column : m_columns) {
        if (column.result == resultColumn)
            return &column;
    }
    return nullptr;
}

std::vector<int> RowWriter::identityColumns() const {
    std::vector<int> key;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].keyPosition > 0)
            key.push_back(int(i));
    }
    std::sort(key.begin(), key.end(),
              [this](int a, int b) { return m_columns[size_t(a)].keyPosition < m_columns[size_t(b)].keyPosition; });
    if (!key.empty())
        return key;
    for (size_t i = 0; i < m_columns.size(); ++i) {
        if (!isReadOnDemand(m_columns[i].type.kind))
            key.push_back(int(i));
    }
    return key;
}

QString RowWriter::identityCondition(const std::vector<Value> &asRead, std::vector<Value> &params,
                                     std::vector<int> &compared) const {
    // IS rather than =, so a NULL as read matches NULL in the file.
    QStringList terms;
    for (int c : identityColumns()) {
        const TableColumn &column = m_columns[size_t(c)];
        if (column.result < 0 || size_t(column.result) >= asRead.size())
            throw Failure(QStringLiteral("%1 : Field not found : \"%2\"").arg(m_owner, column.name));
        terms << sqlite::quoteIdentifier(column.name) + QStringLiteral(" IS ?");
        params.push_back(asRead[size_t(column.result)]);
        compared.push_back(column.result);
    }
    if (terms.isEmpty())
        throw Failure(QStringLiteral("%1 : no columns identify a row of \"%2\"").arg(m_owner, m_table));
    return terms.join(QStringLiteral(" AND "));
}

QString RowWriter::returningClause() const {
    QStringList names;
    if (!m_rowIdName.isEmpty())
        names << m_rowIdName;
    for (const ResultColumn &column : m_result) {
        if (column.inMemory)
            names << sqlite::quoteIdentifier(column.name);
    }
    return names.isEmpty() ? QString() : QStringLiteral(" RETURNING ") + names.join(QStringLiteral(", "));
}

WriteStatement RowWriter::insertStatement(const std::vector<Value> &values) const {
    WriteStatement statement;
    QStringList names;
    QStringList marks;
    for (const TableColumn &column : m_columns) {
        if (column.result < 0 || size_t(column.result) >= values.size())
            continue;
        const Value &value = values[size_t(column.result)];
        // Left out, a column takes its declared default from the engine itself, CURRENT_TIMESTAMP included.
        if (value.isNull())
            continue;
        // A 0 in the row id asks for the next one, as an empty one does.
        const bool number = value.storage() == Value::Storage::Integer || value.storage() == Value::Storage::Float;
        if (column.result == m_rowIdColumn && number && value.toFloat() == 0)
            continue;
        names << sqlite::quoteIdentifier(column.name);
        marks << QStringLiteral("?");
        statement.params.push_back(value);
    }
    const QString table = sqlite::quoteIdentifier(m_table);
    statement.sql = names.isEmpty()
                        ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                        : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                              .arg(table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    statement.sql += returningClause();
    return statement;
}

WriteStatement RowWriter::updateStatement(const std::vector<Value> &values, const std::vector<Value> &asRead,
                                          const std::vector<bool> &changed) const {
    WriteStatement statement;
    QStringList sets;
    for (size_t i = 0; i < m_result.size() && i < values.size() && i < changed.size(); ++i) {
        if (!changed[i])
            continue;
        Value value = values[i];
        // An update cannot leave a column out to get its default: the default is evaluated here instead.
        const TableColumn *column = tableColumnOf(int(i));
        if (value.isNull() && column && !column->defaultSql.isEmpty())
            value = defaultValue(*column);
        sets << sqlite::quoteIdentifier(m_result[i].name) + QStringLiteral(" = ?");
        statement.params.push_back(value);
    }
    std::vector<int> compared;
    QString where = identityCondition(asRead, statement.params, compared);
    // Each changed column must still hold what was read: a value that another program wrote meanwhile is not
    // overwritten without a word. Columns read on demand were never read, so there is nothing to compare.
    for (size_t i = 0; i < m_result.size() && i < changed.size() && i < asRead.size(); ++i) {
        if (!changed[i] || !m_result[i].inMemory ||
            std::find(compared.begin(), compared.end(), int(i)) != compared.end())
            continue;
        where += QStringLiteral(" AND ") + sqlite::quoteIdentifier(m_result[i].name) + QStringLiteral(" IS ?");
        statement.params.push_back(asRead[i]);
    }
    statement.sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                        .arg(sqlite::quoteIdentifier(m_table), sets.join(QStringLiteral(", ")), where) +
                    returningClause();
    return statement;
}

WriteStatement RowWriter::deleteStatement(const std::vector<Value> &asRead) const {
    WriteStatement statement;
    std::vector<int> compared;
    const QString where = identityCondition(asRead, statement.params, compared);
    statement.sql = QStringLiteral("DELETE FROM %1 WHERE %2").arg(sqlite::quoteIdentifier(m_table), where);
    return statement;
}

Value RowWriter::defaultValue(const TableColumn &column) const {
    // The default as the file declares it. It is one constant expression by the engine's own rules; evaluating it
    // through a single read-only statement keeps anything else out.
    const QByteArray sql = (QStringLiteral("SELECT ") + column.defaultSql).toUtf8();
    sqlite3_stmt *raw = nullptr;
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &raw, &tail);
    sqlite::StatementPtr stmt(raw);
    sqlite::check(rc);
    if (!stmt || !sqlite3_stmt_readonly(stmt.get()) || !QByteArray(tail).trimmed().isEmpty())
        throw sqlite::error(SQLITE_ERROR);
    const int step = sqlite3_step(stmt.get());
    if (step != SQLITE_ROW)
        throw sqlite::error(step);
    return sqlite::columnValue(stmt.get(), 0);
}

StoredRow RowWriter::run(const WriteStatement &statement) const {
    sqlite3 *handle = m_db;
    sqlite::check(sqlite3_exec(handle, "SAVEPOINT hunde_write", nullptr, nullptr, nullptr));
    auto rollBack = [handle] {
        // Everything since the savepoint goes, whatever failed; the savepoint was the transaction.
        if (!sqlite3_get_autocommit(handle))
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
    };
    try {
        sqlite::StatementPtr stmt = sqlite::prepare(handle, statement.sql);
        for (size_t i = 0; i < statement.params.size(); ++i)
            sqlite::bind(stmt.get(), int(i) + 1, statement.params[i]);
        StoredRow stored;
        bool first = true;
        int rc;
        while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
            if (!first)
                continue; // more than one row: the count below refuses the write
            first = false;
            int column = 0;
            if (!m_rowIdName.isEmpty())
                stored.rowId = sqlite3_column_int64(stmt.get(), column++);
            stored.values.resize(m_result.size());
            for (size_t i = 0; i < m_result.size(); ++i) {
                if (m_result[i].inMemory)
                    stored.values[i] = sqlite::columnValue(stmt.get(), column++);
            }
        }
        if (rc != SQLITE_DONE)
            throw sqlite::error(rc);
        const int changes = sqlite3_changes(handle);
        stmt.reset();
        if (changes != 1)
            throw Failure(
                QStringLiteral("%1 record(s) updated. Only one record should have been updated.").arg(changes));
        sqlite::check(sqlite3_exec(handle, "RELEASE hunde_write", nullptr, nullptr, nullptr));
        return stored;
    } catch (...) {
        rollBack();
        throw;
    }
}

} // namespace hunde
