#pragma once
// The LZW code of TIFF strips: codes of 9 to 12 bits, most significant bit first,
// 256 clears the table, 257 ends the strip, and the width grows one code early.
#include <cstddef>
#include <cstdint>

class TMemoryStream;

// Decodes one strip from the stream's position into Out, stopping once N bytes are
// produced, at the end code or at the end of the data (which counts as an end code).
// Returns the count produced. Throws std::runtime_error
// "Invalid LZW Code: <code>><next code> @:<stream position>" for a code the table
// does not hold yet.
std::size_t LZWDecode(TMemoryStream &S, std::uint8_t *Out, std::size_t N);
