/*
 * Holds a whole file's bytes in memory and reads or writes them through one shared cursor,
 * Position, which nearly every helper here moves. Multi-byte values go through ReadValue and
 * WriteValue, which reverse the bytes when the stream's BigEndian is set. Running out of data is
 * no error: numbers come back with zeros for the missing bytes and strings come back short, so a
 * caller that must tell a cut file from real zeros has to look at Remaining first. File errors, in
 * contrast, are thrown with the name made printable by Quoted.
 */
#include "StreamIO.h"

#include "AtomicSave.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

TMemoryStream::TMemoryStream(const void *Bytes, std::size_t N)
    : Data(static_cast<const std::uint8_t *>(Bytes), static_cast<const std::uint8_t *>(Bytes) + N)
{
}

std::size_t TMemoryStream::Read(void *Buffer, std::size_t N)
{
    const std::size_t n = std::min(N, Remaining());
    // An empty vector may give a null data pointer and Position may lie past the end, so nothing
    // is copied when n is 0.
    if (n)
        std::memcpy(Buffer, Data.data() + Position, n);
    Position += n;
    return n;
}

void TMemoryStream::Write(const void *Buffer, std::size_t N)
{
    // Writing inside the data overwrites and never shortens it. A Position beyond the end leaves a
    // gap that resize fills with zeros: with 4 bytes, Position 6 and N 2, the data grow to 8 and
    // bytes 4 and 5 are 0.
    if (Position + N > Data.size())
        Data.resize(Position + N);
    if (N)
        std::memcpy(Data.data() + Position, Buffer, N);
    Position += N;
}

namespace {
// The error number is a parameter so that errno is taken at the call, before building the message
// can change it.
[[noreturn]] void Fail(const char *What, const std::string &FileName, int Error)
{
    throw std::runtime_error(std::string(What) + " " + Quoted(FileName) + ". " + std::strerror(Error));
}

} // namespace

void TMemoryStream::LoadFromFile(const std::string &FileName)
{
    LoadFromFile(FileName, 0, {});
}

