#pragma once

// What the benchmarks measure with: process CPU time, wall and CPU samples of a piece of work, medians of samples
// taken in turns with a reference, and resident memory from the kernel's own accounting.

#include <benchmark/benchmark.h>

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace bench {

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
};

// The peak can be reset, so one run's peak is its own.
struct Memory {
    static qint64 resident() {
        std::ifstream statm("/proc/self/statm");
        qint64 size = 0;
        qint64 pages = -1;
        statm >> size >> pages;
        return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
    }
    static bool resetPeak() {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        return bool(clear);
    }
    static qint64 peak() {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key) {
            if (key == "VmHWM:") {
                qint64 kilobytes = -1;
                status >> kilobytes;
                return kilobytes < 0 ? -1 : kilobytes * 1024;
            }
            status.ignore(4096, '\n');
        }
        return -1;
    }
};

} // namespace bench
