#include "ImportLimits.h"

#include "DigitGrouping.h"
#include "MeshImport.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {
// A "Name: value kB" figure of a /proc file, in bytes; 0 when absent.
std::uint64_t ProcFigure(const char *File, const std::string &Name)
{
    std::ifstream in(File);
    std::string key;
    std::uint64_t value = 0;
    while (in >> key) {
        if (key == Name + ":" && in >> value)
            return value * 1024;
        in.ignore(1 << 12, '\n');
    }
    return 0;
}

// One number in a file (a control group's figure); 0 when absent or "max".
std::uint64_t FileNumber(const char *File)
{
    std::ifstream in(File);
    std::uint64_t value = 0;
    return in >> value ? value : 0;
}
} // namespace

std::uint64_t AvailableMemory()
{
    std::uint64_t free =
        ProcFigure("/proc/meminfo", "MemAvailable") + ProcFigure("/proc/meminfo", "SwapFree");
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::uint64_t used = ProcFigure("/proc/self/status", "VmSize");
        free = std::min<std::uint64_t>(free, limit.rlim_cur > used ? limit.rlim_cur - used : 0);
    }
    if (const std::uint64_t max = FileNumber("/sys/fs/cgroup/memory.max"); max > 0) {
        const std::uint64_t used = FileNumber("/sys/fs/cgroup/memory.current");
        free = std::min<std::uint64_t>(free, max > used ? max - used : 0);
    }
    return free;
}

TImportLimits ImportLimits()
{
    const std::uint64_t free = AvailableMemory();
    TImportLimits limits;
    limits.Triangles =
        std::min<std::int64_t>(std::min<std::int64_t>(MaxImportTriangles, ImportTriangleCeiling),
                               std::int64_t(free / 2 / BytesPerImportedTriangle));
    // A vertex read costs its position and colour (24 bytes) until the mesh is made.
    limits.Vertices = std::min<std::int64_t>(INT32_MAX, std::int64_t(free / 4 / 24));
    // The helper holds the file's own scene while the program makes its mesh.
    limits.ReaderMemory = std::max<std::uint64_t>(std::uint64_t(1) << 30, free / 2);
    return limits;
}

std::string TooManyTriangles(std::int64_t Limit)
{
    return "the mesh is too large: more than " + WithThousands(Limit) +
           " triangles (the most this program holds and draws here)";
}
