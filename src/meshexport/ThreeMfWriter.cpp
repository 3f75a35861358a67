#include "ThreeMfWriter.h"

#include "StreamIO.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <minizip/zip.h>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {
// The zip's file calls, made on the save: minizip writes its entries one after the
// other and goes back to fill in each entry's sizes, so writes go to the position it
// keeps (WriteAt). A failed write is kept here (minizip only sees zero bytes written)
// and thrown once minizip has returned.
struct TZipTarget {
    TAtomicSave *Save = nullptr;
    std::uint64_t Position = 0, End = 0;
    std::optional<ESaveError> Error;
};

voidpf ZCALLBACK ZipOpen(voidpf Opaque, const void *, int)
{
    return Opaque;
}

uLong ZCALLBACK ZipRead(voidpf, voidpf, void *, uLong)
{
    return 0; // the package is only written
}

uLong ZCALLBACK ZipWrite(voidpf, voidpf Stream, const void *Data, uLong Size)
{
    auto &t = *static_cast<TZipTarget *>(Stream);
    if (t.Error)
        return 0;
    try {
        t.Save->WriteAt(t.Position, Data, Size);
    } catch (const ESaveError &e) {
        t.Error = e;
        return 0;
    }
    t.Position += Size;
    t.End = std::max(t.End, t.Position);
    return Size;
}

ZPOS64_T ZCALLBACK ZipTell(voidpf, voidpf Stream)
{
    return static_cast<TZipTarget *>(Stream)->Position;
}

long ZCALLBACK ZipSeek(voidpf, voidpf Stream, ZPOS64_T Offset, int Origin)
{
    auto &t = *static_cast<TZipTarget *>(Stream);
    const std::uint64_t base = Origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                               : Origin == ZLIB_FILEFUNC_SEEK_CUR ? t.Position
                                                                  : t.End;
    t.Position = base + Offset;
    return 0;
}

int ZCALLBACK ZipClose(voidpf, voidpf)
{
    return 0;
}

int ZCALLBACK ZipError(voidpf, voidpf Stream)
{
    return static_cast<TZipTarget *>(Stream)->Error ? 1 : 0;
}

// One entry of the package at a time; the XML is put in pieces and handed over in
// blocks of a megabyte.
class TPackage {
  public:
    TPackage(TAtomicSave &Save, const std::string &FileName, bool Large) : FFileName(FileName), FLarge(Large)
    {
        FTarget.Save = &Save;
        zlib_filefunc64_def calls{};
        calls.zopen64_file = ZipOpen;
        calls.zread_file = ZipRead;
        calls.zwrite_file = ZipWrite;
        calls.ztell64_file = ZipTell;
        calls.zseek64_file = ZipSeek;
        calls.zclose_file = ZipClose;
        calls.zerror_file = ZipError;
        calls.opaque = &FTarget;
        FZip = zipOpen2_64(FileName.c_str(), APPEND_STATUS_CREATE, nullptr, &calls);
        if (!FZip)
            Fail("the package cannot be started");
        FText.reserve(Block + 4096);
    }
    ~TPackage()
    {
        if (FZip)
            zipClose(FZip, nullptr); // after a failure: the save is dropped anyway
    }
    TPackage(const TPackage &) = delete;
    TPackage &operator=(const TPackage &) = delete;

    void Begin(const char *Name)
    {
        zip_fileinfo info{};
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        if (localtime_r(&now, &t) && t.tm_year >= 80) {
            info.tmz_date = {uInt(t.tm_sec),  uInt(t.tm_min), uInt(t.tm_hour),
                             uInt(t.tm_mday), uInt(t.tm_mon), uInt(t.tm_year + 1900)};
        } else
            info.tmz_date = {0, 0, 0, 1, 0, 1980};
        // Level 1: for the grid-256 Mandelbox a package a third larger than at the usual
        // level 6, written in 2.5 times less time.
        Check(zipOpenNewFileInZip4_64(FZip, Name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 1, 0,
                                      -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0,
                                      FLarge ? 1 : 0),
              "an entry cannot be started");
    }
    void Put(std::string_view Text)
    {
        FText.append(Text);
        if (FText.size() >= Block)
            Hand();
    }
    std::string &Text() { return FText; }
    bool Full() const { return FText.size() >= Block; }
    void Hand()
    {
        if (!FText.empty())
            Check(zipWriteInFileInZip(FZip, FText.data(), unsigned(FText.size())),
                  "the data cannot be written");
        FText.clear();
    }
    void End()
    {
        Hand();
        Check(zipCloseFileInZip(FZip), "an entry cannot be finished");
    }
    void Close()
    {
        const int r = zipClose(FZip, nullptr);
        FZip = nullptr;
        Check(r, "the package cannot be finished");
    }

