// Usage: bench_breed_query [--large] [benchmark options]; --help lists them all.
// The large catalogue is opt-in because it fills several gigabytes of the temporary folder.

#include "BenchCatalogues.h"
#include "BenchSupport.h"
#include "DemoDatabase.h"
#include "breeds/BreedFilter.h"
#include "data/Connection.h"
#include "data/Query.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace bench;

// The obvious way to write the list's statement: every column, blobs included, so the sort carries them all.
constexpr const char *SelectAllSql =
    "SELECT * FROM Rasse WHERE Rasse LIKE '%' || ?1 || '%' AND Kuerzel LIKE '%' || ?2 || '%' "
    "AND Widerruf LIKE '%' || ?3 AND Gruppe LIKE ?4 || '%' ORDER BY Rasse";
// Same filter and order, but only what the list shows: the lower bound for any way of fetching the rows.
constexpr const char *TextColumnsSql =
    "SELECT ID, Rasse, FCI, Kuerzel, Gruppe, Widerruf FROM Rasse WHERE Rasse LIKE '%' || ?1 || '%' "
    "AND Kuerzel LIKE '%' || ?2 || '%' AND Widerruf LIKE '%' || ?3 AND Gruppe LIKE ?4 || '%' ORDER BY Rasse";

const QString ConnectionName = QStringLiteral("ZConnection1");
const QString QueryName = QStringLiteral("ZQueryRasse");

