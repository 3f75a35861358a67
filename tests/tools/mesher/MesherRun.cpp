/*
 * Drains the command's merged output to end of file before pclose collects its status; -1 stands
 * both for a popen that failed and for a status that is no normal exit.
 */
#include "MesherRun.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

TMesherRun RunMesher(const std::string &Args, const std::string &Launcher)
{
    const char *exe = std::getenv("KESTRUNE_MESH");
    const std::string cmd = Launcher + std::string(exe ? exe : "kestrune-mesh") + " " + Args + " 2>&1";
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return {-1, "cannot start: " + cmd};
    std::string out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0)
        out.append(buf.data(), n);
    const int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