void TMemoryStream::LoadFromFile(const std::string &FileName, std::size_t HeadSize,
                                 const std::function<void(TMemoryStream &Head)> &CheckHead)
{
    // Not blocking: opening a pipe with no writer would wait for one.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        Fail("Cannot open file", FileName, errno);
    // Closes the descriptor on every way out, including exceptions from Fail and from CheckHead.
    struct TCloser {
        int Fd;
        ~TCloser() { ::close(Fd); }
    } closer{fd};
    struct stat st {};
    // Asks about the open descriptor and not the name, so the answer is about the very file that
    // is read below.
    if (::fstat(fd, &st) != 0)
        Fail("Cannot open file", FileName, errno);
    if (S_ISDIR(st.st_mode))
        Fail("Cannot open file", FileName, EISDIR);
    // A device or pipe may never end (/dev/zero): only files are read, and no more
    // than they held when opened.
    if (!S_ISREG(st.st_mode))
        throw std::runtime_error("Cannot open file " + Quoted(FileName) + ". Not a regular file");
    const std::size_t size = std::size_t(st.st_size);
    std::vector<std::uint8_t> bytes;
    std::size_t done = 0;
    // Continues from done, so the second call below adds the rest after the head without reading
    // the head again. A read may return less than asked, hence the loop; one interrupted by a
    // signal is repeated.
    const auto readUpTo = [&](std::size_t End) {
        while (done < End) {
            const ssize_t n = ::read(fd, bytes.data() + done, End - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                Fail("Cannot read file", FileName, errno);
            if (n == 0)
                break; // the file shrank while read
            done += std::size_t(n);
        }
    };
    // The head first, so that a file of the wrong kind is refused before the rest
    // of it is read (or memory is taken for it).
    if (CheckHead) {
        bytes.resize(std::min(HeadSize, size));
        readUpTo(bytes.size());
        bytes.resize(done);
        // The head is a copy: CheckHead may move its position or change it without touching the
        // bytes loaded. For a 10-byte file and a HeadSize of 16 it holds 10 bytes.
        TMemoryStream head(bytes);
        CheckHead(head);
    }
    bytes.resize(size);
    readUpTo(size);
    // Cuts off the zeros that resize put in for bytes that a shrinking file did not deliver.
    bytes.resize(done);
    // The stream changes only here, after the last step that reads or checks, so a refused or
    // unreadable file leaves the old data and position in place. BigEndian is kept as it was.
    Data = std::move(bytes);
    Position = 0;
}

void TMemoryStream::SaveToFile(const std::string &FileName) const
{
    SaveFileAtomically(FileName, Data.data(), Data.size());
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
            // Setting len to 0 marks the sequence as broken and also ends the loop.
            for (std::size_t k = 1; k < len && len; ++k)
                if (i + k >= n || (byte(i + k) & 0xC0) != 0x80)
                    len = 0;
                else
                    cp = cp << 6 | (byte(i + k) & 0x3F);
            // The lower limits refuse characters coded longer than needed, and for two bytes also
            // the control codes U+0080 to U+009F. C3 A9 gives 0xE9 and is kept; C2 85 gives 0x85,
            // below 0xA0, so each of its bytes is written as \xHH.
            const std::uint32_t least = len == 2 ? 0xA0 : len == 3 ? 0x800 : 0x10000;
            if (len && (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
                len = 0;
        }
        const std::size_t take = len ? len : 1;
        // Max counts bytes of Text, not of the result, which escapes and the dots can make longer.
        // With Max 5, a two-byte character starting at byte 4 would end at 6, so the cut comes
        // before it.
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

std::string Quoted(const std::string &Name, std::size_t Max)
{
    return "\"" + PrintableExcerpt(Name, Max) + "\"";
}

void ReverseBytes(void *Buffer, int N)
{
    auto *b = static_cast<std::uint8_t *>(Buffer);
    if (N > 1)
        std::reverse(b, b + N);
}

namespace {
// Bytes missing at the end stay 0 before any swap. With only 12 34 left, a 32-bit read on a
// little-endian machine gives 0x00003412, or 0x12340000 when BigEndian is set.
template <typename T> T ReadValue(TMemoryStream &S)
{
    T v{};
    std::uint8_t b[sizeof(T)] = {};
    S.Read(b, sizeof(T));
    if (S.BigEndian)
        ReverseBytes(b, sizeof(T));
    std::memcpy(&v, b, sizeof(T));
    return v;
}
template <typename T> void WriteValue(TMemoryStream &S, T v)
{
    std::uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    if (S.BigEndian)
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

// A Position exactly at the end is valid here and gives the last byte.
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
    // The position is saved, not stepped back by 2, because near the end ReadWord moves by fewer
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
    // Limiting N first means that a huge count taken from a file cannot ask for more memory than
    // the data left.
    const std::size_t n = std::min(N, S.Remaining());
    std::string s(reinterpret_cast<const char *>(S.Data.data() + S.Position), n);
    S.Position += n;
    return s;
}

std::string ReadToChar(TMemoryStream &S, char C)
{
    return ReadUpTo(S, C);
}

// The result leaves C out, but the position moves past it: "ab,cd" read up to a comma gives "ab"
// and Position 3. Without a C, everything left is returned and the position goes to the end.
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

// False means that nothing is left to read, which is so when C is missing and also when C is the
// last byte.
bool SkipPast(TMemoryStream &S, char C)
{
    ReadUpTo(S, C);
    return S.Position < S.Size();
}

void SkipSpaces(TMemoryStream &S)
{
    // Every byte up to 32 counts as a space, so line ends, tabs and zero bytes are skipped too.
    while (!S.AtEnd() && S.Data[S.Position] <= 32)
        ++S.Position;
}

// Stops after the first CR or LF. For a CR LF pair the position is then on the LF, which a further
// call takes as a line end of its own.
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
    // The eight bytes are reversed as one value, so the pair changes places as well: A = 1, B = 2
    // is written as 00 00 00 02 00 00 00 01 on a little-endian machine.
    if (S.BigEndian)
        ReverseBytes(b, 8);
    S.Write(b, 8);
}

void WriteChars(TMemoryStream &S, const std::string &Text)
{
    S.Write(Text.data(), Text.size());
}
