#include "AllowedCpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

namespace {
// The first line of a small file of the kernel's; empty when there is none.
std::string FirstLine(const std::string &File)
{
    std::ifstream in(File);
    std::string line;
    std::getline(in, line);
    return line;
}

bool ParseNumber(std::string_view Text, long long &Value)
{
    const char *b = Text.data(), *e = b + Text.size();
    const auto r = std::from_chars(b, e, Value);
    return !Text.empty() && r.ec == std::errc() && r.ptr == e;
}

// The smaller of two limits, 0 standing for none.
int Tighter(int A, int B)
{
    return A == 0 ? B : B == 0 ? A : std::min(A, B);
}

// Limit(folder) for the folder Root + Path and every folder above it up to Root:
// a group never gets more than the groups above it grant.
template <class TLimit> int TightestUpFrom(const std::string &Root, std::string_view Path, TLimit Limit)
{
    std::string dir = Root + std::string(Path);
    int tightest = 0;
    for (;;) {
        while (dir.size() > Root.size() && dir.back() == '/')
            dir.pop_back();
        tightest = Tighter(tightest, Limit(dir));
        if (dir.size() <= Root.size())
            return tightest;
        dir.erase(std::max(dir.rfind('/'), Root.size()));
    }
}
} // namespace

int CpusOfCfsQuota(long long Quota, long long Period)
{
    if (Quota <= 0 || Period <= 0)
        return 0;
    const long long cpus = Quota / Period + (Quota % Period != 0 ? 1 : 0);
    return int(std::min<long long>(cpus, 1 << 20));
}

int CpusOfCpuMax(std::string_view Line)
{
    while (!Line.empty() && (Line.back() == '\n' || Line.back() == ' '))
        Line.remove_suffix(1);
    const std::size_t space = Line.find(' ');
    if (space == std::string_view::npos)
        return 0;
    long long quota = 0, period = 0;
    if (!ParseNumber(Line.substr(0, space), quota) || !ParseNumber(Line.substr(space + 1), period))
        return 0; // "max": no limit
    return CpusOfCfsQuota(quota, period);
}

int CgroupCpuLimit(std::string_view SelfCgroup, const std::string &Root)
{
    // Lines "ID:CONTROLLERS:PATH": "0::PATH" for cgroup v2, "4:cpu,cpuacct:PATH" for v1.
    int limit = 0;
    std::istringstream lines{std::string(SelfCgroup)};
    for (std::string line; std::getline(lines, line);) {
        const std::size_t a = line.find(':'), b = a == std::string::npos ? a : line.find(':', a + 1);
        if (b == std::string::npos)
            continue;
        const std::string controllers = line.substr(a + 1, b - a - 1);
        const std::string_view path = std::string_view(line).substr(b + 1);
        if (controllers.empty()) {
            // Mounted at the root, or beside the v1 controllers as "unified".
            for (const std::string &mount : {Root, Root + "/unified"})
                limit = Tighter(limit, TightestUpFrom(mount, path, [](const std::string &Dir) {
                                    return CpusOfCpuMax(FirstLine(Dir + "/cpu.max"));
                                }));
            continue;
        }
        std::vector<std::string> names;
        std::istringstream list(controllers);
        for (std::string name; std::getline(list, name, ',');)
            names.push_back(name);
        if (std::find(names.begin(), names.end(), "cpu") == names.end())
            continue;
        // Mounted under its controllers' names ("cpu,cpuacct"), often linked as "cpu".
        for (const std::string &mount : {Root + "/" + controllers, Root + "/cpu"}) {
            if (FirstLine(mount + "/cpu.cfs_period_us").empty())
                continue;
            limit = Tighter(limit, TightestUpFrom(mount, path, [](const std::string &Dir) {
                                long long quota = 0, period = 0;
                                if (!ParseNumber(FirstLine(Dir + "/cpu.cfs_quota_us"), quota) ||
                                    !ParseNumber(FirstLine(Dir + "/cpu.cfs_period_us"), period))
                                    return 0;
                                return CpusOfCfsQuota(quota, period);
                            }));
            break;
        }
    }
    return limit;
}

int CgroupCpuLimit()
{
    std::ifstream in("/proc/self/cgroup");
    std::stringstream text;
    text << in.rdbuf();
    return CgroupCpuLimit(text.str(), "/sys/fs/cgroup");
}

int AffinityCpuCount()
{
    // The mask grows until it holds every CPU the kernel knows of.
    for (int size = 1024; size <= (1 << 22); size *= 2) {
        cpu_set_t *set = CPU_ALLOC(size);
        if (!set)
            return 0;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            return count;
        }
        CPU_FREE(set);
        if (errno != EINVAL)
            return 0;
    }
    return 0;
}

int AllowedCpuCount()
{
    return std::max(1, Tighter(AffinityCpuCount(), CgroupCpuLimit()));
}
