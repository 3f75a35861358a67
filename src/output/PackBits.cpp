/*
 * Codes rows with a byte-oriented run-length scheme and decodes them in a strict and a lenient
 * way. The encoder gathers single bytes in a small buffer and empties it before each repeat run
 * and at the row's end. PackBitsDecode fails on a run that does not fit, while ByteRun1Decode cuts
 * it and reports how much it filled.
 */
#include "PackBits.h"

#include "StreamIO.h"

#include <algorithm>
#include <cstring>

void PackBitsEncode(const std::uint8_t *Row, std::size_t N, std::vector<std::uint8_t> &Out)
{
    // Out may already hold other rows, so the padding at the end goes by this row's own length.
    const std::size_t start = Out.size();
    std::uint8_t literal[128];
    std::size_t held = 0;
    const auto flush = [&] {
        if (held) {
            Out.push_back(std::uint8_t(held - 1));
            Out.insert(Out.end(), literal, literal + held);
            held = 0;
        }
    };
    std::size_t pos = 0;
    while (pos < N) {
        // j: how many of the following bytes repeat this one (at most 127).
        std::size_t j = 0;
        while (j < 127 && pos + j + 1 < N && Row[pos + j + 1] == Row[pos])
            ++j;
        // A pair joins the literals unless 127 are held. With 127 held and no repeat, only the
        // buffer is emptied and the same byte comes round again.
        if (j > 1 || held == 127) {
            flush();
            if (j > 0) {
                // Three equal bytes give j = 2 and the control byte 254, which is -2 signed and
                // decodes to 1 + 2 = 3 copies.
                Out.push_back(std::uint8_t(256 - j));
                Out.push_back(Row[pos]);
                pos += j + 1;
            }
        } else
            literal[held++] = Row[pos++];
    }
    flush();
    if ((Out.size() - start) % 2)
        Out.push_back(128);
}

bool PackBitsDecode(TMemoryStream &S, std::uint8_t *Out, std::size_t N)
{
    std::size_t done = 0;
    while (done < N) {
        if (S.AtEnd())
            return false;
        const int n = std::int8_t(ReadByte(S));
        if (n >= 0) {
            const std::size_t count = std::size_t(n) + 1;
            if (count > N - done)
                return false;
            if (S.Read(Out + done, count) != count)
                return false;
            done += count;
        } else if (n != -128) {
            const std::size_t count = std::size_t(1 - n);
            if (count > N - done || S.AtEnd())
                return false;
            std::memset(Out + done, ReadByte(S), count);
            done += count;
        }
    }
    return true;
}

std::size_t ByteRun1Decode(TMemoryStream &S, std::uint8_t *Out, std::size_t N)
{
    std::size_t done = 0;
    while (done < N && !S.AtEnd()) {
        const std::uint8_t c = ReadByte(S);
        if (c < 128) {
            const std::size_t count = std::size_t(c) + 1;
            const std::size_t take = std::min(count, N - done);
            const std::size_t got = S.Read(Out + done, take);
            done += got;
            if (got < take)
                break;
            // Steps over the literals that were cut off, so that the stream stands behind the
            // whole packet.
            S.Seek(S.Position + (count - take));
        } else if (c > 128) {
            if (S.AtEnd())
                break;
            const std::size_t count = std::min<std::size_t>(257 - c, N - done);
            std::memset(Out + done, ReadByte(S), count);
            done += count;
        }
    }
    return done;
}
