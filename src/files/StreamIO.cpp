/*
 * Moves bytes between files, a growable memory buffer and typed values. A stream holds its bytes
 * in Data and one cursor, Position, which reading and writing share, so a write starts where the
 * last read ended. The number helpers go through Read and Write and swap byte order by the global
 * BigEndian, which has to be set before the first number is handled; the text helpers work on Data
 * and Position directly. Reading past the end raises no error: it gives zeros or shorter text,
 * while file failures throw std::runtime_error.
 */
#include "StreamIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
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
    // An empty buffer's data() may be null, which memcpy must not be given even for zero bytes.
    if (n)
        std::memcpy(Buffer, Data.data() + Position, n);
    Position += n;
    return n;
}

void TMemoryStream::Write(const void *Buffer, std::size_t N)
{
    // Grows only by what sticks out past the end: 4 bytes written at position 8 of 10 overwrite
    // two and add two. A write inside the data leaves the bytes after it alone.
    if (Position + N > Data.size())
        Data.resize(Position + N);
    if (N)
        std::memcpy(Data.data() + Position, Buffer, N);
    Position += N;
}

void TMemoryStream::LoadFromFile(const std::string &FileName)
{
    std::FILE *f = std::fopen(FileName.c_str(), "rb");
    if (!f)
        throw std::runtime_error("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    // One allocation of the file's size where the size is known.
    struct stat st {};
    if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        bytes.reserve(std::size_t(st.st_size));
    std::uint8_t buf[1 << 16];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    // fread gives 0 both at the end and on an error; only ferror tells them apart, and it has to
    // be asked before fclose.
    const bool failed = std::ferror(f);
    std::fclose(f);
    if (failed)
        throw std::runtime_error("Cannot read file \"" + FileName + "\".");
    // Replaced only after a complete read, so a failed load leaves the old data and position as
    // they were.
    Data = std::move(bytes);
    Position = 0;
}

void TMemoryStream::SaveToFile(const std::string &FileName) const
{
    // The data goes to a temporary file in the target's folder first (same file
    // system, so the rename is atomic); the old file is replaced only once the new
    // one is complete on disk.
    std::string tmpl = FileName + ".tmp-XXXXXX";
    std::vector<char> path(tmpl.begin(), tmpl.end());
    path.push_back('\0');
    const int fd = mkstemp(path.data());
    if (fd < 0)
        throw std::runtime_error("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
    const auto fail = [&](const char *what) {
        // Saved first, since close and unlink may overwrite errno before the message is built.
        const int e = errno;
        ::close(fd);
        ::unlink(path.data());
        throw std::runtime_error(std::string(what) + " \"" + FileName + "\". " + std::strerror(e));
    };
    std::size_t done = 0;
    while (done < Data.size()) {
        const ssize_t w = ::write(fd, Data.data() + done, Data.size() - done);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot write file");
        }
        // write may take fewer bytes than asked; the next turn goes on from there.
        done += std::size_t(w);
    }
    // Keep the permissions of a file being replaced; new files get the usual 0644
    // less the umask.
    struct stat st {};
    mode_t mode;
    if (::stat(FileName.c_str(), &st) == 0)
        mode = st.st_mode & 07777;
    else {
        // umask can only be read by setting it, hence the second call that puts it back. A mask of
        // 022 gives 0666 & ~022 = 0644.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    if (::fsync(fd) != 0)
        fail("Cannot write file");
    // Not through fail, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(path.data());
        throw std::runtime_error("Cannot write file \"" + FileName + "\". " + std::strerror(e));
    }
    if (std::rename(path.data(), FileName.c_str()) != 0) {
        const int e = errno;
        ::unlink(path.data());
        throw std::runtime_error("Cannot create file \"" + FileName + "\". " + std::strerror(e));
    }
}

void ReverseBytes(void *Buffer, int N)
{
    auto *b = static_cast<std::uint8_t *>(Buffer);
    if (N > 1)
        std::reverse(b, b + N);
}

namespace {
// Bytes missing at the end stay zero, and they are filled in before the swap: with only 12 34
// (hex) left, a 32-bit read on a little-endian machine gives 0x3412, or 0x12340000 with BigEndian
// set.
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
    // The cursor is put back by value, because a read near the end advances by fewer than two
    // bytes.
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
    // Clamped because Position may lie beyond the data; the text is then empty and the cursor
    // comes back to the end.
    const std::size_t start = std::min(S.Position, S.Size());
    const auto *b = S.Data.data();
    const void *hit = S.Remaining() ? std::memchr(b + start, C, S.Size() - start) : nullptr;
    const std::size_t end = hit ? std::size_t(static_cast<const std::uint8_t *>(hit) - b) : S.Size();
    std::string s(reinterpret_cast<const char *>(b) + start, end - start);
    // The hit itself is consumed but not returned: on "a,b" with ',' the result is "a" and the
    // cursor stands on 'b'. Without a hit the rest of the data is taken.
    S.Position = hit ? end + 1 : end;
    return s;
}

bool SkipPast(TMemoryStream &S, char C)
{
    ReadUpTo(S, C);
    // True only if something follows the character; false both when C is missing and when it is
    // the last byte.
    return S.Position < S.Size();
}

void SkipSpaces(TMemoryStream &S)
{
    while (!S.AtEnd() && S.Data[S.Position] <= 32)
        ++S.Position;
}

// Stops after the first CR or LF, so a CR LF pair leaves the LF as the next byte. The result tells
// whether any data is left.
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
    // Reversed as one 8-byte value, not as two longs, so B's bytes then come before A's.
    if (BigEndian)
        ReverseBytes(b, 8);
    S.Write(b, 8);
}

void WriteChars(TMemoryStream &S, const std::string &Text)
{
    S.Write(Text.data(), Text.size());
}
