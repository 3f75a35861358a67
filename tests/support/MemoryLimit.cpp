#include "MemoryLimit.h"

#include "WorkerThreads.h"

#include <algorithm>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testkit {
namespace {
// The process's address space now, from /proc/self/status (VmSize, in KiB).
std::size_t AddressSpaceBytes()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmSize:") {
            std::size_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}
} // namespace

int ExitCodeWithMemoryLimit(std::size_t ExtraBytes, const std::function<int()> &Body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        // What counts is the memory used, not what threads reserve: one malloc arena for
        // all of them (each arena of its own reserves 64 MiB of address space) and at
        // most four workers (8 MiB of stack each), whatever this machine's cores.
        mallopt(M_ARENA_MAX, 1);
        SetWorkerThreads(std::min(WorkerThreads(), 4));
        const rlimit limit{AddressSpaceBytes() + ExtraBytes, AddressSpaceBytes() + ExtraBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(120);
        int code = 121;
        try {
            code = Body();
        } catch (...) {
            code = 122;
        }
        _exit(code);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}
} // namespace testkit
