/*
 * Both ends of the triangle stream. The writer gathers small records in one buffer and triangles
 * in another, and sends a batch when it is full or at the end; Begin must come before the first
 * Add, because it decides whether colours are written. The reader appends each piece to its
 * pending bytes and takes whole records from the front, leaving an incomplete one for the next
 * piece. Its state moves from the magic bytes to the records, and then to done or refused, after
 * which further bytes are a fault.
 */
#include "TriangleStream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

using namespace trianglestream;

namespace {
constexpr std::size_t CornerBytes = 9 * sizeof(float), ColourBytes = 3 * sizeof(std::uint32_t);

template <class T> void Append(std::string &Out, const T &V)
{
    Out.append(reinterpret_cast<const char *>(&V), sizeof V);
}

// Fields follow a one-byte tag and may lie at unaligned addresses, so they are copied out and not
// read through a cast pointer.
template <class T> T Load(const char *At)
{
    T v;
    std::memcpy(&v, At, sizeof v);
    return v;
}
} // namespace

// The magic bytes wait in the buffer and leave with the first record, whether that is progress, a
// refusal or the mesh.
TTriangleStreamWriter::TTriangleStreamWriter(int Fd) : FFd(Fd)
{
    FOut.assign(Magic, sizeof Magic);
}

TTriangleStreamWriter::~TTriangleStreamWriter() = default;

// A pipe may accept part of the data, so the loop goes on from where the write stopped.
void TTriangleStreamWriter::Put(const void *Data, std::size_t N)
{
    const char *at = static_cast<const char *>(Data);
    while (N > 0) {
        const ssize_t done = ::write(FFd, at, N);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            _exit(3); // the program has stopped listening
        at += done;
        N -= std::size_t(done);
    }
}

void TTriangleStreamWriter::Flush()
{
    Put(FOut.data(), FOut.size());
    FOut.clear();
}

void TTriangleStreamWriter::Progress(int Percent)
{
    FOut += 'P';
    FOut += char(std::clamp(Percent, 0, 100));
    Flush();
}

void TTriangleStreamWriter::Refuse(const std::string &Why)
{
    // Cut to the length the reader accepts, which also fits the two-byte length field.
    const std::string why = Why.substr(0, MaxReason);
    FOut += 'E';
    Append(FOut, std::uint16_t(why.size()));
    FOut += why;
    Flush();
}

void TTriangleStreamWriter::Begin(std::uint64_t Triangles, bool Coloured)
{
    FColoured = Coloured;
    FOut += 'M';
    Append(FOut, Triangles);
    FOut += char(Coloured ? 1 : 0);
    Flush();
}

// A triangle takes 36 bytes, or 48 with colours. They wait in their own buffer, so a progress
// record sent between two triangles goes out ahead of the batch and not into the middle of it.
void TTriangleStreamWriter::Add(const float (&Corners)[9], const std::uint32_t (&Colours)[3])
{
    FBatch.append(reinterpret_cast<const char *>(Corners), CornerBytes);
    if (FColoured)
        FBatch.append(reinterpret_cast<const char *>(Colours), ColourBytes);
    ++FSent;
    if (++FInBatch == MaxBatch)
        FlushBatch();
}

void TTriangleStreamWriter::FlushBatch()
{
    if (FInBatch == 0)
        return;
    FOut += 'T';
    Append(FOut, FInBatch);
    // The tag and count must leave before the triangles, which are then written straight from
    // their buffer without another copy.
    Flush();
    Put(FBatch.data(), FBatch.size());
    FBatch.clear();
    FInBatch = 0;
}

void TTriangleStreamWriter::End()
{
    // The last batch is usually not full; it has to go out before the end record, whose count
    // includes it.
    FlushBatch();
    FOut += 'Z';
    Append(FOut, FSent);
    Flush();
}

TTriangleStreamReader::TTriangleStreamReader(std::int64_t MaxTriangles, TSink Sink)
    : FMax(MaxTriangles), FSink(std::move(Sink))
{
}

