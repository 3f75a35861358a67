#include "MeshImportChecks.h"

#include "InputFile.h"

#include <optional>
#include <stdexcept>

std::string GlbFault(const TInputFile &File)
{
    const std::uint64_t size = File.Size();
    // The little-endian word at At, or none past the end.
    const auto word = [&File, size](std::uint64_t At) -> std::optional<std::uint64_t> {
        unsigned char b[4];
        try {
            if (At + 4 > size || File.ReadAt(At, b, 4) != 4)
                return std::nullopt;
        } catch (const std::runtime_error &) {
            return std::nullopt;
        }
        return std::uint64_t(b[0]) | std::uint64_t(b[1]) << 8 | std::uint64_t(b[2]) << 16 |
               std::uint64_t(b[3]) << 24;
    };
    const auto magic = word(0), version = word(4), length = word(8), content = word(12);
    if (!magic || *magic != 0x46546C67 || !content || (*version != 1 && *version != 2))
        return {}; // the readers decline it
    const std::string cut = "the file is cut short (its header counts more bytes than it has)";
    if (*length > size || 20 + *content > size)
        return cut;
    // Version 2: the JSON chunk, then a binary chunk where the header's length leaves room.
    const std::uint64_t binary = (20 + *content + 3) & ~std::uint64_t(3);
    if (*version == 2 && *length >= binary + 8) {
        const auto chunk = word(binary);
        if (!chunk || binary + 8 + *chunk > size)
            return cut;
    }
    return {};
}
