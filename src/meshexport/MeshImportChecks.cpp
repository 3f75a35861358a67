#include "MeshImportChecks.h"

#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <fstream>
#include <memory>
#include <minizip/unzip.h>
#include <optional>
#include <set>
#include <vector>

namespace {
const std::string Malformed = "the file is malformed (";
constexpr const char *ModelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";

// An entry's name as the archive's reader looks it up: without leading "/" and "./".
std::string Simplified(std::string Name)
{
    for (;;) {
        if (Name.rfind('/', 0) == 0)
            Name.erase(0, 1);
        else if (Name.rfind("./", 0) == 0)
            Name.erase(0, 2);
        else
            return Name;
    }
}

bool PlainName(const std::string &Name)
{
    return !Name.empty() && Name.find('\\') == std::string::npos && Name.find("..") == std::string::npos &&
           Name.find("//") == std::string::npos && Name.find("/./") == std::string::npos;
}

// The targets of the 3D model relationships in Rels, or why it is no relationship part.
std::string ModelTargets(const std::string &Rels, std::vector<std::string> &Targets)
{
    QXmlStreamReader xml(QByteArray::fromRawData(Rels.data(), qsizetype(Rels.size())));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement &&
            (xml.name() == QStringLiteral("Relationship") ||
             xml.qualifiedName().endsWith(u":Relationship")) &&
            xml.attributes().value(QStringLiteral("Type")) == QLatin1String(ModelRelationship))
            Targets.push_back(xml.attributes().value(QStringLiteral("Target")).toString().toStdString());
    if (xml.hasError())
        return Malformed + "its relationships are no XML)";
    if (Targets.empty())
        return "the file holds no 3D model";
    return {};
}
} // namespace

std::string ThreeMfFault(const std::string &Path, const TCancelCheck &OnCancel)
{
    const std::unique_ptr<void, int (*)(unzFile)> zip(unzOpen64(Path.c_str()), unzClose);
    if (!zip)
        return Malformed + "not a ZIP archive)";
    std::set<std::string> withData;
    std::vector<std::string> rels;
    std::vector<char> buffer(1 << 16);
    int at = unzGoToFirstFile(zip.get());
    for (; at == UNZ_OK; at = unzGoToNextFile(zip.get())) {
        unz_file_info64 info;
        char name[1024];
        if (unzGetCurrentFileInfo64(zip.get(), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            info.size_filename >= sizeof name)
            return Malformed + "an entry of the archive is unreadable)";
        const std::string entry = Simplified(std::string(name, info.size_filename));
        if (!PlainName(entry))
            return Malformed + "an entry's name is no plain path)";
        // Deflate packs at most about 1,032 to 1.
        if (info.uncompressed_size > info.compressed_size * 1100 + 4096)
            return Malformed + "an entry holds less data than it says)";
        const bool isRels = entry == "_rels/.rels";
        if (isRels && info.uncompressed_size > (1 << 20))
            return Malformed + "its relationships are too large)";
        if (unzOpenCurrentFile(zip.get()) != UNZ_OK)
            return Malformed + "an entry of the archive is unreadable)";
        std::string text;
        std::uint64_t total = 0;
        int got = 0;
        while ((got = unzReadCurrentFile(zip.get(), buffer.data(), unsigned(buffer.size()))) > 0) {
            total += std::uint64_t(got);
            if (isRels && text.size() < (1 << 20))
                text.append(buffer.data(), std::size_t(got));
            if (OnCancel && OnCancel()) {
                unzCloseCurrentFile(zip.get());
                throw EOperationCancelled();
            }
        }
        // Closing checks the entry's checksum.
        if (unzCloseCurrentFile(zip.get()) != UNZ_OK || got < 0 || total != info.uncompressed_size)
            return Malformed + "an entry of the archive is damaged)";
        if (total > 0)
            withData.insert(entry);
        if (isRels)
            rels.push_back(std::move(text));
    }
    if (at != UNZ_END_OF_LIST_OF_FILE)
        return Malformed + "the archive's list of entries is damaged)";
    if (rels.empty())
        return "the file holds no 3D model";
    for (const std::string &part : rels) {
        std::vector<std::string> targets;
        if (std::string fault = ModelTargets(part, targets); !fault.empty())
            return fault;
        for (const std::string &t : targets)
            if (!withData.count(Simplified(t)))
                return Malformed + "the 3D model it names is not in the archive)";
    }
    return {};
}

std::string GlbFault(const std::string &Path)
{
    std::ifstream in(Path, std::ios::binary | std::ios::ate);
    const auto size = std::uint64_t(std::max<std::streamoff>(0, in.tellg()));
    // The little-endian word at At, or none past the end.
    const auto word = [&in, size](std::uint64_t At) -> std::optional<std::uint64_t> {
        unsigned char b[4];
        if (At + 4 > size || !in.seekg(std::streamoff(At)) || !in.read(reinterpret_cast<char *>(b), 4))
            return std::nullopt;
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