  private:
    static constexpr std::size_t Block = std::size_t(1) << 20;
    void Check(int Result, const char *What)
    {
        if (FTarget.Error)
            throw *FTarget.Error;
        if (Result != ZIP_OK)
            Fail(What);
    }
    [[noreturn]] void Fail(const std::string &Why)
    {
        if (FTarget.Error)
            throw *FTarget.Error;
        throw ESaveError("Cannot write file " + Quoted(FFileName) + ". " + Why, Why);
    }
    std::string FFileName;
    bool FLarge;
    TZipTarget FTarget;
    zipFile FZip = nullptr;
    std::string FText;
};

void PutNumber(std::string &Out, float V)
{
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, V == 0 ? 0.0f : V); // -0 as 0
    Out.append(b, r.ptr);
}

void PutIndex(std::string &Out, std::uint32_t V)
{
    char b[16];
    const auto r = std::to_chars(b, b + sizeof b, V);
    Out.append(b, r.ptr);
}

// "#RRGGBB", or "#RRGGBBAA" when Alpha is below opaque; Colour is 0xAABBGGRR.
std::string HexColour(std::uint32_t Colour, bool WithAlpha)
{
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

// For a coloured mesh: its welded vertices repeat a position once per colour, and the
// model gets each position once (so that the triangles share their edges). Returns
// the model's vertex of each welded vertex; Positions the welded vertices that
// become the model's vertices, in order.
std::vector<std::uint32_t> PositionsOnce(const TExportMesh &Mesh, std::vector<std::uint32_t> &Positions)
{
    const std::size_t n = std::size_t(Mesh.VertexCount());
    std::size_t size = 1024;
    while (size < 2 * n)
        size *= 2;
    std::vector<std::uint32_t> slots(size, 0xFFFFFFFFu), model(n);
    const float *p = Mesh.Positions.data();
    const auto bits = [](float F) { return F == 0 ? 0u : std::bit_cast<std::uint32_t>(F); };
    for (std::size_t v = 0; v < n; ++v) {
        std::uint64_t h = 0xCBF29CE484222325ULL;
        for (int a = 0; a < 3; ++a)
            h = (h ^ bits(p[3 * v + std::size_t(a)])) * 0x100000001B3ULL;
        for (std::size_t s = std::size_t(h * 0x9E3779B97F4A7C15ULL >> 20) & (size - 1);;
             s = (s + 1) & (size - 1)) {
            if (slots[s] == 0xFFFFFFFFu) {
                slots[s] = std::uint32_t(Positions.size());
                model[v] = std::uint32_t(Positions.size());
                Positions.push_back(std::uint32_t(v));
                break;
            }
            const float *q = p + 3 * std::size_t(Positions[slots[s]]);
            if (bits(q[0]) == bits(p[3 * v]) && bits(q[1]) == bits(p[3 * v + 1]) &&
                bits(q[2]) == bits(p[3 * v + 2])) {
                model[v] = slots[s];
                break;
            }
        }
    }
    return model;
}

constexpr const char *ContentTypes =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">\n"
    " <Default Extension=\"rels\" "
    "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>\n"
    " <Default Extension=\"model\" ContentType=\"application/vnd.ms-package.3dmanufacturing-3dmodel+xml\"/>\n"
    "</Types>\n";
constexpr const char *Relationships =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
    " <Relationship Target=\"/3D/3dmodel.model\" Id=\"rel0\" "
    "Type=\"http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel\"/>\n"
    "</Relationships>\n";
} // namespace

