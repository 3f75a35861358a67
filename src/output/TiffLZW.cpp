#include "TiffLZW.h"

#include "StreamIO.h"

#include <stdexcept>
#include <string>

namespace {
constexpr int ClearCode = 256, EndCode = 257, FirstFree = 258, TableSize = 4096, MaxWidth = 12;

class TBitReader {
  public:
    explicit TBitReader(TMemoryStream &S) : FS(S) {}
    // The next code of Width bits; the data end gives the end code.
    int Next(int Width)
    {
        while (FHeld < Width) {
            if (FS.AtEnd())
                return EndCode;
            FBits = (FBits << 8) | ReadByte(FS);
            FHeld += 8;
        }
        FHeld -= Width;
        return int((FBits >> FHeld) & ((1u << Width) - 1));
    }

  private:
    TMemoryStream &FS;
    std::uint32_t FBits = 0;
    int FHeld = 0;
};
} // namespace

std::size_t LZWDecode(TMemoryStream &S, std::uint8_t *Out, std::size_t N)
{
    // Each entry is a prefix code and a last byte; a string is spelt by walking the
    // prefixes back to a single byte. Length and first byte are kept per entry so a
    // string is written straight into place, back to front.
    static thread_local std::uint16_t prefix[TableSize];
    static thread_local std::uint8_t last[TableSize], first[TableSize];
    static thread_local std::uint16_t length[TableSize];
    for (int i = 0; i < 256; ++i) {
        last[i] = first[i] = std::uint8_t(i);
        length[i] = 1;
    }

    TBitReader bits(S);
    std::size_t done = 0;
    int width = 9, next = FirstFree, previous = -1;
    const auto invalid = [&](int Code) {
        throw std::runtime_error("Invalid LZW Code: " + std::to_string(Code) + ">" + std::to_string(next) +
                                 " @:" + std::to_string(S.Position));
    };
    // Writes the string of Code at Out + done, clipped at N; returns its first byte.
    const auto emit = [&](int Code) {
        const std::size_t len = length[Code];
        for (std::size_t k = len; k-- > 0;) {
            if (done + k < N)
                Out[done + k] = last[Code];
            Code = prefix[Code];
        }
        done += len;
    };

    while (done < N) {
        const int code = bits.Next(width);
        if (code == EndCode)
            break;
        if (code == ClearCode) {
            width = 9;
            next = FirstFree;
            previous = -1;
            continue;
        }
        if (code > next || (previous < 0 && code >= 256))
            invalid(code);
        if (previous < 0) {
            Out[done++] = std::uint8_t(code);
            previous = code;
        } else {
            std::uint8_t head;
            if (code == next) {
                // The string not yet in the table: previous string + its first byte.
                head = first[previous];
                emit(previous);
                if (done < N)
                    Out[done] = head;
                ++done;
            } else {
                head = first[code];
                emit(code);
            }
            if (next < TableSize) {
                prefix[next] = std::uint16_t(previous);
                last[next] = head;
                first[next] = first[previous];
                length[next] = std::uint16_t(length[previous] + 1);
                ++next;
            }
            previous = code;
        }
        if (next >= (1 << width) - 1 && width < MaxWidth)
            ++width;
    }
    return done < N ? done : N;
}
