/*
 * Opens a regular file and reads it by position. The constructor checks the descriptor it has
 * opened, so the later size, path and reads concern that same file even when its name is given to
 * another. Reading keeps no file position, and the separate folder test compares path text without
 * touching the disk.
 */
#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

TInputFile::TInputFile(const std::string &Path)
{
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    FFd = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (FFd < 0)
        throw std::runtime_error(errno == ENOENT || errno == ENOTDIR ? "no such file"
                                                                     : "the file cannot be read");
    struct stat st;
    // A constructor that throws gets no destructor call, so the descriptor is closed here.
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(FFd);
        FFd = -1;
        throw std::runtime_error("not a regular file");
    }
    FSize = std::uint64_t(st.st_size);
}

TInputFile::~TInputFile()
{
    if (FFd >= 0)
        ::close(FFd);
}

std::string TInputFile::ResolvedPath() const
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(FFd);
    // readlink adds no terminating zero, and a full buffer may hold a cut path, which gives an
    // empty result.
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    if (n <= 0 || std::size_t(n) >= sizeof buffer)
        return {};
    return std::string(buffer, std::size_t(n));
}

std::size_t TInputFile::ReadAt(std::uint64_t At, void *Buffer, std::size_t N) const
{
    if (At >= FSize)
        return 0;
    // In a file of 100 bytes, 50 asked for at 90 become 10.
    N = std::size_t(std::min<std::uint64_t>(N, FSize - At));
    std::size_t done = 0;
    while (done < N) {
        const ssize_t got = ::pread(FFd, static_cast<char *>(Buffer) + done, N - done, off_t(At + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::runtime_error("the file cannot be read");
        if (got == 0)
            break; // cut short since it was opened
        done += std::size_t(got);
    }
    return done;
}

bool InsideFolder(const std::string &Path, const std::string &Folder)
{
    if (Folder.empty() || Path.size() <= Folder.size() || Path.compare(0, Folder.size(), Folder) != 0)
        return false;
    // The slash keeps "/a/bc" out of "/a/b".
    return Folder.back() == '/' || Path[Folder.size()] == '/';
}
