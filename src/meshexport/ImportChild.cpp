#include "ImportChild.h"

#include "TriangleStream.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {
const char *const ReaderFailed = "the file could not be read (the reader failed)";

// The helper, stopped and reaped whatever way the reading ends.
class TChild {
  public:
    explicit TChild(pid_t Pid) : FPid(Pid) {}
    ~TChild() { Stop(); }
    // Kills the helper (if it still runs) and waits for it.
    void Stop()
    {
        if (FPid <= 0)
            return;
        ::kill(FPid, SIGKILL);
        Wait();
    }
    // The helper has ended and been reaped elsewhere.
    void Disown() { FPid = -1; }
    // Waits for the helper to end; its status.
    int Wait()
    {
        int status = 0;
        while (FPid > 0 && ::waitpid(FPid, &status, 0) < 0 && errno == EINTR) {
        }
        FPid = -1;
        return status;
    }

  private:
    pid_t FPid;
};

class TFd {
  public:
    explicit TFd(int Fd = -1) : FFd(Fd) {}
    ~TFd() { Close(); }
    void Close()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    int Get() const { return FFd; }

  private:
    int FFd;
};

pid_t Spawn(const std::string &Helper, const std::vector<std::string> &Args, int Out)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // Standard input and error from /dev/null, standard output the pipe; no other
    // descriptor of this process reaches the helper (theirs are close-on-exec).
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, Out, 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The window's blocked and ignored signals are not the helper's.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<char *> argv;
    for (const std::string &a : Args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, Helper.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}
} // namespace

std::string ImportHelperPath()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self);
    if (n <= 0 || std::size_t(n) >= sizeof self)
        return {};
    std::string path(self, std::size_t(n));
    path = path.substr(0, path.rfind('/') + 1) + "kestrune-import";
    return ::access(path.c_str(), X_OK) == 0 ? path : std::string();
}

void ImportInChild(const std::string &Path, const TImportLimits &Limits, TGLMesh &Mesh,
                   const TProgressProc &OnProgress, const TCancelCheck &OnCancel,
                   const TImportChildTimes &Times)
{
    const std::string helper = ImportHelperPath();
    if (helper.empty())
        throw std::runtime_error("the file could not be read (the reader kestrune-import is missing beside "
                                 "the program)");
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error(ReaderFailed);
    TFd in(fds[0]), out(fds[1]);
    const std::vector<std::string> args = {
        helper,
        Path,
        std::to_string(std::max<std::int64_t>(1, Limits.Triangles)),
        std::to_string(std::max<std::uint64_t>(1, Limits.ReaderMemory >> 20)),
        std::to_string(std::max(1, Times.Seconds)),
        "64"};
    const pid_t pid = Spawn(helper, args, out.Get());
    if (pid <= 0)
        throw std::runtime_error(ReaderFailed);
    TChild child(pid);
    out.Close();

    // Room for the triangles grows as they come: the mesh record's count is only a
    // promise, checked against the limit.
    int last = -1;
    TTriangleStreamReader reader(
        Limits.Triangles,
        {[&](int P) {
             if (OnProgress && P > last)
                 OnProgress(last = P);
         },
         {},
         [&](const float(&C)[9], const std::uint32_t(&Colours)[3]) {
             const int t = Mesh.AddTriangle(T3DVector{C[0], C[1], C[2]}, T3DVector{C[3], C[4], C[5]},
                                            T3DVector{C[6], C[7], C[8]}, TColor(Colours[0]));
             if (Colours[0] != Colours[1] || Colours[0] != Colours[2] || Colours[0] != 0xFFFFFFu)
                 Mesh.SetTriangleColors(t, TColor(Colours[0]), TColor(Colours[1]), TColor(Colours[2]));
         }});
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(1 << 18);
    for (;;) {
        if (OnCancel && OnCancel())
            throw EOperationCancelled(); // the helper is killed on the way out
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(Times.Seconds))
            throw std::runtime_error("the file could not be read (the reader took longer than " +
                                     std::to_string(Times.Seconds) + " s)");
        pollfd p{in.Get(), POLLIN, 0};
        const int ready = ::poll(&p, 1, Times.PollMilliseconds);
        if (ready < 0 && errno != EINTR)
            throw std::runtime_error(ReaderFailed);
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(in.Get(), buffer.data(), buffer.size());
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            break;
        try {
            reader.Feed(buffer.data(), std::size_t(got));
        } catch (const ETriangleStreamFault &) {
            throw std::runtime_error(ReaderFailed);
        }
    }
    // The stream has ended: the helper is ending too, unless it closed its output
    // and carries on (then it is stopped at the next cancel or the time limit).
    int status = 0;
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (OnCancel && OnCancel())
            throw EOperationCancelled();
        if (now - start > std::chrono::seconds(Times.Seconds))
            throw std::runtime_error(ReaderFailed);
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            throw std::runtime_error(ReaderFailed);
        ::usleep(useconds_t(Times.PollMilliseconds) * 1000 / 5);
    }
    child.Disown();
    const bool exited = WIFEXITED(status);
    if (reader.Refused() && exited && WEXITSTATUS(status) == 1)
        throw std::runtime_error(reader.Reason().empty() ? std::string(ReaderFailed) : reader.Reason());
    if (!reader.Done() || !exited || WEXITSTATUS(status) != 0)
        throw std::runtime_error(ReaderFailed);
}
