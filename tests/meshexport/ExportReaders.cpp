/*
 * Turns exported mesh files into plain values that tests can compare, in two ways. One runs a
 * command-line program on the file and picks numbers out of its printed report, where -1 means the
 * number was not found. The other decodes PLY, 3MF and glTF bytes directly and throws
 * std::runtime_error when the layout is not the expected one. The PLY reader checks the header and
 * total size once, and the vertex and face getters then compute offsets into the stored bytes on
 * demand.
 */
#include "ExportReaders.h"

#include "ProcessKit.h"
#include "TestKit.h"

#include <QJsonDocument>
#include <QXmlStreamReader>
#include <charconv>
#include <cstring>
#include <fstream>
#include <minizip/unzip.h>
#include <sstream>
#include <stdexcept>

namespace exporttest {
namespace {
// Reads the first unsigned integer after the first occurrence of Label. Only blanks, tabs and
// colons may stand between them, so a label followed by "=" must include that sign. With label
// "Faces:", the text "Faces:   1,234" gives 1234.
std::int64_t NumberAfter(const std::string &Text, const std::string &Label)
{
    const std::size_t at = Text.find(Label);
    if (at == std::string::npos)
        return -1;
    std::size_t p = at + Label.size();
    while (p < Text.size() && (Text[p] == ' ' || Text[p] == ':' || Text[p] == '\t'))
        ++p;
    std::int64_t v = 0;
    bool any = false;
    for (; p < Text.size() && (std::isdigit((unsigned char)Text[p]) || Text[p] == ','); ++p)
        if (Text[p] != ',') {
            v = v * 10 + (Text[p] - '0');
            any = true;
        }
    // The flag separates a printed 0 from a label with no digits behind it, which gives -1 like a
    // missing label.
    return any ? v : -1;
}
} // namespace

std::string ReadWholeFile(const std::string &File)
{
    return testkit::ReadFile(File);
}

TPeerCounts AssimpCounts(const std::string &File)
{
    const testkit::TRun run = testkit::RunProgram("assimp", {"info", QString::fromStdString(File), "-r"});
    TPeerCounts c;
    c.Output = (run.Out + run.Err).toStdString();
    c.Ran = run.Code == 0;
    // The leading newline ties the label to the start of a line, so the same word further along a
    // line is not taken.
    c.Faces = NumberAfter(c.Output, "\nFaces:");
    c.Vertices = NumberAfter(c.Output, "\nVertices:");
    return c;
}

TAdmeshCounts AdmeshCounts(const std::string &File)
{
    const testkit::TRun run = testkit::RunProgram("admesh", {QString::fromStdString(File)});
    TAdmeshCounts c;
    c.Output = (run.Out + run.Err).toStdString();
    c.Ran = run.Code == 0;
    // Where a report line carries several figures, the first one after the label is the one kept.
    c.Facets = NumberAfter(c.Output, "Number of facets");
    c.Degenerate = NumberAfter(c.Output, "Degenerate facets");
    c.Disconnected = NumberAfter(c.Output, "Total disconnected facets");
    c.Parts = NumberAfter(c.Output, "Number of parts");
    c.Reversed = NumberAfter(c.Output, "Facets reversed");
    c.Backwards = NumberAfter(c.Output, "Backwards edges");
    return c;
}

TPly ReadPly(const std::string &File)
{
    TPly p;
    p.Bytes = ReadWholeFile(File);
    const std::size_t end = p.Bytes.find("end_header\n");
    if (p.Bytes.rfind("ply\n", 0) != 0 || end == std::string::npos)
        throw std::runtime_error("no PLY header");
    // 11 is the length of "end_header" plus its newline, so DataStart is the first byte of vertex
    // data.
    p.DataStart = end + 11;
    std::istringstream lines(p.Bytes.substr(0, end));
    std::string line;
    std::string element;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string word;
        w >> word;
        if (word == "format")
            w >> p.Format;
        else if (word == "element") {
            // The element name outlives this line: it decides which element the property lines
            // that follow belong to. A name other than "vertex" sets the face count.
            std::int64_t n = 0;
            w >> element >> n;
            (element == "vertex" ? p.Vertices : p.Faces) = n;
        } else if (word == "property" && element == "vertex") {
            std::string type, name;
            w >> type >> name;
            if (type != "float" && type != "uchar")
                throw std::runtime_error("unexpected vertex property type " + type);
            // The "uchar " prefix keeps the type with the name. The size sums here and in the
            // getters rely on it to tell one-byte properties from four-byte floats.
            p.VertexProperties.push_back(type == "uchar" ? "uchar " + name : name);
        } else if (word == "property" && line != "property list uchar uint vertex_indices")
            throw std::runtime_error("unexpected face property: " + line);
    }
    std::size_t vertexBytes = 0;
    for (const std::string &n : p.VertexProperties)
        vertexBytes += n.rfind("uchar ", 0) == 0 ? 1 : 4;
    // A face takes 13 bytes: one count byte and three 4-byte indices. With six float properties, 8
    // vertices and 12 faces need 8 * 24 + 12 * 13 = 348 bytes after the header. Missing or surplus
    // bytes both fail.
    if (p.Bytes.size() != p.DataStart + std::size_t(p.Vertices) * vertexBytes + std::size_t(p.Faces) * 13)
        throw std::runtime_error("the PLY's data are not the size its header gives");
    return p;
}