void TTriangleStreamReader::Feed(const char *Data, std::size_t N)
{
    if (N == 0)
        return;
    if (FState == TState::Done || FState == TState::Refused)
        throw ETriangleStreamFault("bytes after the end");
    FPending.append(Data, N);
    // One piece may hold many records, or less than one.
    while (FState != TState::Done && FState != TState::Refused && TakeRecord()) {
    }
    // Taken bytes are erased when nothing is left or more than 1 MiB has been taken, which avoids
    // moving the remainder after every piece.
    if (FAt > 0 && (FAt == FPending.size() || FAt > (1u << 20))) {
        FPending.erase(0, FAt);
        FAt = 0;
    }
    if ((FState == TState::Done || FState == TState::Refused) && FAt < FPending.size())
        throw ETriangleStreamFault("bytes after the end");
}

bool TTriangleStreamReader::TakeRecord()
{
    const char *at = FPending.data() + FAt;
    const std::size_t left = FPending.size() - FAt;
    if (FState == TState::Magic) {
        // A short start is compared as far as it goes: "KTR" waits for more, "KTX" fails at once.
        if (left < sizeof Magic)
            return std::memcmp(at, Magic, left) == 0 ? false
                                                     : throw ETriangleStreamFault("no triangle stream");
        if (std::memcmp(at, Magic, sizeof Magic) != 0)
            throw ETriangleStreamFault("no triangle stream");
        FAt += sizeof Magic;
        FState = TState::Records;
        return true;
    }
    if (left < 1)
        return false;
    const char tag = at[0];
    switch (tag) {
    case 'P': {
        if (left < 2)
            return false;
        const int percent = static_cast<unsigned char>(at[1]);
        if (percent > 100)
            throw ETriangleStreamFault("a percentage past 100");
        FAt += 2;
        if (FSink.Progress)
            FSink.Progress(percent);
        return true;
    }
    case 'E': {
        if (left < 3)
            return false;
        const auto n = Load<std::uint16_t>(at + 1);
        if (n > MaxReason)
            throw ETriangleStreamFault("a reason too long");
        // The length was checked first, so an oversized reason is a fault at once and is not
        // waited for.
        if (left < 3u + n)
            return false;
        FReason.assign(at + 3, n);
        FAt += 3u + n;
        FState = TState::Refused;
        return true;
    }
    case 'M': {
        if (left < 10)
            return false;
        const auto triangles = Load<std::uint64_t>(at + 1);
        const auto colours = static_cast<unsigned char>(at[9]);
        if (FBegun || colours > 1)
            throw ETriangleStreamFault("a second or malformed mesh record");
        if (triangles > std::uint64_t(FMax))
            throw ETriangleStreamFault("more triangles than allowed");
        FAt += 10;
        FBegun = true;
        FTriangles = triangles;
        FColoured = colours == 1;
        if (FSink.Begin)
            FSink.Begin(FTriangles, FColoured);
        return true;
    }
    case 'T': {
        if (left < 5)
            return false;
        const auto n = Load<std::uint32_t>(at + 1);
        // FGot never exceeds FTriangles, so the subtraction cannot wrap. With 5000 announced and
        // 4096 received, a batch of 905 is a fault, since 904 remain.
        if (!FBegun || n == 0 || n > MaxBatch || n > FTriangles - FGot)
            throw ETriangleStreamFault("a batch of triangles the mesh record did not count");
        const std::size_t each = CornerBytes + (FColoured ? ColourBytes : 0);
        // A batch is handed on when all of it is there: 2 triangles with colours need 5 + 2 * 48 =
        // 101 bytes.
        if (left < 5 + n * each)
            return false;
        const char *t = at + 5;
        float corners[9];
        std::uint32_t colours[3] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
        // The sink must not call Feed from here: t points into the pending bytes, which Feed may
        // move.
        for (std::uint32_t i = 0; i < n; ++i, t += each) {
            std::memcpy(corners, t, CornerBytes);
            if (FColoured)
                std::memcpy(colours, t + CornerBytes, ColourBytes);
            if (FSink.Triangle)
                FSink.Triangle(corners, colours);
        }
        FGot += n;
        FAt += 5 + n * each;
        return true;
    }
    case 'Z': {
        if (left < 9)
            return false;
        // Both the count in the record and the triangles received must equal the number announced,
        // so a stream that lost a batch does not count as done.
        if (!FBegun || Load<std::uint64_t>(at + 1) != FTriangles || FGot != FTriangles)
            throw ETriangleStreamFault("an end that does not match the triangles sent");
        FAt += 9;
        FState = TState::Done;
        return true;
    }
    default:
        throw ETriangleStreamFault("an unknown record");
    }
}
