// Usage: bench_export [--large] [benchmark options]
//   --large  adds a 200 MB document (written into a temporary folder for the run, and removed after it)
//
// The export of the current breed's FCI document next to the plainest streaming copy of the same bytes: the value
// opened through the engine's incremental blob interface and written to the file piece by piece, as any program that
// must not hold a document of hundreds of megabytes in memory has to. The counters rss_growth_MB and peak_growth_MB say
// how much resident memory a run kept and took at most beyond what the process had before it; page_cache_growth_MB is
// the part the connection's page cache took (it fills up to its configured size whatever is read), and
// rss_growth_beyond_cache_MB the rest.

#include "BenchSupport.h"
#include "breeds/NomenclatureExport.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace bench;

constexpr qint64 MB = qint64(1024) * 1024;
constexpr qint64 SmallDocument = 1 * MB;
constexpr qint64 LargeDocument = 200 * MB;

const QString ConnectionName = QStringLiteral("ZConnection1");
const QString QueryName = QStringLiteral("ZQueryRasse");

void check(sqlite3 *db, int rc, int accepted = SQLITE_OK) {
    if (rc != accepted)
        throw std::runtime_error(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
}

// One breed (ID 1, FCI 1) whose document is written piece by piece, so the process never holds it whole and starts
// the measurements as small as the program would.
void writeCatalogue(const QString &path, qint64 documentBytes) {
    sqlite3 *db = nullptr;
    check(nullptr, sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                   nullptr));
    try {
        check(db, sqlite3_exec(db,
                               "CREATE TABLE Rasse (ID INTEGER PRIMARY KEY, Rasse VARCHAR(80), FCI INTEGER, "
                               "Kuerzel VARCHAR(10), Gruppe VARCHAR(40), Widerruf BOOLEAN, Image BLOB, Nomen BLOB);",
                               nullptr, nullptr, nullptr));
        sqlite3_stmt *insert = nullptr;
        check(db, sqlite3_prepare_v2(db,
                                     "INSERT INTO Rasse VALUES (1, 'Rasse', 1, 'R', 'Vorstehhunde', 'N', NULL, "
                                     "zeroblob(?))",
                                     -1, &insert, nullptr));
        sqlite3_bind_int64(insert, 1, documentBytes);
        const int rc = sqlite3_step(insert);
        sqlite3_finalize(insert);
        check(db, rc, SQLITE_DONE);

        sqlite3_blob *blob = nullptr;
        check(db, sqlite3_blob_open(db, "main", "Rasse", "Nomen", 1, 1, &blob));
        QRandomGenerator random(2024);
        QByteArray piece(MB, Qt::Uninitialized);
        for (qint64 at = 0; at < documentBytes && blob; at += piece.size()) {
            random.fillRange(static_cast<quint32 *>(static_cast<void *>(piece.data())), piece.size() / 4);
            const int length = int(qMin<qint64>(piece.size(), documentBytes - at));
            if (sqlite3_blob_write(blob, piece.constData(), length, int(at)) != SQLITE_OK) {
                sqlite3_blob_close(blob);
                blob = nullptr;
            }
        }
        check(db, blob ? sqlite3_blob_close(blob) : SQLITE_ERROR);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
    sqlite3_close(db);
}

struct Setting {
    QString database;
    QString programFolder;
    qint64 documentBytes = 0;
};

qint64 pageCacheBytes(sqlite3 *db) {
    int used = 0;
    int highest = 0;
    return sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0) == SQLITE_OK ? used : 0;
}

// Runs the loop between two readings of the memory and reports them. The connection's page cache fills up to its
// configured size whatever is read, so how much of the growth it accounts for is reported apart.
template <typename Copy> void measure(benchmark::State &state, const Setting &setting, sqlite3 *db, Copy &&copy) {
    const bool peakIsOwn = Memory::resetPeak();
    const qint64 cacheBefore = pageCacheBytes(db);
    const qint64 before = Memory::resident();
    for (auto _ : state)
        copy();
    const qint64 after = Memory::resident();
    const qint64 peak = Memory::peak();
    const qint64 cacheAfter = pageCacheBytes(db);
    state.SetBytesProcessed(state.iterations() * setting.documentBytes);
    state.counters["rss_growth_MB"] = double(after - before) / MB;
    if (peakIsOwn && peak >= 0)
        state.counters["peak_growth_MB"] = double(peak - before) / MB;
    state.counters["page_cache_growth_MB"] = double(cacheAfter - cacheBefore) / MB;
    state.counters["rss_growth_beyond_cache_MB"] = double(after - before - (cacheAfter - cacheBefore)) / MB;
}

