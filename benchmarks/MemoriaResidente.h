#pragma once

#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

// This process's resident memory now, in MB.
inline double RssAtualMB() {
    std::ifstream statm("/proc/self/statm");
    long total = 0;
    long residente = 0;
    statm >> total >> residente;
    return static_cast<double>(residente) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// This process's peak resident memory so far, in MB.
inline double PicoRssMB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return static_cast<double>(uso.ru_maxrss) / 1024.0;
}
