// Usage: bench_registers [--large] [benchmark options]; --help lists them all.
//
// The addresses of daten.db through the editable query, each figure beside the same statement through the engine's C
// interface, measured in turns inside one benchmark so that a busy machine slows both alike:
//   PostEdit/<size>           one field changed and posted (one UPDATE of that column inside the query's savepoint)
//                             against the same UPDATE with bound parameters (prepare, bind, step, finalize) in
//                             auto-commit; ref_savepoint_us is that UPDATE inside a savepoint of its own
//   OpenFilter/<size>/<text>  the addresses filtered as the page does ("Name contains", ordered by name and first
//                             name): the previous result closed, the new one opened and every row read, as an editable
//                             query must; against the least a program could do for the same rows in memory: its
//                             previous rows let go, one statement kept prepared, bound anew, every row stepped and
//                             each column kept as the engine's text; ref_step_us only steps the rows
// Counters: app_us and ref_us are medians per operation in wall time; ratio is app_us / ref_us, ratio_cpu the same on
// the process's CPU time. A posted change is synced to disk, so the post's wall times follow the disk.
//
// By default the demo's eight addresses; --large adds 100,000 synthetic ones, written into a temporary folder for
// the run (about 12 MB).

#include "BenchSupport.h"
#include "DemoDatabase.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench;

constexpr int ManyAddresses = 100000;

const QString ConnectionName = QStringLiteral("ZConnection2");
const QString QueryName = QStringLiteral("ZQueryAdressen");

// The page's statement, as the query writes it out.
const QString Condition = QStringLiteral("Name LIKE '%' || ? || '%'");
const QString Order = QStringLiteral("Name, Vorname");
constexpr const char *FilterSql = "SELECT * FROM \"Adressen\" WHERE Name LIKE '%' || ? || '%' ORDER BY Name, Vorname";
// The query's own text for a change of one column of a table keyed by ID.
constexpr const char *UpdateSql = R"(UPDATE "Adressen" SET "Telefon" = ? WHERE "ID" IS ?)";

// A wide filter that keeps most rows and a narrower one that keeps about one in seven.
const char *const Filters[] = {"e", "muster"};

// ---- measuring ----

// ---- the reference side ----

void check(sqlite3 *db, int rc, int accepted = SQLITE_OK) {
    if (rc != accepted)
        throw std::runtime_error(sqlite3_errmsg(db));
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql) {
    sqlite3_stmt *stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        check(db, rc);
    }
    return stmt;
}

void execute(sqlite3 *db, const char *sql) {
    check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr));
}

// Every row of the filter stepped, no column read.
int stepFilter(sqlite3 *db, const char *filter) {
    sqlite3_stmt *stmt = prepare(db, FilterSql);
    sqlite3_bind_text(stmt, 1, filter, -1, SQLITE_STATIC);
    return stepEveryRow(stmt);
}

// The least a program keeping every row of the filter could do: the previous rows go, the statement prepared once is
// bound anew, and each column of each row is kept as the engine's text.
class KeptRows {
public:
    explicit KeptRows(sqlite3 *db)
        : m_stmt(prepare(db, FilterSql)) {}
    ~KeptRows() { sqlite3_finalize(m_stmt); }
    KeptRows(const KeptRows &) = delete;
    KeptRows &operator=(const KeptRows &) = delete;

    int read(const char *filter) {
        m_rows.clear();
        sqlite3_bind_text(m_stmt, 1, filter, -1, SQLITE_TRANSIENT);
        const int columns = sqlite3_column_count(m_stmt);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(m_stmt)) == SQLITE_ROW) {
            std::vector<QByteArray> row;
            row.reserve(size_t(columns));
            for (int column = 0; column < columns; ++column)
                row.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column)),
                                 sqlite3_column_bytes(m_stmt, column));
            m_rows.push_back(std::move(row));
        }
        sqlite3_reset(m_stmt);
        if (rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errstr(rc));
        return int(m_rows.size());
    }

private:
    sqlite3_stmt *m_stmt;
    std::vector<std::vector<QByteArray>> m_rows;
};

void updatePhone(sqlite3 *db, const QByteArray &phone, qint64 id) {
    sqlite3_stmt *stmt = prepare(db, UpdateSql);
    sqlite3_bind_text(stmt, 1, phone.constData(), int(phone.size()), SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 2, id);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    check(db, rc, SQLITE_DONE);
    if (sqlite3_changes(db) != 1)
        throw std::runtime_error("the reference update changed no row");
}

// ---- registers ----

struct Register {
    std::string label;
    QString path;
};