void Write3mf(TAtomicSave &Save, const std::string &FileName, const TExportMesh &Mesh,
              const std::string &ObjectName, const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
{
    for (const float f : Mesh.Positions)
        if (!std::isfinite(f))
            throw std::runtime_error("Cannot save " + Quoted(FileName) +
                                     ": a coordinate is not a finite number");
    const bool coloured = !Mesh.Colors.empty();
    std::vector<std::uint32_t> vertices, model;
    if (coloured)
        model = PositionsOnce(Mesh, vertices);
    const std::size_t vertexCount = coloured ? vertices.size() : std::size_t(Mesh.VertexCount());
    const std::size_t triangles = std::size_t(Mesh.TriangleCount());
    // The colour group's entries: each distinct colour once, in order of appearance.
    std::vector<std::uint32_t> colourOf, colours;
    if (coloured) {
        std::unordered_map<std::uint32_t, std::uint32_t> index;
        colourOf.resize(Mesh.Colors.size());
        for (std::size_t v = 0; v < Mesh.Colors.size(); ++v) {
            const auto [at, added] = index.emplace(Mesh.Colors[v], std::uint32_t(colours.size()));
            if (added)
                colours.push_back(Mesh.Colors[v]);
            colourOf[v] = at->second;
        }
    }
    // A model above 4 GB needs the zip's 64-bit sizes (a vertex line takes at most
    // about 60 bytes, a triangle line 110).
    const bool large =
        64 * std::uint64_t(vertexCount) + 112 * std::uint64_t(triangles) + 40 * colours.size() >
        0xF0000000ULL;

    TPackage zip(Save, FileName, large);
    zip.Begin("[Content_Types].xml");
    zip.Put(ContentTypes);
    zip.End();
    zip.Begin("_rels/.rels");
    zip.Put(Relationships);
    zip.End();

    zip.Begin("3D/3dmodel.model");
    zip.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<model unit=\"millimeter\" xml:lang=\"en-US\" "
            "xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\"");
    if (coloured)
        zip.Put(" xmlns:m=\"http://schemas.microsoft.com/3dmanufacturing/material/2015/02\"");
    zip.Put(">\n <metadata name=\"Application\">Kestrune</metadata>\n <resources>\n");
    if (coloured) {
        zip.Put("  <m:colorgroup id=\"1\">\n");
        for (const std::uint32_t c : colours)
            zip.Put("   <m:color color=\"" + HexColour(c, !Mesh.Opaque) + "\"/>\n");
        zip.Put("  </m:colorgroup>\n");
    } else {
        const std::uint32_t alpha =
            std::uint32_t(std::lround(std::clamp(Mesh.Material.Alpha, 0.0f, 1.0f) * 255));
        std::uint32_t c = alpha << 24;
        for (int a = 0; a < 3; ++a)
            c |= std::uint32_t(std::lround(std::clamp(Mesh.Material.Color[std::size_t(a)], 0.0f, 1.0f) * 255))
                 << (8 * a);
        zip.Put("  <basematerials id=\"1\">\n   <base name=\"KestruneSurface\" displaycolor=\"" +
                HexColour(c, !Mesh.Opaque) + "\"/>\n  </basematerials>\n");
    }
    zip.Put("  <object id=\"2\" type=\"model\" name=\"" + XmlEscaped(ObjectName) + "\"");
    zip.Put(coloured ? ">\n" : " pid=\"1\" pindex=\"0\">\n");
    zip.Put("   <mesh>\n    <vertices>\n");
    // Progress: the vertices count for a third, the triangles for the rest.
    const std::size_t work = vertexCount + 2 * triangles;
    int reported = -1;
    const auto step = [&](std::size_t Done) {
        if (OnCancel && OnCancel())
            throw EOperationCancelled();
        const int percent = int(std::uint64_t(Done) * 100 / std::max<std::size_t>(work, 1));
        if (OnProgress && percent != reported)
            OnProgress(reported = percent);
    };
    std::string &text = zip.Text();
    for (std::size_t v = 0; v < vertexCount; ++v) {
        const float *p = Mesh.Positions.data() + 3 * std::size_t(coloured ? vertices[v] : v);
        text += "     <vertex x=\"";
        PutNumber(text, p[0]);
        text += "\" y=\"";
        PutNumber(text, p[1]);
        text += "\" z=\"";
        PutNumber(text, p[2]);
        text += "\"/>\n";
        if (zip.Full()) {
            zip.Hand();
            step(v);
        }
    }
    zip.Put("    </vertices>\n    <triangles>\n");
    const std::uint32_t *index = Mesh.Indices.data();
    for (std::size_t t = 0; t < triangles; ++t) {
        const std::uint32_t *c = index + 3 * t;
        static const char *const names[] = {"\" v2=\"", "\" v3=\""};
        text += "     <triangle v1=\"";
        for (int k = 0; k < 3; ++k) {
            PutIndex(text, coloured ? model[c[k]] : c[k]);
            if (k < 2)
                text += names[k];
        }
        if (coloured) {
            text += "\" pid=\"1\" p1=\"";
            PutIndex(text, colourOf[c[0]]);
            text += "\" p2=\"";
            PutIndex(text, colourOf[c[1]]);
            text += "\" p3=\"";
            PutIndex(text, colourOf[c[2]]);
        }
        text += "\"/>\n";
        if (zip.Full()) {
            zip.Hand();
            step(vertexCount + 2 * t);
        }
    }
    zip.Put("    </triangles>\n   </mesh>\n  </object>\n </resources>\n"
            " <build>\n  <item objectid=\"2\"/>\n </build>\n</model>\n");
    zip.End();
    zip.Close();
    step(work);
}
