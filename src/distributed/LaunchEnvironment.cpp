/*
 * Tells from environment variables alone whether this process is one rank of a launched job: the
 * first variable with a usable number wins, but the mere presence of one counts as launched.
 */
#include "LaunchEnvironment.h"

#include <cerrno>
#include <cstdlib>

namespace {
// The variable's value as a whole number from 0 up; -1 when it is not there or no such number.
int Number(const char *Text)
{
    // strtol would skip leading blanks and take a sign, so the first character must be a digit.
    if (!Text || *Text < '0' || *Text > '9')
        return -1;
    errno = 0;
    char *end = nullptr;
    const long v = std::strtol(Text, &end, 10);
    // Text after the digits ("4x") or a value above 16777216 is refused, which also keeps the cast
    // to int exact.
    if (errno != 0 || *end != '\0' || v > 1 << 24)
        return -1;
    return int(v);
}
} // namespace

TLaunch LaunchOf(const std::function<const char *(const char *)> &Env)
{
    const auto get = [&](const char *Name) { return Env ? Env(Name) : std::getenv(Name); };
    TLaunch l;
    int rank = -1;
    for (const char *name : {"OMPI_COMM_WORLD_RANK", "PMIX_RANK", "PMI_RANK"})
        if (get(name)) {
            l.Launched = true;
            if (rank < 0)
                rank = Number(get(name));
        }
    int ranks = -1;
    for (const char *name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE"})
        if (get(name)) {
            l.Launched = true;
            if (ranks < 0)
                ranks = Number(get(name));
        }
    if (!l.Launched)
        return l;
    l.Rank = rank < 0 ? 0 : rank;
    l.Ranks = ranks < 1 ? 0 : ranks;
    return l;
}
