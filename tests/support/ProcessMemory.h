#pragma once

#include <QtGlobal>
#include <optional>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first: psapi.h builds on its types.
#include <psapi.h>
#else
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN

// This process's memory as Windows counts it: its working set. Windows keeps the peak for the process's whole life.
struct ProcessMemory {
    static qint64 resident() {
        const auto counters = read();
        return counters ? qint64(counters->WorkingSetSize) : -1;
    }
    // False: no process can reset its peak working set.
    static bool resetPeak() { return false; }
    // Page faults so far, which count the pages this process touched for the first time as well.
    static qint64 pagesTouched() {
        const auto counters = read();
        return counters ? qint64(counters->PageFaultCount) : -1;
    }
    static qint64 peak() {
        const auto counters = read();
        return counters ? qint64(counters->PeakWorkingSetSize) : -1;
    }

private:
    static std::optional<PROCESS_MEMORY_COUNTERS> read() {
        PROCESS_MEMORY_COUNTERS counters{};
        counters.cb = sizeof counters;
        if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
            return std::nullopt;
        return counters;
    }
};

#else

// This process's memory as Linux counts it. The peak can be reset, so that one piece of work's peak is its own.
struct ProcessMemory {
    static qint64 resident() {
        std::ifstream statm("/proc/self/statm");
        qint64 size = 0;
        qint64 pages = -1;
        statm >> size >> pages;
        return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
    }
    // False where the system does not let a process reset its peak.
    static bool resetPeak() {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        clear.flush();
        return bool(clear);
    }
    // Pages this process has touched for the first time so far: memory that was filled, even where it was given back
    // before the peak could show it.
    static qint64 pagesTouched() {
        rusage usage{};
        return getrusage(RUSAGE_SELF, &usage) == 0 ? qint64(usage.ru_minflt) : -1;
    }
    // The most resident since the peak was last reset.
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

#endif