void BM_BreedQueryRun(benchmark::State &state, const QString &path) {
    try {
        hunde::Connection connection(ConnectionName, path);
        hunde::Query query(QueryName, &connection, true);
        auto listBreeds = [&query] {
            // A fresh statement every time, as the filter edit does, so the close and prepare are part of the cost.
            query.setStatement(hunde::breedStatement({}));
            query.open();
            return query.recordCount();
        };
        // By the first keystroke the program has listed the breeds once, which fills the connection's page cache.
        // That first listing costs many times a later one, so it is kept out of the average and shown on its own.
        const auto coldStart = std::chrono::steady_clock::now();
        int rows = listBreeds();
        const std::chrono::duration<double, std::milli> cold = std::chrono::steady_clock::now() - coldStart;
        for (auto _ : state) {
            rows = listBreeds();
            benchmark::DoNotOptimize(rows);
        }
        state.counters["rows"] = rows;
        state.counters["first_ms"] = cold.count();
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_BreedQueryNext(benchmark::State &state, const QString &path) {
    try {
        hunde::Connection connection(ConnectionName, path);
        hunde::Query query(QueryName, &connection, true);
        query.setStatement(hunde::breedStatement({}));
        query.open();
        // The program counts the rows whenever it lists them, so every row is in memory before anyone moves on.
        query.recordCount();
        if (query.isEmpty()) {
            state.SkipWithError("the catalogue has no breeds");
            return;
        }
        auto showNextRow = [&query] {
            query.next();
            if (query.isEof())
                query.first();
            // Looked up by name every time because the detail panel does so too.
            return query.value(query.fieldByName(QStringLiteral("Image"))).toBytes().size();
        };
        // Until the connection's page cache has reached its size, every picture read lands in newly allocated memory,
        // which costs several times a later move; the first pass over all rows is kept out of the average and shown
        // apart.
        const int rows = query.fetchedCount();
        const auto firstPassStart = std::chrono::steady_clock::now();
        for (int row = 0; row < rows; ++row)
            benchmark::DoNotOptimize(showNextRow());
        const std::chrono::duration<double, std::micro> firstPass = std::chrono::steady_clock::now() - firstPassStart;

        qint64 pictureBytes = 0;
        for (auto _ : state) {
            pictureBytes += showNextRow();
            benchmark::DoNotOptimize(pictureBytes);
        }
        state.SetBytesProcessed(pictureBytes);
        state.counters["rows"] = rows;
        state.counters["first_pass_us"] = firstPass.count() / rows;
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

// Prepares, steps through every row without reading a column, and finalizes: all the engine must do for the rows.
int stepEveryRowOf(sqlite3 *db, const char *sql) {
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    for (int parameter = 1; parameter <= 4; ++parameter)
        sqlite3_bind_text(stmt, parameter, "", 0, SQLITE_STATIC);
    return bench::stepEveryRow(stmt);
}

void runCApi(benchmark::State &state, const QString &path, const char *sql) {
    try {
        // The program's connection settings (page cache size) keep the comparison about the statement alone.
        hunde::Connection connection(ConnectionName, path);
        connection.open();
        // Warm like the program's connection, for figures comparable with the breed query's.
        int rows = stepEveryRowOf(connection.handle(), sql);
        for (auto _ : state) {
            rows = stepEveryRowOf(connection.handle(), sql);
            benchmark::DoNotOptimize(rows);
        }
        state.counters["rows"] = rows;
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void BM_LiteralSelectAll(benchmark::State &state, const QString &path) {
    runCApi(state, path, SelectAllSql);
}

void BM_TextColumnsOnly(benchmark::State &state, const QString &path) {
    runCApi(state, path, TextColumnsSql);
}

struct Catalogue {
    std::string label;
    QString path;
    bool large = false;
};

void printUsage() {
    std::printf("usage: bench_breed_query [--large] [benchmark options]\n"
                "  --large  also time a synthetic %d-breed catalogue: about %.1f GB written once to\n"
                "           %s and kept there for later runs\n\n",
                LargeBreeds, gigabytes(LargeCatalogueBytes),
                qPrintable(QDir::toNativeSeparators(largeCataloguePath())));
    benchmark::PrintDefaultHelp();
}

} // namespace

int main(int argc, char **argv) {
    // "--no-large" is the default now, still accepted from older scripts.
    std::optional<bench::Arguments> arguments =
        bench::takeArguments(argc, argv, {.usage = printUsage, .offersLarge = true, .retired = "--no-large"});
    if (!arguments)
        return 1;
    // Drawing the demo pictures and documents needs a QGuiApplication.
    bench::useOffscreenPlatform();
    QGuiApplication app(arguments->qtArgc, arguments->qtArgv);

    QTemporaryDir demoDir;
    if (!bench::usable(demoDir, "bench_breed_query"))
        return 1;
    std::vector<Catalogue> catalogues{{"demo", demoDir.filePath(QStringLiteral("hunde.db")), false}};
    const QString largePath = largeCataloguePath();
    try {
        hunde::demo::writeBreedDatabase(catalogues.front().path);
        if (arguments->large) {
            ensureLargeCatalogue(largePath);
            catalogues.push_back({std::to_string(LargeBreeds), largePath, true});
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_breed_query: %s\n", e.what());
        return 1;
    }

    for (const Catalogue &catalogue : catalogues)
        benchmark::RegisterBenchmark(("BreedQueryRun/" + catalogue.label).c_str(), BM_BreedQueryRun, catalogue.path)
            ->Unit(benchmark::kMicrosecond);
    for (const Catalogue &catalogue : catalogues)
        benchmark::RegisterBenchmark(("BreedQueryNext/" + catalogue.label).c_str(), BM_BreedQueryNext, catalogue.path)
            ->Unit(benchmark::kMicrosecond);
    for (const Catalogue &catalogue : catalogues) {
        auto *run = benchmark::RegisterBenchmark(("LiteralSelectAll/" + catalogue.label).c_str(), BM_LiteralSelectAll,
                                                 catalogue.path)
                        ->Unit(benchmark::kMillisecond);
        // Sorting whole rows, blobs and all, takes seconds here: one run says enough.
        if (catalogue.large)
            run->Iterations(1);
    }
    for (const Catalogue &catalogue : catalogues)
        benchmark::RegisterBenchmark(("TextColumnsOnly/" + catalogue.label).c_str(), BM_TextColumnsOnly, catalogue.path)
            ->Unit(benchmark::kMicrosecond);

    return bench::runRegisteredBenchmarks();
}
