#pragma once

#include "data/Failure.h"
#include "data/Value.h"

#include <QByteArray>
#include <QMetaType>
#include <QRandomGenerator>
#include <QString>
#include <QVariantList>
#include <QtTest/qtestcase.h>
#include <sqlite3.h>

Q_DECLARE_METATYPE(hunde::Value)

namespace hunde {

// Lets QCOMPARE print both sides when two values differ.
inline char *toString(const Value &value) {
    static const char *const storages[] = {"NULL", "integer", "real", "text", "blob"};
    QByteArray shown = storages[int(value.storage())];
    if (!value.isNull()) {
        const QByteArray bytes = value.toBytes();
        shown += " (" + QByteArray::number(bytes.size()) + " bytes) " +
                 (bytes.size() > 40 ? bytes.left(40).toHex() + "..." : bytes.toHex());
    }
    return qstrdup(shown.constData());
}

} // namespace hunde

// A second connection of its own to a test database: it builds the fixture, and it plays the other program that
// locks, changes or deletes rows behind the back of the connection under test.
class TestDatabase {
public:
    explicit TestDatabase(const QString &fileName) {
        m_openRc =
            sqlite3_open_v2(fileName.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    }
    ~TestDatabase() { sqlite3_close_v2(m_db); }
    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    // Without parameters the text may hold several statements; with them, one statement whose ? are bound in order.
    bool exec(const QString &sql, const QVariantList &params = {}) {
        m_rc = m_openRc;
        if (m_rc != SQLITE_OK)
            return succeeded();
        const QByteArray text = sql.toUtf8();
        if (params.isEmpty()) {
            m_rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, nullptr);
            return succeeded();
        }
        sqlite3_stmt *stmt = nullptr;
        m_rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &stmt, nullptr);
        for (int i = 0; m_rc == SQLITE_OK && i < params.size(); ++i)
            m_rc = bind(stmt, i + 1, params[i]);
        if (m_rc == SQLITE_OK) {
            m_rc = sqlite3_step(stmt);
            if (m_rc == SQLITE_DONE || m_rc == SQLITE_ROW)
                m_rc = SQLITE_OK;
        }
        sqlite3_finalize(stmt);
        return succeeded();
    }

    // Fixtures are mostly literal SQL, and the text of a literal in these sources is UTF-8.
    bool exec(const char *sql, const QVariantList &params = {}) { return exec(QString::fromUtf8(sql), params); }

    QString error() const {
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_rc));
    }

private:
    // Fixture builders only say whether they worked; the engine's reason goes to the log.
    bool succeeded() const {
        if (m_rc != SQLITE_OK)
            qWarning("fixture statement failed: %s", qPrintable(error()));
        return m_rc == SQLITE_OK;
    }

    static int bind(sqlite3_stmt *stmt, int index, const QVariant &param) {
        if (param.isNull())
            return sqlite3_bind_null(stmt, index);
        switch (param.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Bool:
            return sqlite3_bind_int64(stmt, index, param.toLongLong());
        case QMetaType::Double:
            return sqlite3_bind_double(stmt, index, param.toDouble());
        case QMetaType::QByteArray: {
            const QByteArray bytes = param.toByteArray();
            return sqlite3_bind_blob64(stmt, index, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        }
        default: {
            const QByteArray text = param.toString().toUtf8();
            return sqlite3_bind_text64(stmt, index, text.constData(), sqlite3_uint64(text.size()), SQLITE_TRANSIENT,
                                       SQLITE_UTF8);
        }
        }
    }

    sqlite3 *m_db = nullptr;
    int m_openRc = SQLITE_OK;
    int m_rc = SQLITE_OK;
};

#define EXEC(database, ...)                                                                                            \
    do {                                                                                                               \
        if (!(database).exec(__VA_ARGS__))                                                                             \
            QFAIL(qPrintable((database).error()));                                                                     \
    } while (false)

// The message of the Failure the call throws; empty when it throws none.
template <typename Call> QString failureOf(Call &&call) {
    try {
        call();
    } catch (const hunde::Failure &failure) {
        return failure.message();
    }
    return QString();
}

// The same bytes on every run, so a failure can be repeated; zero bytes included on purpose.
inline QByteArray randomBytes(qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}