void BM_Export(benchmark::State &state, const Setting &setting) {
    try {
        hunde::Connection connection(ConnectionName, setting.database);
        hunde::Query query(QueryName, &connection, true);
        query.setStatement({QStringLiteral("Rasse"), {}, {}, {}});
        query.open();
        QString path;
        measure(state, setting, connection.handle(), [&] {
            path = hunde::exportNomenclature(query, setting.programFolder);
            benchmark::DoNotOptimize(path);
        });
        if (QFileInfo(path).size() != setting.documentBytes)
            state.SkipWithError("the exported file does not have the document's size");
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// The least any export has to do: the value streamed from the file in pieces into the same file, created anew.
void BM_PlainCopy(benchmark::State &state, const Setting &setting) {
    try {
        hunde::Connection connection(ConnectionName, setting.database);
        connection.open();
        sqlite3 *db = connection.handle();
        const QString path = setting.programFolder + QStringLiteral("/temp/Nomenklatur_FCI_1.pdf");
        QByteArray piece(qsizetype(256) * 1024, Qt::Uninitialized);
        measure(state, setting, db, [&] {
            sqlite3_blob *blob = nullptr;
            check(db, sqlite3_blob_open(db, "main", "Rasse", "Nomen", 1, 0, &blob));
            const int size = sqlite3_blob_bytes(blob);
            QFile file(path);
            bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
            for (int at = 0; written && at < size; at += int(piece.size())) {
                const int length = qMin(int(piece.size()), size - at);
                written = sqlite3_blob_read(blob, piece.data(), length, at) == SQLITE_OK &&
                          file.write(piece.constData(), length) == length;
            }
            sqlite3_blob_close(blob);
            if (!written)
                throw std::runtime_error(file.errorString().toStdString());
        });
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

} // namespace

int main(int argc, char **argv) {
    const std::optional<Arguments> arguments = takeArguments(argc, argv, {.offersLarge = true});
    if (!arguments)
        return 1;

    QTemporaryDir dir;
    if (!dir.isValid() || !QDir(dir.path()).mkpath(QStringLiteral("program/temp"))) {
        std::fprintf(stderr, "bench_export: no temporary folder: %s\n", qPrintable(dir.errorString()));
        return 1;
    }
    const QString programFolder = dir.filePath(QStringLiteral("program"));
    struct Case {
        std::string label;
        Setting setting;
        int iterations = 0; // 0: as many as the library wants
    };
    std::vector<Case> cases{{"1MB", {dir.filePath(QStringLiteral("small.db")), programFolder, SmallDocument}, 0}};
    if (arguments->large)
        cases.push_back({"200MB", {dir.filePath(QStringLiteral("large.db")), programFolder, LargeDocument}, 3});
    try {
        for (const Case &c : cases)
            writeCatalogue(c.setting.database, c.setting.documentBytes);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_export: %s\n", e.what());
        return 1;
    }

    for (const Case &c : cases) {
        using Function = void (*)(benchmark::State &, const Setting &);
        const std::pair<std::string, Function> functions[] = {{"Export/", BM_Export}, {"PlainCopy/", BM_PlainCopy}};
        for (const auto &[name, function] : functions) {
            auto *benchmark = benchmark::RegisterBenchmark((name + c.label).c_str(), function, c.setting)
                                  ->Unit(c.iterations ? benchmark::kMillisecond : benchmark::kMicrosecond);
            if (c.iterations)
                benchmark->Iterations(c.iterations);
        }
    }

    return runRegisteredBenchmarks();
}
