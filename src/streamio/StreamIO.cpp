#include "StreamIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool BigEndian = false;

TMemoryStream::TMemoryStream(const void *Bytes, std::size_t N)
    : Data(static_cast<const std::uint8_t *>(Bytes), static_cast<const std::uint8_t *>(Bytes) + N)
{
}

std::size_t TMemoryStream::Read(void *Buffer, std::size_t N)
{
    const std::size_t n = std::min(N, Remaining());
    if (n)
        std::memcpy(Buffer, Data.data() + Position, n);
    Position += n;
    return n;
}

void TMemoryStream::Write(const void *Buffer, std::size_t N)
{
    if (Position + N > Data.size())
        Data.resize(Position + N);
    if (N)
        std::memcpy(Data.data() + Position, Buffer, N);
    Position += N;
}

namespace {
std::string Quoted(const std::string &FileName)
{
    return "\"" + PrintableExcerpt(FileName, std::string::npos) + "\"";
}

[[noreturn]] void Fail(const char *What, const std::string &FileName, int Error)
{
    throw std::runtime_error(std::string(What) + " " + Quoted(FileName) + ". " + std::strerror(Error));
}

// Writes all of Data to Fd; false (with errno set) when the system refuses part of it.
bool WriteAll(int Fd, const std::vector<std::uint8_t> &Data)
{
    std::size_t done = 0;
    while (done < Data.size()) {
        const ssize_t w = ::write(Fd, Data.data() + done, Data.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += std::size_t(w);
    }
    return true;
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
} // namespace

void TMemoryStream::LoadFromFile(const std::string &FileName)
{
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail("Cannot open file", FileName, errno);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        Fail("Cannot open file", FileName, EISDIR);
    }
    std::vector<std::uint8_t> bytes;
    // One allocation of the file's size where the size is known.
    if (S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(std::size_t(st.st_size));
    std::uint8_t buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            Fail("Cannot read file", FileName, e);
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    Data = std::move(bytes);
    Position = 0;
}

void TMemoryStream::SaveToFile(const std::string &FileName) const
{
    const std::string target = FollowLinks(FileName);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        Fail("Cannot create file", FileName, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe cannot be replaced by renaming (and must not be): the
        // data go to it directly.
        const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            Fail("Cannot create file", FileName, errno);
        if (!WriteAll(fd, Data)) {
            const int e = errno;
            ::close(fd);
            Fail("Cannot write file", FileName, e);
        }
        if (::close(fd) != 0)
            Fail("Cannot write file", FileName, errno);
        return;
    }

    // The data go to a temporary file in the target's folder first (same file
    // system, so the rename is atomic); the old file is replaced only once the new
    // one is complete on disk.
    std::string tmpl = target + ".tmp-XXXXXX";
    std::vector<char> path(tmpl.begin(), tmpl.end());
    path.push_back('\0');
    const int fd = mkstemp(path.data());
    if (fd < 0)
        Fail("Cannot create file", FileName, errno);
    const auto fail = [&](const char *What, int Error) {
        ::unlink(path.data());
        Fail(What, FileName, Error);
    };
    if (!WriteAll(fd, Data)) {
        const int e = errno;
        ::close(fd);
        fail("Cannot write file", e);
    }
    // Keep the permissions of a file being replaced; new files get the usual 0666
    // less the umask.
    mode_t mode;
    if (exists)
        mode = st.st_mode & 07777;
    else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        fail("Cannot write file", e);
    }
    if (::close(fd) != 0)
        fail("Cannot write file", errno);
    if (std::rename(path.data(), target.c_str()) != 0)
        fail("Cannot create file", errno);
}

std::string PrintableExcerpt(const std::string &Text, std::size_t Max)
{
    std::string out;
    const std::size_t n = Text.size();
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return std::uint8_t(Text[k]); };
    while (i < n) {
        const std::uint8_t c = byte(i);
        // The length of a whole UTF-8 character at i from U+00A0 up, else 0.
        std::size_t len = 0;
        if (c >= 0xC2 && c <= 0xF4) {
            len = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            std::uint32_t cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
            for (std::size_t k = 1; k < len && len; ++k)
                if (i + k >= n || (byte(i + k) & 0xC0) != 0x80)
                    len = 0;
                else
                    cp = cp << 6 | (byte(i + k) & 0x3F);
            const std::uint32_t least = len == 2 ? 0xA0 : len == 3 ? 0x800 : 0x10000;
            if (len && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                len = 0;
        }
        const std::size_t take = len ? len : 1;
        if (Max != std::string::npos && i + take > Max) {
            out += "...";
            break;
        }
        if (len)
            out.append(Text, i, len);
        else if (c >= 32 && c < 127)
            out += char(c);
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
        i += take;
    }
    return out;
}

void ReverseBytes(void *Buffer, int N)
{
    auto *b = static_cast<std::uint8_t *>(Buffer);
    if (N > 1)
        std::reverse(b, b + N);
}

namespace {
template <typename T> T ReadValue(TMemoryStream &S)
{
    T v{};
    std::uint8_t b[sizeof(T)] = {};
    S.Read(b, sizeof(T));
    if (BigEndian)
        ReverseBytes(b, sizeof(T));
    std::memcpy(&v, b, sizeof(T));
    return v;
}
template <typename T> void WriteValue(TMemoryStream &S, T v)
{
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if (BigEndian)
        ReverseBytes(b, sizeof(T));
    S.Write(b, sizeof(T));
}
} // namespace

std::uint8_t ReadByte(TMemoryStream &S)
{
    if (S.AtEnd())
        return 0;
    return S.Data[S.Position++];
}

std::uint8_t PeekByte(TMemoryStream &S)
{
    return S.AtEnd() ? 0 : S.Data[S.Position];
}

std::uint8_t PrevByte(TMemoryStream &S)
{
    if (S.Position == 0 || S.Position > S.Size())
        return 0;
    return S.Data[S.Position - 1];
}

std::uint16_t ReadWord(TMemoryStream &S)
{
    return ReadValue<std::uint16_t>(S);
}

std::uint16_t PeekWord(TMemoryStream &S)
{
    const std::size_t p = S.Position;
    const std::uint16_t w = ReadWord(S);
    S.Position = p;
    return w;
}

std::uint32_t ReadLong(TMemoryStream &S)
{
    return ReadValue<std::uint32_t>(S);
}
double ReadDouble(TMemoryStream &S)
{
    return ReadValue<double>(S);
}
float ReadSingle(TMemoryStream &S)
{
    return ReadValue<float>(S);
}

std::string ReadChars(TMemoryStream &S, std::size_t N)
{
    const std::size_t n = std::min(N, S.Remaining());
    std::string s(reinterpret_cast<const char *>(S.Data.data() + S.Position), n);
    S.Position += n;
    return s;
}

std::string ReadToChar(TMemoryStream &S, char C)
{
    return ReadUpTo(S, C);
}

std::string ReadUpTo(TMemoryStream &S, char C)
{
    const std::size_t start = std::min(S.Position, S.Size());
    const auto *b = S.Data.data();
    const void *hit = S.Remaining() ? std::memchr(b + start, C, S.Size() - start) : nullptr;
    const std::size_t end = hit ? std::size_t(static_cast<const std::uint8_t *>(hit) - b) : S.Size();
    std::string s(reinterpret_cast<const char *>(b) + start, end - start);
    S.Position = hit ? end + 1 : end;
    return s;
}

bool SkipPast(TMemoryStream &S, char C)
{
    ReadUpTo(S, C);
    return S.Position < S.Size();
}

void SkipSpaces(TMemoryStream &S)
{
    while (!S.AtEnd() && S.Data[S.Position] <= 32)
        ++S.Position;
}

bool SkipPastLineEnd(TMemoryStream &S)
{
    while (!S.AtEnd()) {
        const std::uint8_t c = S.Data[S.Position++];
        if (c == '\r' || c == '\n')
            break;
    }
    return S.Position < S.Size();
}

void WriteByte(TMemoryStream &S, std::uint8_t B)
{
    S.Write(&B, 1);
}
void WriteWord(TMemoryStream &S, std::uint16_t W)
{
    WriteValue(S, W);
}
void WriteLong(TMemoryStream &S, std::uint32_t L)
{
    WriteValue(S, L);
}

void WriteLongPair(TMemoryStream &S, std::uint32_t A, std::uint32_t B)
{
    std::uint8_t b[8];
    std::memcpy(b, &A, 4);
    std::memcpy(b + 4, &B, 4);
    if (BigEndian)
        ReverseBytes(b, 8);
    S.Write(b, 8);
}

void WriteChars(TMemoryStream &S, const std::string &Text)
{
    S.Write(Text.data(), Text.size());
}