hunde::SelectStatement addressStatement(const QString &filter) {
    return {QStringLiteral("Adressen"), Condition, Order, {filter}};
}

// The demo's file, grown by synthetic addresses so that the schema stays the demo's own.
void addAddresses(const QString &path, int total) {
    constexpr std::array<const char *, 24> surnames = {
        "Mustermann", "Musterfrau", "Beispiel",  "Probst",  "Testmann", "Feldmann",  "Waldner", "Jäger",
        "Förster",    "Bergmann",   "Hofmann",   "Brenner", "Lindner",  "Ostermann", "Sommer",  "Winter",
        "Übermuster", "Ackermann",  "Heidemann", "Vogt",    "Korn",     "Wiesner",   "Dorn",    "Haas"};
    constexpr std::array<const char *, 12> firstNames = {"Max",  "Erika", "Hans", "Anna",   "Bernd", "Jutta",
                                                         "Otto", "Paula", "Tina", "Dieter", "Lena",  "Karl"};
    constexpr std::array<const char *, 8> towns = {"Musterstadt", "Beispielheim", "Nirgendwo",  "Musterwald",
                                                   "Probeberg",   "Irgendwo",     "Waldhausen", "Feldkirchen"};
    hunde::Connection connection(QStringLiteral("BenchWriter"), path);
    connection.open();
    sqlite3 *db = connection.handle();
    int existing = 0;
    {
        sqlite3_stmt *count = prepare(db, "SELECT max(ID) FROM Adressen");
        if (sqlite3_step(count) == SQLITE_ROW)
            existing = sqlite3_column_int(count, 0);
        sqlite3_finalize(count);
    }
    execute(db, "BEGIN");
    sqlite3_stmt *insert =
        prepare(db, "INSERT INTO Adressen (ID, Name, Vorname, Strasse, PLZ, Ort, Telefon, Mobil, EMail, Jagdschein, "
                    "Jagdscheinnummer) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    try {
        for (int id = existing + 1; id <= total; ++id) {
            const QByteArray name =
                QByteArray(surnames[size_t(id) % surnames.size()]) +
                (id % 5 == 0 ? QByteArray("-") + surnames[size_t(id / 7) % surnames.size()] : QByteArray());
            const QByteArray first = firstNames[size_t(id / 3) % firstNames.size()];
            const std::array<QByteArray, 10> texts = {
                name,
                first,
                "Feldweg " + QByteArray::number(id % 200 + 1),
                QByteArray::number(10000 + id % 89999),
                towns[size_t(id / 11) % towns.size()],
                "0000 " + QByteArray::number(100000 + id),
                id % 3 == 0 ? QByteArray() : "0000 " + QByteArray::number(1000000 + id),
                first.toLower() + "." + QByteArray::number(id) + "@example.org",
                id % 4 == 0 ? "N" : "Y",
                id % 4 == 0 ? QByteArray() : "JS-" + QByteArray::number(id),
            };
            sqlite3_bind_int(insert, 1, id);
            for (size_t i = 0; i < texts.size(); ++i) {
                if (texts[i].isNull())
                    sqlite3_bind_null(insert, int(i) + 2);
                else
                    sqlite3_bind_text(insert, int(i) + 2, texts[i].constData(), int(texts[i].size()), SQLITE_TRANSIENT);
            }
            check(db, sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
    } catch (...) {
        sqlite3_finalize(insert);
        throw;
    }
    sqlite3_finalize(insert);
    execute(db, "COMMIT");
}

// ---- benchmarks ----

void BM_PostEdit(benchmark::State &state, const Register &addresses) {
    try {
        hunde::Connection connection(ConnectionName, addresses.path);
        hunde::Query query(QueryName, &connection, false);
        query.setStatement(addressStatement(QString()));
        query.open();
        if (query.recordCount() < 2) {
            state.SkipWithError("the addresses need two rows");
            return;
        }
        const hunde::Field phone = query.fieldByName(QStringLiteral("Telefon"));
        const hunde::Field id = query.fieldByName(QStringLiteral("ID"));
        // The reference changes the neighbouring row, so neither side finds its row already as it wants it.
        query.moveTo(1);
        const qint64 referenceId = query.value(id).toInteger();
        query.moveTo(0);

        hunde::Connection reference(QStringLiteral("BenchReference"), addresses.path);
        reference.open();
        sqlite3 *db = reference.handle();

        // Every write stores a number not stored before: the engine skips writing a page whose bytes stay the same,
        // and a write that changes nothing on disk would not have to be synced.
        int serial = 0;
        auto nextPhone = [&serial] { return QByteArray("0000 ") + QByteArray::number(1000000 + ++serial); };
        SideBySide figures;
        std::vector<double> withSavepoint;
        for (auto _ : state) {
            const QByteArray appPhone = nextPhone();
            const QByteArray refPhone = nextPhone();
            const QByteArray savepointPhone = nextPhone();
            const Sample appSample = figures.takeTurns(
                [&] {
                    query.setText(phone, QString::fromLatin1(appPhone));
                    query.post();
                },
                [&] { updatePhone(db, refPhone, referenceId); });
            // The savepoint alone: the part of the query's cost that keeps a failed write from changing the file.
            withSavepoint.push_back(timed([&] {
                                        execute(db, "SAVEPOINT bench");
                                        updatePhone(db, savepointPhone, referenceId);
                                        execute(db, "RELEASE bench");
                                    }).wallUs);
            state.SetIterationTime(appSample.wallUs / 1e6);
        }
        figures.report(state);
        state.counters["ref_savepoint_us"] = median(withSavepoint);
        state.counters["rows"] = query.recordCount();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_OpenFilter(benchmark::State &state, const Register &addresses, const char *filter) {
    try {
        hunde::Connection connection(ConnectionName, addresses.path);
        hunde::Query query(QueryName, &connection, false);
        hunde::Connection reference(QStringLiteral("BenchReference"), addresses.path);
        reference.open();
        sqlite3 *db = reference.handle();

        // Both connections read the table once before timing, as the program has by the time anyone filters.
        query.setStatement(addressStatement(QString::fromUtf8(filter)));
        query.open();
        const int expected = stepFilter(db, filter);

        KeptRows kept(db);
        kept.read(filter);

        SideBySide figures;
        std::vector<double> steppingOnly;
        int rows = 0;
        int referenceRows = 0;
        for (auto _ : state) {
            // The previous keystroke's result goes first, on both sides: the user waits for that as well.
            const Sample appSample = figures.takeTurns(
                [&] {
                    query.close();
                    query.setStatement(addressStatement(QString::fromUtf8(filter)));
                    query.open();
                    rows = query.recordCount();
                },
                [&] { referenceRows = kept.read(filter); });
            steppingOnly.push_back(timed([&] { benchmark::DoNotOptimize(stepFilter(db, filter)); }).wallUs);
            if (rows != expected || referenceRows != expected) {
                state.SkipWithError("the query and the reference listed different rows");
                return;
            }
            state.SetIterationTime(appSample.wallUs / 1e6);
        }
        figures.report(state);
        state.counters["ref_step_us"] = median(steppingOnly);
        state.counters["rows"] = rows;
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void printUsage() {
    std::printf("usage: bench_registers [--large] [benchmark options]\n"
                "  Posting an edit and filtering the addresses through the editable query, each beside the same\n"
                "  statement through SQLite's C interface in the same run (counters app_us, ref_us, ratio).\n"
                "  --large  also %d synthetic addresses, written into a temporary folder for the run\n\n",
                ManyAddresses);
    benchmark::PrintDefaultHelp();
}

} // namespace

int main(int argc, char **argv) {
    std::optional<Arguments> arguments = takeArguments(argc, argv, {.usage = printUsage, .offersLarge = true});
    if (!arguments)
        return 1;
    QCoreApplication app(arguments->qtArgc, arguments->qtArgv);

    QTemporaryDir run;
    if (!usable(run, "bench_registers"))
        return 1;
    std::vector<Register> registers;
    try {
        const QString demoPath = run.filePath(QStringLiteral("daten.db"));
        hunde::demo::writeRegisterDatabase(demoPath);
        registers.push_back({"demo", demoPath});
        if (arguments->large) {
            const QString manyPath = run.filePath(QStringLiteral("daten-%1.db").arg(ManyAddresses));
            hunde::demo::writeRegisterDatabase(manyPath);
            addAddresses(manyPath, ManyAddresses);
            registers.push_back({std::to_string(ManyAddresses), manyPath});
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_registers: %s\n", e.what());
        return 1;
    }

    for (const Register &addresses : registers)
        benchmark::RegisterBenchmark(("PostEdit/" + addresses.label).c_str(), BM_PostEdit, addresses)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    for (const Register &addresses : registers) {
        for (const char *filter : Filters) {
            auto *open = benchmark::RegisterBenchmark(("OpenFilter/" + addresses.label + "/" + filter).c_str(),
                                                      BM_OpenFilter, addresses, filter)
                             ->UseManualTime()
                             ->Unit(benchmark::kMillisecond);
            if (addresses.label != "demo")
                open->MinTime(2.0);
        }
    }

    return runRegisteredBenchmarks();
}