std::vector<float> TPly::Vertex(std::int64_t I) const
{
    std::size_t vertexBytes = 0;
    for (const std::string &n : VertexProperties)
        vertexBytes += n.rfind("uchar ", 0) == 0 ? 1 : 4;
    const char *d = Bytes.data() + DataStart + std::size_t(I) * vertexBytes;
    std::vector<float> v;
    for (const std::string &n : VertexProperties)
        if (n.rfind("uchar ", 0) == 0)
            v.push_back(float(std::uint8_t(*d++)));
        else {
            float f;
            // Copied bytewise because a header of arbitrary length leaves the floats at unaligned
            // addresses.
            std::memcpy(&f, d, 4);
            d += 4;
            v.push_back(f);
        }
    return v;
}

std::vector<std::uint32_t> TPly::Face(std::int64_t I) const
{
    std::size_t vertexBytes = 0;
    for (const std::string &n : VertexProperties)
        vertexBytes += n.rfind("uchar ", 0) == 0 ? 1 : 4;
    // Faces start after the whole vertex block, so the vertex stride is needed here too.
    const char *d = Bytes.data() + DataStart + std::size_t(Vertices) * vertexBytes + std::size_t(I) * 13;
    if (d[0] != 3)
        throw std::runtime_error("a face without three corners");
    std::vector<std::uint32_t> f(3);
    std::memcpy(f.data(), d + 1, 12);
    return f;
}

TSlicerInfo SlicerInfo(const std::string &File)
{
    const testkit::TRun run = testkit::RunProgram("prusa-slicer", {"--info", QString::fromStdString(File)});
    TSlicerInfo c;
    c.Output = (run.Out + run.Err).toStdString();
    c.Facets = NumberAfter(c.Output, "number_of_facets =");
    c.Parts = NumberAfter(c.Output, "number_of_parts =");
    c.Manifold = c.Output.find("manifold = yes") != std::string::npos;
    // An exit code of 0 is not enough: without a facet count in the report, the run counts as
    // failed.
    c.Ran = run.Code == 0 && c.Facets >= 0;
    return c;
}

