#pragma once
// The triangles the import helper sends back to the program through a pipe, in the
// machine's own byte order: the 8 bytes "KTRIS01\n", then records of one tag byte
//   'P' percent (1 byte, 0..100)          how far the reading has got
//   'E' length (2 bytes, <= 1000), text   why the file is refused (and nothing after)
//   'M' triangles (8 bytes), colours (1)  the mesh's size, once, before its batches
//   'T' n (4 bytes, 1..4096), n triangles: 9 floats (three corners), with colours
//       three 32-bit colours as well
//   'Z' triangles (8 bytes)               the end: as many as 'M' said
// The reader checks every count against what was said and allowed before it makes
// room, so any bytes end in triangles or in a fault.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace trianglestream {
constexpr char Magic[8] = {'K', 'T', 'R', 'I', 'S', '0', '1', '\n'};
constexpr std::uint32_t MaxBatch = 4096;
constexpr std::size_t MaxReason = 1000;
} // namespace trianglestream

// Writes the stream to a file descriptor (the helper's standard output). A write that
// fails (the program has gone) ends the helper at once.
class TTriangleStreamWriter {
  public:
    explicit TTriangleStreamWriter(int Fd);
    ~TTriangleStreamWriter();
    void Progress(int Percent);
    void Refuse(const std::string &Why);
    void Begin(std::uint64_t Triangles, bool Coloured);
    // Corners: x y z of three corners; Colours: three colours (ignored without them).
    void Add(const float (&Corners)[9], const std::uint32_t (&Colours)[3]);
    void End();

  private:
    void Put(const void *Data, std::size_t N);
    void FlushBatch();
    void Flush();
    int FFd;
    bool FColoured = false;
    std::uint64_t FSent = 0;
    std::uint32_t FInBatch = 0;
    std::string FBatch, FOut;
};

// A stream that breaks its form: what() says how.
class ETriangleStreamFault : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Reads the stream as it comes, in pieces of any size. Throws ETriangleStreamFault
// for bytes that are not the stream, a mesh larger than MaxTriangles, or anything
// after the end or a refusal.
class TTriangleStreamReader {
  public:
    struct TSink {
        std::function<void(int Percent)> Progress;
        std::function<void(std::uint64_t Triangles, bool Coloured)> Begin;
        std::function<void(const float (&Corners)[9], const std::uint32_t (&Colours)[3])> Triangle;
    };
    TTriangleStreamReader(std::int64_t MaxTriangles, TSink Sink);
    void Feed(const char *Data, std::size_t N);
    // The stream ended whole: every triangle 'M' said came, then 'Z'.
    bool Done() const { return FState == TState::Done; }
    // The stream ended with a refusal: Reason() says why.
    bool Refused() const { return FState == TState::Refused; }
    const std::string &Reason() const { return FReason; }

  private:
    enum class TState { Magic, Records, Done, Refused };
    // One record from the front of the pending bytes; false when it is not all there.
    bool TakeRecord();
    std::int64_t FMax;
    TSink FSink;
    TState FState = TState::Magic;
    std::string FPending;
    std::size_t FAt = 0; // of FPending, the bytes taken
    bool FBegun = false, FColoured = false;
    std::uint64_t FTriangles = 0, FGot = 0;
    std::string FReason;
};
