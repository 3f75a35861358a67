/*
 * Turns a mesh into the XML of a 3MF model and packs it as a zip. Write3mf checks the positions,
 * numbers the distinct colours, and takes from LayoutOf or OneObject which vertices and triangles
 * belong to each object. It then plans the text as a list of runs without formatting a line, and
 * groups short runs together. The zip asks for each group by number, and only then are its lines
 * made. The plan, the layout and the colour tables must therefore be complete before the model
 * entry is started, and stay unchanged while it is written.
 */
#include "ThreeMfWriter.h"

#include "ExportTopology.h"
#include "StreamIO.h"
#include "ZipPackage.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {
// The shortest text that reads back as V (at most 16 bytes), -0 as 0.
char *PutNumber(char *Out, float V)
{
    // V == 0 also holds for -0, which would otherwise be written as "-0". No terminator is
    // written: the returned pointer is where the next text goes. Infinities and NaN would come out
    // as words, so Write3mf refuses them beforehand.
    return std::to_chars(Out, Out + 16, V == 0 ? 0.0f : V).ptr;
}

char *PutIndex(char *Out, std::uint32_t V)
{
    // Ten digits hold the largest 32-bit value, 4294967295.
    return std::to_chars(Out, Out + 10, V).ptr;
}

// "#RRGGBB", or "#RRGGBBAA" when Alpha is below opaque; Colour is 0xAABBGGRR.
std::string HexColour(std::uint32_t Colour, bool WithAlpha)
{
    // Bytes are taken from the lowest up, which puts red first: 0x80FF4020 gives "#2040FF", or
    // "#2040FF80" with alpha.
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "#";
    for (int byte = 0; byte < (WithAlpha ? 4 : 3); ++byte) {
        const std::uint32_t v = (Colour >> (8 * byte)) & 0xFF;
        s += hex[v >> 4];
        s += hex[v & 15];
    }
    return s;
}

std::string XmlEscaped(const std::string &Text)
{
    // The excerpt is taken before escaping, so it can't cut an entity in half, and since each
    // character is looked at once, the "&" of a replacement isn't escaped again. Apostrophes may
    // stay, as the result is used only in element text and double-quoted attributes.
    std::string s;
    for (const char c : PrintableExcerpt(Text, 200)) {
        switch (c) {
        case '&':
            s += "&amp;";
            break;
        case '<':
            s += "&lt;";
            break;
        case '>':
            s += "&gt;";
            break;
        case '"':
            s += "&quot;";
            break;
        default:
            s += c;
        }
    }
    return s;
}

// The model's text in runs: each a prefix of markup and a run of one part's vertices
// or triangles; pieces of about a megabyte are made of consecutive runs.
struct TPiece {
    // A Markup piece has an empty range: its prefix is its whole text.
    enum TKind { Markup, Vertices, Triangles } Kind = Markup;
    std::string Prefix;
    std::size_t Begin = 0, End = 0; // in the part's order of vertices or triangles
    std::size_t Work = 0;           // the work done once this piece is written
};
// A full run of 8192 lines at MaxLine bytes reserves 8192 * 128 = 1,048,576 bytes, which is where
// the megabyte comes from.
constexpr std::size_t VerticesPerPiece = 8192, TrianglesPerPiece = 8192, LinesPerPiece = 8192;
// format writes without bounds checks in room sized by this, so a longer literal or one more
// attribute must still fit. A vertex line is 25 bytes of markup and three numbers of up to 16,
// hence 73.
constexpr std::size_t MaxLine = 128; // bytes a vertex or triangle line takes at most (73, 117)

// The mesh's parts, each with its vertices and triangles in the mesh's order: a part's
// vertices are numbered from 0 within it.
struct TPartLayout {
    std::uint32_t Count = 1;
    // Part p owns the half-open range from Start[p] to Start[p + 1]. The leading 0 is already
    // there, so a single part only needs its end appended.
    std::vector<std::size_t> VertexStart{0}, TriangleStart{0}; // per part, and the end
    // With one part a position in the order is the mesh's own index, so these must not be indexed
    // unless Count is above 1; the same goes for Local.
    std::vector<std::uint32_t> VertexOrder, TriangleOrder;     // empty for one part
    std::vector<std::uint32_t> Local;                          // vertex to its number in its part
};

// The whole mesh as one object.
TPartLayout OneObject(const TExportMesh &Mesh)
{
    TPartLayout l;
    l.VertexStart.push_back(std::size_t(Mesh.VertexCount()));
    l.TriangleStart.push_back(std::size_t(Mesh.TriangleCount()));
    return l;
}

