#pragma once

#include <QtGlobal>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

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
