#include "AtomicSave.h"

#include "StreamIO.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
[[noreturn]] void Fail(const char *What, const std::string &FileName, const std::string &Why)
{
    throw ESaveError(std::string(What) + " " + Quoted(FileName) + ". " + Why, Why);
}

[[noreturn]] void Fail(const char *What, const std::string &FileName, int Error)
{
    Fail(What, FileName, std::string(std::strerror(Error)));
}

// The file a save really replaces: a symbolic link is followed (link by link, as the
// system would) so that the link itself stays in place.
std::string FollowLinks(const std::string &FileName)
{
    std::string path = FileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> buffer(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            Fail("Cannot create file", FileName, errno);
        if (std::size_t(n) >= buffer.size()) // the link changed under us: read it again
            continue;
        const std::string target(buffer.data(), std::size_t(n));
        const std::size_t slash = path.rfind('/');
        // A relative link is relative to the folder that holds the link.
        path = (!target.empty() && target.front() == '/') || slash == std::string::npos
                   ? target
                   : path.substr(0, slash + 1) + target;
    }
    Fail("Cannot create file", FileName, ELOOP);
}

std::string FolderOf(const std::string &Path)
{
    const std::size_t slash = Path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : Path.substr(0, slash);
}

// Writes all of N bytes to Fd; false (with errno set) when the system refuses part.
bool WriteAll(int Fd, const void *Data, std::size_t N)
{
    const auto *p = static_cast<const std::uint8_t *>(Data);
    std::size_t done = 0;
    while (done < N) {
        const ssize_t w = ::write(Fd, p + done, N - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += std::size_t(w);
    }
    return true;
}

// The temporaries of the saves in progress, in a fixed table a signal handler can
// read: a slot holds a path while its state is Ready.
enum : int { SlotFree, SlotFilling, SlotReady };
struct TTemporarySlot {
    std::atomic<int> State{SlotFree};
    char Path[4096];
};
TTemporarySlot Temporaries[32];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the table without locks");

int RegisterTemporary(const std::string &Path)
{
    if (Path.size() >= sizeof Temporaries[0].Path)
        return -1;
    for (int i = 0; i < int(std::size(Temporaries)); ++i) {
        int expected = SlotFree;
        if (Temporaries[i].State.compare_exchange_strong(expected, SlotFilling)) {
            std::memcpy(Temporaries[i].Path, Path.c_str(), Path.size() + 1);
            Temporaries[i].State.store(SlotReady);
            return i;
        }
    }
    return -1; // more saves at once than slots: this one is not removed on a signal
}

void ForgetTemporary(int &Slot)
{
    if (Slot >= 0)
        Temporaries[Slot].State.store(SlotFree);
    Slot = -1;
}

// The kinds of files made beside a target: "TARGET.tmp-PID-XXXXXX" (a save's
// temporary) and "TARGET.part-PID-XXXXXX" (a scratch file).
constexpr const char *TemporaryKinds[] = {".tmp-", ".part-"};
constexpr std::size_t UniqueLetters = 6;

// A new file beside Target, "TARGET" + Kind + "PID-XXXXXX", made with O_EXCL (which
// meets no existing file, link or pipe) under a name nobody else uses.
int CreateUnique(const std::string &Target, const char *Kind, int Flags, mode_t Mode, std::string &Path)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::minstd_rand pick(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        Path = Target + Kind + std::to_string(long(::getpid())) + "-";
        for (std::size_t i = 0; i < UniqueLetters; ++i)
            Path += letters[pick() % (sizeof letters - 1)];
        const int fd = ::open(Path.c_str(), Flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, Mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

int CreateTemporary(const std::string &Target, mode_t Mode, std::string &Path)
{
    return CreateUnique(Target, TemporaryKinds[0], O_WRONLY, Mode, Path);
}

// The process id in Name when it is named as a temporary or scratch file, else 0.
long TemporaryOwnerPid(const std::string &Name)
{
    for (const char *kind : TemporaryKinds) {
        const std::size_t at = Name.rfind(kind);
        if (at == std::string::npos || at == 0)
            continue;
        std::size_t p = at + std::strlen(kind);
        long pid = 0;
        std::size_t digits = 0;
        for (; p < Name.size() && Name[p] >= '0' && Name[p] <= '9' && digits < 10; ++p, ++digits)
            pid = pid * 10 + (Name[p] - '0');
        if (digits == 0 || p >= Name.size() || Name[p] != '-' || Name.size() - p - 1 != UniqueLetters)
            continue;
        const bool letters = std::all_of(Name.begin() + std::ptrdiff_t(p) + 1, Name.end(),
                                         [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
        if (letters && pid > 0)
            return pid;
    }
    return 0;
}
} // namespace

TSaveTarget CheckSaveTarget(const std::string &FileName)
{
    if (FileName.empty())
        Fail("Cannot create file", FileName, ENOENT);
    TSaveTarget t;
    t.Path = FollowLinks(FileName);
    struct stat st {};
    if (::stat(t.Path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            Fail("Cannot create file", FileName, EISDIR);
        t.Exists = true;
        // What an in-place write would meet: a file nobody may write is left alone
        // (also by a user whom the system would let through), and so is one this
        // user may not write.
        if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)
            Fail("Cannot create file", FileName, "The file is write-protected");
        if (::access(t.Path.c_str(), W_OK) != 0)
            Fail("Cannot create file", FileName, errno);
        if (!S_ISREG(st.st_mode)) {
            t.InPlace = true; // a device or pipe cannot be replaced by renaming
            return t;
        }
    } else if (errno != ENOENT)
        Fail("Cannot create file", FileName, errno);

    const std::string folder = FolderOf(t.Path);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0)
        Fail("Cannot create file", FileName, errno);
    if (!S_ISDIR(dir.st_mode))
        Fail("Cannot create file", FileName, ENOTDIR);
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        // The folder takes no new file; a file that is there and writable is still
        // written, in place.
        if (!t.Exists)
            Fail("Cannot create file", FileName, errno);
        t.InPlace = true;
    }
    return t;
}

TAtomicSave::TAtomicSave(const std::string &FileName)
    : FFileName(FileName), FTarget(CheckSaveTarget(FileName))
{
    struct stat st {};
    const bool exists = FTarget.Exists && ::stat(FTarget.Path.c_str(), &st) == 0;
    if (exists) {
        FMode = st.st_mode & 07777;
        FOwner = long(st.st_uid);
        FGroup = long(st.st_gid);
    }
    // What saves killed outright left beside the file (the name given and, for a link,
    // the file it names) goes first.
    RemoveStaleScratchFiles(FileName);
    if (FolderOf(FTarget.Path) != FolderOf(FileName))
        RemoveStaleScratchFiles(FTarget.Path);
    if (!FTarget.InPlace) {
        // A new file gets the usual 0666 less the umask; a replacement is private
        // until it takes the old file's mode.
        FFd = CreateTemporary(FTarget.Path, exists ? 0600 : 0666, FWritePath);
        if (FFd < 0)
            Fail("Cannot create file", FFileName, errno);
        FSlot = RegisterTemporary(FWritePath);
        struct stat made {};
        if (exists && ::fstat(FFd, &made) == 0 &&
            (long(made.st_uid) != FOwner || long(made.st_gid) != FGroup) &&
            ::fchown(FFd, uid_t(FOwner), gid_t(FGroup)) != 0) {
            // The old file's owner cannot be given to a new one (it belongs to
            // another user who lets this one write it): it is written in place.
            Abandon();
            FTarget.InPlace = true;
        }
    }
    if (FTarget.InPlace) {
        FWritePath = FTarget.Path;
        // Opened without waiting: a pipe that nothing reads would hold the save (and
        // the window) for ever; it fails at once instead. Writes then wait as usual.
        FFd = ::open(FWritePath.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NONBLOCK);
        if (FFd < 0)
            Fail("Cannot create file", FFileName, errno);
        const int flags = ::fcntl(FFd, F_GETFL);
        if (flags < 0 || ::fcntl(FFd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            const int error = errno;
            ::close(FFd);
            FFd = -1;
            Fail("Cannot create file", FFileName, error);
        }
    }
}

TAtomicSave::~TAtomicSave()
{
    Abandon();
}

void TAtomicSave::Write(const void *Data, std::size_t N)
{
    if (FFd < 0)
        Fail("Cannot write file", FFileName, EBADF);
    if (!WriteAll(FFd, Data, N))
        Fail("Cannot write file", FFileName, errno);
}

void TAtomicSave::WriteAt(std::uint64_t Offset, const void *Data, std::size_t N)
{
    if (FFd < 0)
        Fail("Cannot write file", FFileName, EBADF);
    const auto *p = static_cast<const std::uint8_t *>(Data);
    std::size_t done = 0;
    while (done < N) {
        const ssize_t w = ::pwrite(FFd, p + done, N - done, off_t(Offset + done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            Fail("Cannot write file", FFileName, w < 0 ? errno : EIO);
        done += std::size_t(w);
    }
}

void TAtomicSave::Commit()
{
    if (FFd < 0)
        Fail("Cannot write file", FFileName, EBADF);
    const auto fail = [&](const char *What, int Error) {
        Abandon();
        Fail(What, FFileName, Error);
    };
    if (FTarget.InPlace) {
        struct stat st {};
        // Devices need not keep what they are given; a regular file is made durable.
        if (::fstat(FFd, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(FFd) != 0)
            fail("Cannot write file", errno);
        const int fd = FFd;
        FFd = -1;
        FWritePath.clear();
        if (::close(fd) != 0)
            Fail("Cannot write file", FFileName, errno);
        return;
    }
    if (FOwner >= 0 && ::fchmod(FFd, mode_t(FMode)) != 0)
        fail("Cannot write file", errno);
    // On disk before it takes the name, so a crash cannot leave a short file under it.
    if (::fsync(FFd) != 0)
        fail("Cannot write file", errno);
    const int fd = FFd;
    FFd = -1;
    if (::close(fd) != 0)
        fail("Cannot write file", errno);
    if (std::rename(FWritePath.c_str(), FTarget.Path.c_str()) != 0)
        fail("Cannot create file", errno);
    ForgetTemporary(FSlot);
    FWritePath.clear();
}

void TAtomicSave::Abandon() noexcept
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (!FTarget.InPlace && !FWritePath.empty()) {
        ::unlink(FWritePath.c_str());
        ForgetTemporary(FSlot);
    }
    FWritePath.clear();
}

void SaveFileAtomically(const std::string &FileName, const void *Data, std::size_t N)
{
    TAtomicSave save(FileName);
    save.Write(Data, N);
    save.Commit();
}

TScratchFile::TScratchFile(const std::string &FileName) : FFileName(FileName)
{
    if (FileName.empty())
        Fail("Cannot create file", FileName, ENOENT);
    FFd = CreateUnique(FileName, TemporaryKinds[1], O_RDWR, 0600, FPath);
    if (FFd < 0)
        Fail("Cannot create file", FileName, errno);
    FSlot = RegisterTemporary(FPath);
}

TScratchFile::~TScratchFile()
{
    ::close(FFd);
    ::unlink(FPath.c_str());
    ForgetTemporary(FSlot);
}

void TScratchFile::Write(const void *Data, std::size_t N)
{
    if (!WriteAll(FFd, Data, N))
        Fail("Cannot write file", FFileName, errno);
    FSize += N;
}

std::size_t TScratchFile::ReadAt(std::uint64_t Offset, void *Buffer, std::size_t N) const
{
    auto *p = static_cast<std::uint8_t *>(Buffer);
    std::size_t done = 0;
    while (done < N) {
        const ssize_t r = ::pread(FFd, p + done, N - done, off_t(Offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            Fail("Cannot write file", FFileName, errno);
        if (r == 0)
            break;
        done += std::size_t(r);
    }
    return done;
}

void RemoveStaleScratchFiles(const std::string &FileName) noexcept
{
    try {
        const std::string folder = FolderOf(FileName);
        DIR *dir = ::opendir(folder.c_str());
        if (!dir)
            return;
        const int dirFd = ::dirfd(dir);
        const uid_t me = ::getuid();
        while (const dirent *e = ::readdir(dir)) {
            const std::string name = e->d_name;
            const long pid = TemporaryOwnerPid(name);
            if (pid <= 0 || pid == long(::getpid()))
                continue;
            struct stat st {};
            // The entry itself, never what a link names.
            if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_uid != me)
                continue;
            // Alive, or of another user (whose signals this process may not send).
            if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
                continue;
            ::unlinkat(dirFd, name.c_str(), 0);
        }
        ::closedir(dir);
    } catch (...) {
        // Out of memory for a name: what is left stays.
    }
}

void RemoveSaveTemporaries() noexcept
{
    for (TTemporarySlot &slot : Temporaries)
        if (slot.State.load() == SlotReady)
            ::unlink(slot.Path);
}