TPartLayout LayoutOf(const TExportMesh &Mesh)
{
    const TExportParts parts = ExportPartsOf(Mesh);
    TPartLayout l;
    const std::size_t vertices = std::size_t(Mesh.VertexCount());
    // A mesh reported as having no parts is still written as one object.
    l.Count = std::max<std::uint32_t>(parts.Count, 1);
    if (l.Count == 1)
        return OneObject(Mesh);
    // Counting sorts by part, keeping the mesh's order within each.
    const auto sorted = [&](const std::vector<std::uint32_t> &Part, std::vector<std::size_t> &Start,
                            std::vector<std::uint32_t> &Order) {
        // For parts {1, 0, 1} the counts go one slot up, giving {0, 1, 2}, and the running sum
        // turns them into the starts {0, 1, 3}. Every part number must be below Count, or these
        // writes leave the array.
        Start.assign(l.Count + 1, 0);
        for (const std::uint32_t p : Part)
            ++Start[p + 1];
        for (std::uint32_t p = 0; p < l.Count; ++p)
            Start[p + 1] += Start[p];
        // A copy serves as the write cursors, because Start itself must survive as the ranges. In
        // the example above Order becomes {1, 0, 2}: part 0 holds element 1, part 1 holds 0 and 2.
        std::vector<std::size_t> at(Start.begin(), Start.end() - 1);
        Order.resize(Part.size());
        for (std::size_t i = 0; i < Part.size(); ++i)
            Order[at[Part[i]]++] = std::uint32_t(i);
    };
    sorted(parts.VertexPart, l.VertexStart, l.VertexOrder);
    sorted(parts.TrianglePart, l.TriangleStart, l.TriangleOrder);
    // The inverse of VertexOrder, less the part's start. Triangle lines look corners up here,
    // which relies on all three corners lying in the triangle's own part.
    l.Local.resize(vertices);
    for (std::uint32_t p = 0; p < l.Count; ++p)
        for (std::size_t k = l.VertexStart[p]; k < l.VertexStart[p + 1]; ++k)
            l.Local[l.VertexOrder[k]] = std::uint32_t(k - l.VertexStart[p]);
    return l;
}

// "YYYY-MM-DD", today in UTC, as the metadata's CreationDate.
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    // The text that stays if the time can't be converted, so the metadata still holds a
    // well-formed date.
    char b[16] = "1980-01-01";
    if (gmtime_r(&now, &t))
        std::strftime(b, sizeof b, "%Y-%m-%d", &t);
    return b;
}

std::string ContentTypes(bool Thumbnail)
{
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
                    " <Default Extension=\"rels\" "
                    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
                    " <Default Extension=\"model\" "
                    "ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n";
    if (Thumbnail)
        s += " <Default Extension=\"png\" ContentType=\"image/png\"/>\n";
    return s + "</Types>\n";
}

std::string Relationships(bool Thumbnail)
{
    // The targets must match the entry names Write3mf gives the zip, apart from the leading slash.
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
                    " <Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
                    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n";
    if (Thumbnail)
        s += " <Relationship Target=\"/Metadata/thumbnail.png\" Id=\"rel1\" "
             "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail\"/>\n";
    return s + "</Relationships>\n";
}
} // namespace

