#pragma once
// The byte-oriented run-length code that TIFF calls PackBits and IFF calls ByteRun1:
// a control byte n, then n + 1 literal bytes (n = 0..127) or one byte repeated
// 1 - n times (n = -127..-1 as a signed byte); -128 is a no-op.
#include <cstddef>
#include <cstdint>
#include <vector>

class TMemoryStream;

// Appends the code of one row of N bytes to Out. Literal runs hold at most 127 bytes
// and repeat runs 2 to 128; a row whose code has odd length gets the no-op byte 128
// so that every coded row ends on an even count.
void PackBitsEncode(const std::uint8_t *Row, std::size_t N, std::vector<std::uint8_t> &Out);

// Decodes exactly N bytes from the stream into Out. Returns false when a run passes
// the end of the row or the data end first (the bytes produced so far stay in Out).
bool PackBitsDecode(TMemoryStream &S, std::uint8_t *Out, std::size_t N);

// Decodes N bytes from the stream into Out; a run that would pass N is cut at N
// (its remaining source bytes are still consumed). Bytes past the data end stay as
// they were. Returns the count produced.
std::size_t ByteRun1Decode(TMemoryStream &S, std::uint8_t *Out, std::size_t N);
