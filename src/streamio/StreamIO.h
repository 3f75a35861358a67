#pragma once
// A seekable in-memory byte stream and the byte-level helpers every file reader and
// writer uses. Readers load the whole file first; writers fill a stream and save it
// in one piece. The 16-, 32- and 64-bit helpers read and write in the byte order of
// the stream they are given (its BigEndian; little-endian unless set): the order
// belongs to the stream, so two streams in two orders can be used on two threads at
// once.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

class TMemoryStream {
  public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<std::uint8_t> Bytes) : Data(std::move(Bytes)) {}
    TMemoryStream(const void *Bytes, std::size_t N);

    std::vector<std::uint8_t> Data;
    std::size_t Position = 0;
    // The byte order of the 16-, 32- and 64-bit helpers on this stream.
    bool BigEndian = false;

    std::size_t Size() const { return Data.size(); }
    bool AtEnd() const { return Position >= Data.size(); }
    // Positions past the end are clamped to the end.
    void Seek(std::size_t Pos) { Position = Pos < Data.size() ? Pos : Data.size(); }
    std::size_t Remaining() const { return AtEnd() ? 0 : Data.size() - Position; }
    // Copies up to N bytes from the position; returns how many were there.
    std::size_t Read(void *Buffer, std::size_t N);
    // Writes at the position, growing the data as needed.
    void Write(const void *Buffer, std::size_t N);
    void Clear()
    {
        Data.clear();
        Position = 0;
    }

    // Reads a whole regular file. Throws std::runtime_error naming the file and the
    // reason (a folder gives "Cannot open file "name". Is a directory", a device or
    // pipe "... Not a regular file").
    void LoadFromFile(const std::string &FileName);
    // The same, reading the first HeadSize bytes (fewer when the file is shorter)
    // into a stream of their own for CheckHead before anything else: CheckHead
    // throws to refuse the file, and the rest is read only when it returns.
    void LoadFromFile(const std::string &FileName, std::size_t HeadSize,
                      const std::function<void(TMemoryStream &Head)> &CheckHead);
    // Saves the data through the atomic save (see AtomicSave.h): a failed save
    // leaves any previous file untouched. Throws std::runtime_error naming the file
    // and the reason.
    void SaveToFile(const std::string &FileName) const;
};

// Text read from a file, made safe to quote in a message: at most Max bytes of it
// (cut at a character boundary, then "..."), printable ASCII and whole UTF-8
// characters as they are, every other byte (control codes, escape sequences,
// broken UTF-8) written as \n, \r, \t or \xHH. Max npos keeps the whole text.
std::string PrintableExcerpt(const std::string &Text, std::size_t Max = 40);
// A name (a file's, an option's value) as every message quotes it: in double quotes,
// printable as PrintableExcerpt makes it, at most Max bytes of it (a whole path by
// default; text from inside a file is cut shorter by its caller).
std::string Quoted(const std::string &Name, std::size_t Max = 4096);

// Sets a stream's byte order for the life of the guard and puts the previous one back
// after, also when an exception passes.
class TByteOrderGuard {
  public:
    TByteOrderGuard(TMemoryStream &Stream, bool Big) : FStream(Stream), FSaved(Stream.BigEndian)
    {
        Stream.BigEndian = Big;
    }
    ~TByteOrderGuard() { FStream.BigEndian = FSaved; }
    TByteOrderGuard(const TByteOrderGuard &) = delete;
    TByteOrderGuard &operator=(const TByteOrderGuard &) = delete;

  private:
    TMemoryStream &FStream;
    bool FSaved;
};

void ReverseBytes(void *Buffer, int N);
std::uint8_t ReadByte(TMemoryStream &S);
std::uint8_t PeekByte(TMemoryStream &S);
std::uint8_t PrevByte(TMemoryStream &S);
std::uint16_t ReadWord(TMemoryStream &S);
std::uint16_t PeekWord(TMemoryStream &S);
std::uint32_t ReadLong(TMemoryStream &S);
double ReadDouble(TMemoryStream &S);
float ReadSingle(TMemoryStream &S);
std::string ReadChars(TMemoryStream &S, std::size_t N);
std::string ReadToChar(TMemoryStream &S, char C);
std::string ReadUpTo(TMemoryStream &S, char C);
bool SkipPast(TMemoryStream &S, char C);
void SkipSpaces(TMemoryStream &S);
bool SkipPastLineEnd(TMemoryStream &S);
void WriteByte(TMemoryStream &S, std::uint8_t B);
void WriteWord(TMemoryStream &S, std::uint16_t W);
void WriteLong(TMemoryStream &S, std::uint32_t L);
void WriteLongPair(TMemoryStream &S, std::uint32_t A, std::uint32_t B);
void WriteChars(TMemoryStream &S, const std::string &Text);