void Write3mf(TAtomicSave &Save, const std::string &FileName, const TExportMesh &Mesh,
              const std::string &Thumbnail, bool PartsAsObjects, const TProgressProc &OnProgress,
              const TCancelCheck &OnCancel)
{
    // Checked before the zip is begun, so a bad coordinate is refused before any entry is written.
    for (const float f : Mesh.Positions)
        if (!std::isfinite(f))
            throw std::runtime_error("Cannot save " + Quoted(FileName) +
                                     ": a coordinate is not a finite number");
    const bool coloured = !Mesh.Colors.empty();
    const std::size_t vertexCount = std::size_t(Mesh.VertexCount());
    const std::size_t triangles = std::size_t(Mesh.TriangleCount());
    // The colour group's entries: each distinct colour once, in order of appearance.
    std::vector<std::uint32_t> colourOf, colours;
    if (coloured) {
        std::unordered_map<std::uint32_t, std::uint32_t> index;
        // One entry per vertex, since triangle lines index this by corner. Colours A, B, A give
        // the list {A, B} and the numbers {0, 1, 0}; emplace ignores the proposed number when the
        // colour is already known.
        colourOf.resize(Mesh.Colors.size());
        for (std::size_t v = 0; v < Mesh.Colors.size(); ++v) {
            const auto [at, added] = index.emplace(Mesh.Colors[v], std::uint32_t(colours.size()));
            if (added)
                colours.push_back(Mesh.Colors[v]);
            colourOf[v] = at->second;
        }
    }
    const TPartLayout parts = PartsAsObjects ? LayoutOf(Mesh) : OneObject(Mesh);
    const std::string name = XmlEscaped(ExportObjectName(Mesh.Name));

    // The pieces of the model, markup going in front of the next run.
    std::vector<TPiece> pieces;
    // Markup gathers here until the next run takes it as its prefix.
    std::string markup = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<model unit=\"millimeter\" xml:lang=\"en-US\" "
                         "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"";
    if (coloured)
        markup += " xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\"";
    markup += ">\n <metadata name=\"Title\">" + name +
              "</metadata>\n <metadata name=\"Designer\"></metadata>\n <metadata name=\"CreationDate\">" +
              Today() + "</metadata>\n <metadata name=\"Application\">Kestrune</metadata>\n <resources>\n";
    // Either branch defines the resource with id 1, which the objects or triangles refer to as
    // pid; object ids therefore start at 2.
    if (coloured) {
        markup += "  <m:colorgroup id=\"1\">\n";
        for (const std::uint32_t c : colours)
            markup += "   <m:color color=\"" + HexColour(c, !Mesh.Opaque) + "\"/>\n";
        markup += "  </m:colorgroup>\n";
    } else {
        // Channels are clamped, then rounded to the nearest byte: 0.5 * 255 = 127.5 becomes 128.
        // An opaque colour of (1, 0.5, 0) comes out as "#FF8000".
        const std::uint32_t alpha =
            std::uint32_t(std::lround(std::clamp(Mesh.Material.Alpha, 0.0f, 1.0f) * 255));
        std::uint32_t c = alpha << 24;
        for (int a = 0; a < 3; ++a)
            c |= std::uint32_t(std::lround(std::clamp(Mesh.Material.Color[std::size_t(a)], 0.0f, 1.0f) * 255))
                 << (8 * a);
        markup += "  <basematerials id=\"1\">\n   <base name=\"KestruneSurface\" displaycolor=\"" +
                  HexColour(c, !Mesh.Opaque) + "\"/>\n  </basematerials>\n";
    }
    // Progress: a vertex counts for one, a triangle for two.
    std::size_t work = 0;
    const auto run = [&](TPiece::TKind Kind, std::size_t Begin, std::size_t End, std::size_t Step,
                         std::size_t Weight) {
        // Swapping with the new piece's empty prefix leaves markup empty, so only the first piece
        // of a range carries it. 20000 vertices become 0..8192, 8192..16384 and 16384..20000. An
        // empty range adds no piece, and its markup waits for the next run.
        for (std::size_t b = Begin; b < End; b += Step) {
            TPiece p;
            p.Kind = Kind;
            p.Prefix.swap(markup);
            p.Begin = b;
            p.End = std::min(End, b + Step);
            work += (p.End - p.Begin) * Weight;
            p.Work = work;
            pieces.push_back(std::move(p));
        }
    };
    // Build items are collected aside, because the build element comes after all the resources.
    std::string items;
    for (std::uint32_t p = 0; p < parts.Count; ++p) {
        const std::string id = std::to_string(p + 2);
        // An uncoloured object names its material once for all its triangles; in a coloured one
        // every triangle line carries its own pid.
        markup += "  <object id=\"" + id + "\" type=\"model\" name=\"" + name +
                  (parts.Count > 1 ? " " + std::to_string(p + 1) : std::string()) + "\"" +
                  (coloured ? ">\n" : " pid=\"1\" pindex=\"0\">\n") + "   <mesh>\n    <vertices>\n";
        run(TPiece::Vertices, parts.VertexStart[p], parts.VertexStart[p + 1], VerticesPerPiece, 1);
        markup += "    </vertices>\n    <triangles>\n";
        run(TPiece::Triangles, parts.TriangleStart[p], parts.TriangleStart[p + 1], TrianglesPerPiece, 2);
        markup += "    </triangles>\n   </mesh>\n  </object>\n";
        items += "  <item objectid=\"" + id + "\"/>\n";
    }
    markup += " </resources>\n <build>\n" + items + " </build>\n</model>\n";
    pieces.push_back({TPiece::Markup, std::move(markup), 0, 0, work});

    const bool many = parts.Count > 1;
    // Pieces of about LinesPerPiece lines, of as many runs as that takes (the small
    // parts of a surface go together).
    std::vector<std::size_t> firstRun{0};
    // Parts of 4 vertices and 4 triangles take 8 lines each, so 1024 of them fill a group. A group
    // closes after the run that reaches the limit, so it holds at most 8191 + 8192 lines. The test
    // on r + 1 keeps an empty group from being opened after the last run.
    for (std::size_t r = 0, lines = 0; r < pieces.size(); ++r) {
        lines += pieces[r].End - pieces[r].Begin;
        if (lines >= LinesPerPiece && r + 1 < pieces.size()) {
            firstRun.push_back(r + 1);
            lines = 0;
        }
    }
    firstRun.push_back(pieces.size());
    // Appends to Text, so several runs can share one buffer. It only reads the captured tables,
    // which lets groups be made on several threads at once.
    const auto format = [&](const TPiece &piece, std::string &Text) {
        // Formatted in place, in room for the longest lines.
        const std::size_t start = Text.size() + piece.Prefix.size();
        Text += piece.Prefix;
        Text.resize(start + (piece.End - piece.Begin) * MaxLine);
        // Valid only while Text isn't resized, so nothing may be appended to it until the lines
        // are done.
        char *p = Text.data() + start;
        const auto put = [&p]<std::size_t N>(const char(&Literal)[N]) {
            // N counts the literal's terminating zero, which must not reach the XML.
            std::memcpy(p, Literal, N - 1);
            p += N - 1;
        };
        if (piece.Kind == TPiece::Vertices)
            for (std::size_t k = piece.Begin; k < piece.End; ++k) {
                const float *v = Mesh.Positions.data() + 3 * std::size_t(many ? parts.VertexOrder[k] : k);
                put("<vertex x=\"");
                p = PutNumber(p, v[0]);
                put("\" y=\"");
                p = PutNumber(p, v[1]);
                put("\" z=\"");
                p = PutNumber(p, v[2]);
                put("\"/>\n");
            }
        else if (piece.Kind == TPiece::Triangles)
            for (std::size_t k = piece.Begin; k < piece.End; ++k) {
                const std::uint32_t *c =
                    Mesh.Indices.data() + 3 * std::size_t(many ? parts.TriangleOrder[k] : k);
                put("<triangle v1=\"");
                // Vertex numbers restart at 0 in each object, while colour numbers below are
                // looked up by the mesh-wide index. The corners keep their order, and with it the
                // way the triangle faces.
                p = PutIndex(p, many ? parts.Local[c[0]] : c[0]);
                put("\" v2=\"");
                p = PutIndex(p, many ? parts.Local[c[1]] : c[1]);
                put("\" v3=\"");
                p = PutIndex(p, many ? parts.Local[c[2]] : c[2]);
                if (coloured) {
                    put("\" pid=\"1\" p1=\"");
                    p = PutIndex(p, colourOf[c[0]]);
                    put("\" p2=\"");
                    p = PutIndex(p, colourOf[c[1]]);
                    put("\" p3=\"");
                    p = PutIndex(p, colourOf[c[2]]);
                }
                put("\"/>\n");
            }
        // Cuts off the unused room, so the next run of the group starts right after the last line.
        Text.resize(std::size_t(p - Text.data()));
    };
    const auto make = [&](std::size_t I, std::string &Text) {
        for (std::size_t r = firstRun[I]; r < firstRun[I + 1]; ++r)
            format(pieces[r], Text);
    };
    // Below any percentage, so that 0 is reported too; repeated values are dropped.
    int reported = -1;
    const auto done = [&](std::size_t Pieces) {
        if (OnCancel && OnCancel())
            throw EOperationCancelled();
        const int percent =
            int(std::uint64_t(pieces[Pieces - 1].Work) * 100 / std::max<std::size_t>(work, 1));
        if (OnProgress && percent != reported)
            OnProgress(reported = percent);
    };

    // A model above 4 GB needs the zip's 64-bit sizes (a vertex line takes at most
    // about 60 bytes, a triangle line 110).
    const bool large =
        64 * std::uint64_t(vertexCount) + 112 * std::uint64_t(triangles) + 40 * colours.size() >
        0xF0000000ULL;
    TZipPackage zip(Save, FileName, large);
    zip.Entry("[Content_Types].xml", ContentTypes(!Thumbnail.empty()));
    zip.Entry("_rels/.rels", Relationships(!Thumbnail.empty()));
    zip.PiecesEntry("3D/3dmodel.model", firstRun.size() - 1, make, done);
    // The same test decides the content type and the relationship above; all three must agree, or
    // the package would name a picture it doesn't hold.
    if (!Thumbnail.empty())
        zip.Entry("Metadata/thumbnail.png", Thumbnail, true);
    zip.Close();
}
