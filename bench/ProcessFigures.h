#pragma once
// What the benchmarks read of their own process: seconds since a moment, and the
// memory figures the kernel keeps.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

inline double Seconds(std::chrono::steady_clock::time_point Start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

// Kilobytes of the process's memory figure Field ("VmRSS" or "VmHWM").
inline long StatusKB(const char *Field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string key = std::string(Field) + ":";
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + key.size());
    return 0;
}

// Sets the peak figure back to the current one.
inline void ResetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}
