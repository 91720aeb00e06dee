#pragma once

// What the benchmarks start with and measure with: their arguments, the offscreen platform and a folder for the run;
// process CPU time, wall and CPU samples of a piece of work, medians of samples taken in turns with a reference, and
// resident memory from the kernel's own accounting.

#include "support/ProcessMemory.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace bench {

// What a benchmark's main starts from. Qt gets no command-line arguments of its own, so it cannot take any meant for
// the benchmark library: construct the application with qtArgc and qtArgv.
struct Arguments {
    bool large = false; // "--large": also the large catalogues
    int qtArgc = 1;
    char *qtArgv[2] = {nullptr, nullptr};
};

struct ArgumentRules {
    void (*usage)() = benchmark::PrintDefaultHelp;
    bool offersLarge = false;
    const char *retired = nullptr; // an option older scripts still pass; taken out and ignored
};

// Takes the benchmark's own options out of argv, then lets the library read the rest. Nothing when an argument is
// unknown (the library has said so): the benchmark then ends with 1.
inline std::optional<Arguments> takeArguments(int &argc, char **argv, const ArgumentRules &rules) {
    Arguments arguments;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (rules.offersLarge && std::strcmp(argv[i], "--large") == 0)
            arguments.large = true;
        else if (!rules.retired || std::strcmp(argv[i], rules.retired) != 0)
            argv[kept++] = argv[i];
    }
    argc = kept;
    argv[argc] = nullptr;

    benchmark::Initialize(&argc, argv, rules.usage);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return std::nullopt;
    arguments.qtArgv[0] = argv[0];
    return arguments;
}

// Benchmark machines rarely have a display; windows draw into memory just the same. Call before the application.
inline void useOffscreenPlatform() {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// False, after saying why, when the run has no temporary folder to write its catalogues into.
inline bool usable(const QTemporaryDir &folder, const char *program) {
    if (folder.isValid())
        return true;
    std::fprintf(stderr, "%s: no temporary folder: %s\n", program, qPrintable(folder.errorString()));
    return false;
}

inline int runRegisteredBenchmarks() {
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

inline double processCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

struct Sample {
    double wallUs = 0;
    double cpuUs = 0;
    Sample &operator+=(const Sample &other) {
        wallUs += other.wallUs;
        cpuUs += other.cpuUs;
        return *this;
    }
};

template <typename Work> Sample timed(Work &&work) {
    const double cpuStart = processCpuMicroseconds();
    const auto wallStart = std::chrono::steady_clock::now();
    std::forward<Work>(work)();
    const std::chrono::duration<double, std::micro> wall = std::chrono::steady_clock::now() - wallStart;
    return {wall.count(), processCpuMicroseconds() - cpuStart};
}

inline double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    const auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The program's and the reference's samples, taken in turns; medians keep a stray pause on a shared machine out.
class SideBySide {
public:
    void add(const Sample &app, const Sample &reference) {
        m_appWall.push_back(app.wallUs);
        m_appCpu.push_back(app.cpuUs);
        m_refWall.push_back(reference.wallUs);
        m_refCpu.push_back(reference.cpuUs);
    }
    // Times the program's work and the reference's, one after the other, and keeps both samples. They take turns at
    // going first, so that any advantage of a warm cache does not settle on one side. Returns the program's sample.
    template <typename App, typename Reference> Sample takeTurns(App &&app, Reference &&reference) {
        Sample appSample;
        Sample refSample;
        if (m_appFirst) {
            appSample = timed(app);
            refSample = timed(reference);
        } else {
            refSample = timed(reference);
            appSample = timed(app);
        }
        m_appFirst = !m_appFirst;
        add(appSample, refSample);
        return appSample;
    }
    void report(benchmark::State &state) const {
        const double appWall = median(m_appWall);
        const double refWall = median(m_refWall);
        const double appCpu = median(m_appCpu);
        const double refCpu = median(m_refCpu);
        state.counters["app_us"] = appWall;
        state.counters["ref_us"] = refWall;
        state.counters["ratio"] = refWall > 0 ? appWall / refWall : 0;
        state.counters["ratio_cpu"] = refCpu > 0 ? appCpu / refCpu : 0;
    }

private:
    std::vector<double> m_appWall, m_appCpu, m_refWall, m_refCpu;
    bool m_appFirst = true;
};

using Memory = ProcessMemory;

// All the engine must do for a statement's rows, the floor of any way of fetching them: steps through every row
// without reading a column, then finalizes the statement. Returns how many rows there were; throws
// std::runtime_error when a step fails.
inline int stepEveryRow(sqlite3_stmt *stmt) {
    int rows = 0;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        ++rows;
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sqlite3_errstr(rc));
    return rows;
}

} // namespace bench