TThreeMf ReadThreeMf(const std::string &File)
{
    TThreeMf m;
    unzFile zip = unzOpen64(File.c_str());
    if (!zip)
        throw std::runtime_error("no zip: " + File);
    std::string model;
    for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
        char name[256];
        unz_file_info64 info{};
        unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
        m.Entries.push_back(name);
        std::string data(std::size_t(info.uncompressed_size), '\0');
        // Closing the entry is part of the check, since minizip reports a CRC mismatch there once
        // the data are fully read.
        if (unzOpenCurrentFile(zip) != UNZ_OK ||
            unzReadCurrentFile(zip, data.data(), unsigned(data.size())) != int(data.size()) ||
            unzCloseCurrentFile(zip) != UNZ_OK) {
            unzClose(zip);
            throw std::runtime_error("entry not read whole (bad CRC or size): " + std::string(name));
        }
        if (m.Entries.back() == "_rels/.rels")
            m.Rels = data;
        if (m.Entries.back() == "[Content_Types].xml")
            m.ContentTypes = data;
        if (m.Entries.back() == "Metadata/thumbnail.png")
            m.Thumbnail = data;
        if (m.Entries.back() == "3D/3dmodel.model")
            model = std::move(data);
    }
    unzClose(zip);
    // The whole text must be a number of the target's type. Empty text, trailing characters or a
    // negative vertex index throw instead of passing as a plausible value.
    const auto number = [](const QStringView Text, auto &Value) {
        const std::string s = Text.toString().toStdString();
        const auto r = std::from_chars(s.data(), s.data() + s.size(), Value);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size())
            throw std::runtime_error("not a number: " + s);
    };
    QXmlStreamReader xml(QByteArray::fromStdString(model));
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto a = xml.attributes();
        const QStringView tag = xml.name();
        if (tag == u"model")
            m.Unit = a.value("unit").toString().toStdString();
        else if (tag == u"object") {
            // The current totals are the new object's offsets, so it must be added before its
            // vertices and triangles are read. After a first object with 8 vertices and 12
            // triangles, the second starts at 8 and 12.
            m.Objects.push_back(
                {a.value("name").toString().toStdString(), m.Positions.size() / 3, m.Triangles.size() / 3});
            if (m.Objects.size() == 1)
                m.ObjectName = m.Objects[0].Name;
        } else if (tag == u"metadata") {
            const std::string key = a.value("name").toString().toStdString();
            m.Metadata[key] = xml.readElementText().toStdString();
        } else if (tag == u"item")
            ++m.BuildItems;
        else if (tag == u"vertex")
            for (const char *k : {"x", "y", "z"}) {
                float f = 0;
                number(a.value(k), f);
                m.Positions.push_back(f);
            }
        else if (tag == u"triangle") {
            for (const char *k : {"v1", "v2", "v3"}) {
                std::uint32_t v = 0;
                number(a.value(k), v);
                m.Triangles.push_back(v);
            }
            if (a.hasAttribute("p1"))
                for (const char *k : {"p1", "p2", "p3"}) {
                    std::uint32_t v = 0;
                    number(a.value(k), v);
                    m.CornerColours.push_back(v);
                }
        } else if (tag == u"color" &&
                   xml.namespaceUri() == u"http://schemas.microsoft.com/3dmanufacturing/material/2015/02") {
            // Six hex digits after the leading character are read as RRGGBB, then red and blue
            // change places: "#FF8000" becomes 0x0080FF. Further digits are ignored.
            const std::string c = a.value("color").toString().toStdString();
            std::uint32_t rgb = 0;
            std::from_chars(c.data() + 1, c.data() + 7, rgb, 16);
            m.Colours.push_back((rgb >> 16) | (rgb & 0xFF00) | (rgb & 0xFF) << 16);
        }
    }
    // The loop also ends on malformed XML, so without this check a partly read model would be
    // returned as complete.
    if (xml.hasError())
        throw std::runtime_error("model XML: " + xml.errorString().toStdString());
    return m;
}

QJsonObject ReadGltfJson(const std::string &File)
{
    const std::string b = ReadWholeFile(File);
    std::string json = b;
    // A binary file has a 12-byte header, then the first chunk's length at 12, its type at 16 and
    // its data from 20. Text without the "glTF" magic is parsed whole.
    if (b.rfind("glTF", 0) == 0) {
        std::uint32_t length = 0, type = 0;
        if (b.size() < 20)
            throw std::runtime_error("GLB cut short");
        std::memcpy(&length, b.data() + 12, 4);
        std::memcpy(&type, b.data() + 16, 4);
        if (type != 0x4E4F534Au || b.size() < 20 + std::size_t(length))
            throw std::runtime_error("no JSON chunk");
        json = b.substr(20, length);
    }
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &e);
    if (!doc.isObject())
        throw std::runtime_error("JSON does not parse: " + e.errorString().toStdString());
    return doc.object();
}
} // namespace exporttest
