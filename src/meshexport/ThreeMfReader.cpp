/*
 * Reads a 3MF archive and hands its triangles, placed as the build asks, to a sink. Run finds the
 * root model part through the package's relationships, then counts the triangles of the build
 * items, which reads and checks each part they refer to, and only then emits. So damage to the
 * archive or its XML, cycles and excess size come out before the sink hears anything. Parts are
 * parsed once, while being unpacked, and kept in a map whose references stay valid as more parts
 * are added. Failures leave as exceptions.
 */
#include "ThreeMfReader.h"

#include "ImportLimits.h"
#include "InputFile.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <minizip/unzip.h>
#include <stdexcept>
#include <vector>

namespace {
// Elements outside this namespace are kept on the path only as "?" and are otherwise ignored.
const QString CoreNs = QStringLiteral("http://schemas.microsoft.com/3dmanufacturing/core/2015/02");
const QString ProductionNs =
    QStringLiteral("http://schemas.microsoft.com/3dmanufacturing/production/2015/06");
constexpr const char *ModelRelationship = "http://schemas.microsoft.com/3dmanufacturing/2013/01/3dmodel";
// The number of elements that may be open at once in a model part: with 64 open, the next start
// tag is refused.
constexpr int MaxXmlDepth = 64;
constexpr std::size_t MaxParts = 4096;
constexpr std::uint64_t MaxRelsBytes = 1 << 20;

[[noreturn]] void Malformed(const std::string &Why)
{
    throw std::runtime_error("the file is malformed (" + Why + ")");
}

// x' = x m00 + y m10 + z m20 + m30 and so on: 3MF's row-vector transforms.
using TMatrix = std::array<double, 12>;
// Four rows of three: entries 0 to 8 are the linear part, 9 to 11 the shift. A reference without a
// transform keeps this value.
constexpr TMatrix Identity = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};

// A then B.
TMatrix Then(const TMatrix &A, const TMatrix &B)
{
    TMatrix m{};
    // The missing fourth column of A is 0 0 0 1, so only row 3 adds B's shift. With A shifting x
    // by 2 (A[9] = 2) and B scaling by 3, m[9] = 2 * 3 + B[9] = 6: the shift is scaled too, which
    // is why the order of the arguments matters.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 3 + c] =
                A[r * 3] * B[c] + A[r * 3 + 1] * B[3 + c] + A[r * 3 + 2] * B[6 + c] + (r == 3 ? B[9 + c] : 0);
    return m;
}

// Of the linear part only, as the shift cannot mirror anything. Emit needs just its sign.
double Determinant(const TMatrix &M)
{
    return M[0] * (M[4] * M[8] - M[5] * M[7]) - M[1] * (M[3] * M[8] - M[5] * M[6]) +
           M[2] * (M[3] * M[7] - M[4] * M[6]);
}

// An entry's name as the archive holds it: without leading "/" and "./".
std::string EntryName(std::string Name)
{
    // Loops because prefixes can follow one another: "/./3D/a.model" loses "/", then "./", and
    // becomes "3D/a.model".
    for (;;) {
        if (Name.rfind('/', 0) == 0)
            Name.erase(0, 1);
        else if (Name.rfind("./", 0) == 0)
            Name.erase(0, 2);
        else
            return Name;
    }
}

// A build item or a component: an object named by part and id, since ids are unique within one
// part only, with the transform to apply to it.
struct TReference {
    std::string Part; // the model part that holds the object
    std::uint32_t Id = 0;
    TMatrix Place = Identity;
};

// An object as stored, not yet placed. Vertex i starts at Vertices[3 * i]. Once its end tag has
// been read, its triangle indices are known to lie within Vertices, and Emit relies on that.
struct TObject {
    std::vector<float> Vertices;          // x y z
    std::vector<std::uint32_t> Triangles; // v1 v2 v3
    std::vector<TReference> Components;
    // Set by TThreeMf::Count. State 1 marks the objects on the current path of the recursion, and
    // 2 means that Count and Height can be reused.
    int State = 0; // 0: not counted, 1: being counted, 2: counted
    std::int64_t Count = 0;
    // 1 for an object without components, otherwise one more than its highest component.
    int Height = 0; // of its component tree
};

struct TPart {
    std::map<std::uint32_t, TObject> Objects;
    // Filled for the root part only; a build in another part is passed over.
    std::vector<TReference> Build;
};

// The archive through our own checked file: a regular file, never waited on.
struct TZipFile {
    const TInputFile &File;
};

// ReadAt takes an explicit position, so the stream's position is kept here and moved by ZipRead
// and ZipSeek.
struct TZipStream {
    std::uint64_t Pos = 0;
};

// The name and mode are ignored: the file is already open and reaches the callbacks through
// Opaque. ZipClose deletes the stream made here.
voidpf ZipOpen(voidpf, const void *, int)
{
    return new TZipStream;
}
uLong ZipRead(voidpf Opaque, voidpf Stream, void *Buffer, uLong Size)
{
    auto *s = static_cast<TZipStream *>(Stream);
    // minizip is C code and no exception may pass through it, so a failed read is reported as 0
    // bytes, which it sees as a short read.
    try {
        const std::size_t got = static_cast<TZipFile *>(Opaque)->File.ReadAt(s->Pos, Buffer, Size);
        s->Pos += got;
        return uLong(got);
    } catch (const std::runtime_error &) {
        return 0;
    }
}
// The archive is only read; 0 bytes written tells minizip that a write failed.
uLong ZipWrite(voidpf, voidpf, const void *, uLong)
{
    return 0;
}
ZPOS64_T ZipTell(voidpf, voidpf Stream)
{
    return static_cast<TZipStream *>(Stream)->Pos;
}
long ZipSeek(voidpf Opaque, voidpf Stream, ZPOS64_T Offset, int Origin)
{
    auto *s = static_cast<TZipStream *>(Stream);
    const std::uint64_t size = static_cast<TZipFile *>(Opaque)->File.Size();
    std::uint64_t to = 0;
    switch (Origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        to = Offset;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        to = s->Pos + Offset;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        to = size + Offset;
        break;
    default:
        return -1;
    }
    // The end itself is a valid position (to == size), as a seek to the end needs it; beyond it
    // the stream keeps its old position.
    if (to > size)
        return -1;
    s->Pos = to;
    return 0;
}
int ZipClose(voidpf, voidpf Stream)
{
    delete static_cast<TZipStream *>(Stream);
    return 0;
}
// No error state is kept: failures show as short reads or refused seeks.
int ZipError(voidpf, voidpf)
{
    return 0;
}

// The archive's end record is the file's end, its comment whole: the archive's reader
// would take an archive whose last bytes are missing.
bool EndsWhole(const TInputFile &File)
{
    // The end record is 22 bytes plus a comment whose length is a 16-bit number, so it must start
    // within the last 22 + 65535 bytes.
    constexpr std::size_t Record = 22;
    const std::uint64_t size = File.Size();
    const std::size_t tail = std::size_t(std::min<std::uint64_t>(size, Record + 0xFFFF));
    std::string bytes(tail, '\0');
    if (tail < Record || File.ReadAt(size - tail, bytes.data(), tail) != tail)
        return false;
    // Searches backwards from the last place where a record fits; the decrement in the condition
    // lets at reach 0 without wrapping.
    for (std::size_t at = tail - Record + 1; at-- > 0;) {
        const auto byte = [&](std::size_t I) { return std::uint8_t(bytes[at + I]); };
        // The signature alone could also occur inside a comment, so the comment length in bytes 20
        // and 21 (low byte first) must lead exactly to the file's end. With a tail of 100 bytes
        // and a comment of 5, the record is found at 73, as 73 + 22 + 5 = 100.
        if (byte(0) == 0x50 && byte(1) == 0x4B && byte(2) == 0x05 && byte(3) == 0x06 &&
            at + Record + (byte(20) | byte(21) << 8) == tail)
            return true;
    }
    return false;
}

// Made for one Run: the counters, FRoot and FLast are never reset. The file and both callbacks are
// held by reference and must outlive the object.
class TThreeMf {
  public:
    TThreeMf(const TInputFile &File, std::int64_t MaxTriangles, std::int64_t MaxVertices,
             const TProgressProc &Progress, const TCancelCheck &Cancel)
        : FFile{File}, FMaxTriangles(MaxTriangles), FMaxVertices(MaxVertices), FProgress(Progress),
          FCancel(Cancel)
    {
        zlib_filefunc64_def io{};
        io.zopen64_file = ZipOpen;
        io.zread_file = ZipRead;
        io.zwrite_file = ZipWrite;
        io.ztell64_file = ZipTell;
        io.zseek64_file = ZipSeek;
        io.zclose_file = ZipClose;
        io.zerror_file = ZipError;
        // The callbacks get the address of this member, so the object must stay where it is while
        // the archive is open.
        io.opaque = &FFile;
        if (!EndsWhole(FFile.File))
            Malformed("not a ZIP archive, or one cut short");
        // ZipOpen ignores the name; the file comes from io.opaque.
        FZip = unzOpen2_64("", &io);
        if (!FZip)
            Malformed("not a ZIP archive");
        // Every model part's size, for the progress.
        for (int at = unzGoToFirstFile(FZip); at == UNZ_OK; at = unzGoToNextFile(FZip)) {
            unz_file_info64 info;
            char name[1024];
            if (unzGetCurrentFileInfo64(FZip, &info, name, sizeof name, nullptr, 0, nullptr, 0) == UNZ_OK &&
                std::string(name).size() > 6 && std::string(name).ends_with(".model"))
                FModelBytes += info.uncompressed_size;
        }
    }
    ~TThreeMf()
    {
        if (FZip)
            unzClose(FZip);
    }

    void Run(const TThreeMfSink &Sink)
    {
        const std::string root = RootPart();
        TPart &part = Part(root);
        if (part.Build.empty())
            throw std::runtime_error("the file holds no triangles (its build places no object)");
        // Counting comes first because the sink is told the total before its first triangle, and
        // because Emit leaves the checks for cycles and depth to Count.
        std::int64_t total = 0;
        for (const TReference &item : part.Build) {
            total += Count(Resolve(item), 1);
            // Checked after each item, so the sum cannot grow far past the limit. An object placed
            // twice counts twice.
            if (total > FMaxTriangles)
                TooLarge();
        }
        if (total == 0)
            throw std::runtime_error("the file holds no triangles");
        FTotal = total;
        if (Sink.Begin)
            Sink.Begin(total);
        for (const TReference &item : part.Build)
            Emit(Resolve(item), item.Place, Sink);
    }

  private:
    [[noreturn]] void TooLarge() const { throw std::runtime_error(TooManyTriangles(FMaxTriangles)); }
    // An empty callback means that the reading cannot be cancelled.
    void CheckCancel() const
    {
        if (FCancel && FCancel())
            throw EOperationCancelled();
    }

    // Unpacks entry Name piece by piece, giving each piece to Take; false when the
    // archive has no such entry.
    template <class TTake> bool Unpack(const std::string &Name, const TTake &Take)
    {
        // The 0 leaves it to minizip's default for the platform whether upper and lower case
        // differ.
        if (unzLocateFile(FZip, Name.c_str(), 0) != UNZ_OK)
            return false;
        if (unzOpenCurrentFile(FZip) != UNZ_OK)
            Malformed("an entry of the archive is unreadable");
        std::vector<char> buffer(1 << 16);
        int got = 0;
        try {
            while ((got = unzReadCurrentFile(FZip, buffer.data(), unsigned(buffer.size()))) > 0) {
                CheckCancel();
                // Take gets its data before the checksum is known, so what it gathers may be used
                // only after Unpack has returned. The buffer is reused for the next piece, so Take
                // must copy what it keeps.
                Take(buffer.data(), std::size_t(got));
            }
        } catch (...) {
            // Closes the entry when Take or the cancel check throws; the result does not matter
            // then, as the first error is the one to report.
            unzCloseCurrentFile(FZip);
            throw;
        }
        // Closing checks the entry's checksum.
        if (unzCloseCurrentFile(FZip) != UNZ_OK || got < 0)
            Malformed("an entry of the archive is damaged");
        return true;
    }

    // The model part the package's relationships name.
    std::string RootPart()
    {
        std::string rels;
        const bool found = Unpack("_rels/.rels", [&](const char *Data, std::size_t N) {
            // Checked before appending, on the size actually unpacked rather than the one the
            // archive states.
            if (rels.size() + N > MaxRelsBytes)
                Malformed("its relationships are too large");
            rels.append(Data, N);
        });
        if (!found)
            throw std::runtime_error("the file holds no 3D model (it has no relationships)");
        // fromRawData does not copy, so rels must stay alive and unchanged while xml is in use.
        QXmlStreamReader xml(QByteArray::fromRawData(rels.data(), qsizetype(rels.size())));
        std::string target;
        // The first matching relationship wins. The loop still runs to the end so that broken XML
        // further on is noticed.
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Relationship" &&
                xml.attributes().value(QStringLiteral("Type")) == QLatin1String(ModelRelationship) &&
                target.empty())
                target = xml.attributes().value(QStringLiteral("Target")).toString().toStdString();
        if (xml.hasError())
            Malformed("its relationships are no XML");
        if (target.empty())
            throw std::runtime_error("the file holds no 3D model");
        return EntryName(target);
    }

    // Returns the part, reading it on first use. Parsing only records references and does not
    // follow them, so parts that refer to each other cause no recursion here.
    TPart &Part(const std::string &Name)
    {
        if (auto at = FParts.find(Name); at != FParts.end())
            return at->second;
        if (FParts.size() >= MaxParts)
            Malformed("it has more than " + std::to_string(MaxParts) + " model parts");
        TPart &part = FParts[Name];
        ReadPart(Name, part);
        return part;
    }

    // Parses a part as a stream: each unpacked piece goes to the XML reader, and take handles the
    // tokens that are complete so far. The path, the open object and the element count live
    // outside take because an element can span several pieces.
    void ReadPart(const std::string &Name, TPart &Part)
    {
        QXmlStreamReader xml;
        std::vector<QString> path; // the local names of the open elements
        TObject *object = nullptr;
        std::uint32_t objectId = 0;
        const auto attribute = [&](const char *Attribute) {
            return xml.attributes().value(QLatin1String(Attribute));
        };
        const auto number = [&](const char *Attribute) {
            bool ok = false;
            const double v = attribute(Attribute).toDouble(&ok);
            if (!ok || !std::isfinite(v))
                Malformed(std::string("a value of \"") + Attribute + "\" is not a finite number");
            return v;
        };
        // Object ids and vertex numbers must fit 32 bits; whether a vertex exists is checked at
        // the object's end.
        const auto index = [&](const char *Attribute) {
            bool ok = false;
            const qulonglong v = attribute(Attribute).toULongLong(&ok);
            if (!ok || v > UINT32_MAX)
                Malformed(std::string("a value of \"") + Attribute + "\" is not an index");
            return std::uint32_t(v);
        };
        const auto reference = [&]() {
            TReference r;
            r.Id = index("objectid");
            const QStringView other = xml.attributes().value(ProductionNs, QLatin1String("path"));
            // Without a path the object lies in the part being read. A path such as "/3D/a.model"
            // becomes "3D/a.model", so that it matches the archive's entry and the key in FParts.
            r.Part = other.isEmpty() ? Name : EntryName(other.toString().toStdString());
            const QStringView transform = attribute("transform");
            if (!transform.isEmpty()) {
                const auto words = transform.split(u' ', Qt::SkipEmptyParts);
                if (words.size() != 12)
                    Malformed("a transform is not 12 numbers");
                for (int i = 0; i < 12; ++i) {
                    bool ok = false;
                    r.Place[std::size_t(i)] = words[i].toDouble(&ok);
                    if (!ok || !std::isfinite(r.Place[std::size_t(i)]))
                        Malformed("a transform is not 12 numbers");
                }
            }
            return r;
        };
        // Whether the newest element's ancestors are exactly Names. The element itself is already
        // on the path, hence the + 1; the caller tests its name through path.back().
        const auto under = [&](std::initializer_list<const char *> Names) {
            if (path.size() != Names.size() + 1)
                return false;
            std::size_t i = 0;
            for (const char *n : Names)
                if (path[i++] != QLatin1String(n))
                    return false;
            return true;
        };
        std::int64_t elements = 0;
        const auto take = [&]() {
            while (!xml.atEnd()) {
                const auto token = xml.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    if (path.size() >= std::size_t(MaxXmlDepth))
                        Malformed("its elements are nested more than " + std::to_string(MaxXmlDepth) +
                                  " deep");
                    const bool core = xml.namespaceUri() == CoreNs;
                    // Foreign elements must be pushed too, since each end tag pops one entry. As
                    // "?" matches no name, core elements nested in them are not taken for parts of
                    // the model.
                    path.push_back(core ? xml.name().toString() : QStringLiteral("?"));
                    if (++elements % 65536 == 0)
                        CheckCancel();
                    if (!core)
                        continue;
                    if (under({"model", "resources"}) && path.back() == u"object") {
                        objectId = index("id");
                        if (Part.Objects.count(objectId))
                            Malformed("two objects have the id " + std::to_string(objectId));
                        // A pointer into a map, so it stays valid while further objects are added.
                        object = &Part.Objects[objectId];
                    } else if (object && under({"model", "resources", "object", "mesh", "vertices"}) &&
                               path.back() == u"vertex") {
                        // Counts over all parts read, before storing, so memory stays bounded
                        // however the vertices are spread over objects.
                        if (++FVertices > FMaxVertices)
                            throw std::runtime_error("the mesh is too large: more than " +
                                                     std::to_string(FMaxVertices) + " vertices");
                        for (const char *a : {"x", "y", "z"})
                            object->Vertices.push_back(float(number(a)));
                        // number only proves that the double is finite: 1e39 passes there but
                        // becomes infinite as a float.
                        for (std::size_t k = object->Vertices.size() - 3; k < object->Vertices.size(); ++k)
                            if (!std::isfinite(object->Vertices[k]))
                                Malformed("a coordinate is not a finite number");
                    } else if (object && under({"model", "resources", "object", "mesh", "triangles"}) &&
                               path.back() == u"triangle") {
                        // Limits the triangles stored, including those of objects that are never
                        // placed; Count limits the placed ones, which can be more through reuse or
                        // fewer.
                        if (++FStored > FMaxTriangles)
                            TooLarge();
                        for (const char *a : {"v1", "v2", "v3"})
                            object->Triangles.push_back(index(a));
                    } else if (object && under({"model", "resources", "object", "components"}) &&
                               path.back() == u"component") {
                        object->Components.push_back(reference());
                    } else if (Name == FRoot && under({"model", "build"}) && path.back() == u"item") {
                        Part.Build.push_back(reference());
                    }
                } else if (token == QXmlStreamReader::EndElement) {
                    if (path.empty())
                        Malformed("its model is no XML");
                    // Size 3 is model, resources, object: the end of the object itself. Its
                    // vertices are complete by now, so each index can be checked once, here. With
                    // 8 vertices the highest valid index is 7.
                    if (object && path.size() == 3 && path.back() == u"object") {
                        const std::uint64_t vertices = object->Vertices.size() / 3;
                        for (const std::uint32_t v : object->Triangles)
                            if (v >= vertices)
                                Malformed("a triangle refers to a missing vertex");
                        object = nullptr;
                    }
                    path.pop_back();
                }
            }
            // Running out of data in the middle of a document is normal between pieces: the reader
            // goes on after the next addData. Other errors are final.
            if (xml.hasError() && xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                Malformed("its model is no XML: " + xml.errorString().left(80).toStdString());
        };
        if (FRoot.empty())
            FRoot = Name;
        const bool found = Unpack(Name, [&](const char *Data, std::size_t N) {
            // This constructor copies the bytes, which is needed because Unpack overwrites its
            // buffer with the next piece.
            xml.addData(QByteArray(Data, qsizetype(N)));
            take();
            FUnpacked += N;
            if (FProgress && FModelBytes > 0) {
                // Reading takes the first 70 percent. The min is there because a part whose name
                // does not end in ".model" adds to FUnpacked but not to FModelBytes. With 50 of
                // 200 bytes unpacked this gives 50 * 70 / 200 = 17.
                const int percent = int(std::min<std::uint64_t>(FUnpacked, FModelBytes) * 70 / FModelBytes);
                if (percent > FLast)
                    FProgress(FLast = percent);
            }
        });
        if (!found)
            Malformed("the model part \"" + Name.substr(0, 100) + "\" is not in the archive");
        // Now that no more data will come, a premature end is an error as well.
        if (xml.hasError() || !path.empty() || elements == 0)
            Malformed("its model is cut short or no XML");
    }

    // Finds the object a reference names, reading its part if need be. The result points into the
    // maps and stays valid while other parts are read.
    TObject &Resolve(const TReference &R)
    {
        TPart &part = Part(R.Part);
        const auto at = part.Objects.find(R.Id);
        if (at == part.Objects.end())
            Malformed("it refers to a missing object " + std::to_string(R.Id));
        return at->second;
    }

    // The triangles Object makes with its components, at depth Depth of the build.
    std::int64_t Count(TObject &Object, int Depth)
    {
        // Meeting an object that is still being counted means a cycle: if 1 holds 2 and 2 holds 1,
        // Count(1) calls Count(2), which meets 1 in state 1.
        if (Object.State == 1)
            Malformed("an object is made of itself");
        if (Object.State == 0) {
            Object.State = 1;
            std::int64_t n = std::int64_t(Object.Triangles.size() / 3);
            int height = 1;
            for (const TReference &c : Object.Components) {
                // Checked before descending, so the recursion itself stays within the limit.
                if (Depth >= MaxThreeMfDepth)
                    Malformed("its components are nested more than " + std::to_string(MaxThreeMfDepth) +
                              " deep");
                TObject &child = Resolve(c);
                n += Count(child, Depth + 1);
                // Checked after each component, since reuse multiplies: ten levels that each place
                // the next one twice make 1024 copies.
                if (n > FMaxTriangles)
                    TooLarge();
                height = std::max(height, child.Height + 1);
            }
            Object.Count = n;
            Object.Height = height;
            Object.State = 2;
        }
        // An object counted near the top may be reused deeper down, where the loop above no longer
        // runs, so its stored height is used. An object of height 3 met at depth 2 reaches level 2
        // - 1 + 3 = 4.
        if (Depth - 1 + Object.Height > MaxThreeMfDepth)
            Malformed("its components are nested more than " + std::to_string(MaxThreeMfDepth) + " deep");
        return Object.Count;
    }

    // Follows the same references as Count, which must have passed first: there is no check for
    // cycles, depth or vertex indices here.
    void Emit(TObject &Object, const TMatrix &Place, const TThreeMfSink &Sink)
    {
        // A mirroring transform turns the triangles inside out, so their corners are taken in the
        // order 0, 2, 1 to keep the outside facing out.
        const bool mirrored = Determinant(Place) < 0;
        const auto &v = Object.Vertices;
        double corners[9];
        for (std::size_t t = 0; t < Object.Triangles.size(); t += 3) {
            for (int k = 0; k < 3; ++k) {
                const std::size_t at =
                    3 * std::size_t(Object.Triangles[t + std::size_t(mirrored && k ? 3 - k : k)]);
                const double x = v[at], y = v[at + 1], z = v[at + 2];
                for (int c = 0; c < 3; ++c) {
                    const double out = x * Place[std::size_t(c)] + y * Place[std::size_t(3 + c)] +
                                       z * Place[std::size_t(6 + c)] + Place[std::size_t(9 + c)];
                    // Finite inputs can still overflow once multiplied. The bound lies just below
                    // the largest float, so each corner can be stored as one. This can fail after
                    // the sink has already received triangles.
                    if (!std::isfinite(out) || std::abs(out) > 3.4e38)
                        Malformed("a placed coordinate is not a finite number");
                    corners[3 * k + c] = out;
                }
            }
            if (++FEmitted % 65536 == 0) {
                CheckCancel();
                // Emitting takes the remaining 30 percent: 65536 of 131072 triangles gives 70 + 15
                // = 85.
                const int percent = 70 + int(30 * FEmitted / std::max<std::int64_t>(1, FTotal));
                if (FProgress && percent > FLast)
                    FProgress(FLast = percent);
            }
            if (Sink.Triangle)
                Sink.Triangle(corners);
        }
        // The component's own transform comes first, then that of the object holding it, so Place
        // always leads from the object's coordinates to the build's.
        for (const TReference &c : Object.Components)
            Emit(Resolve(c), Then(c.Place, Place), Sink);
    }

    TZipFile FFile;
    unzFile FZip = nullptr;
    std::int64_t FMaxTriangles, FMaxVertices;
    const TProgressProc &FProgress;
    const TCancelCheck &FCancel;
    std::map<std::string, TPart> FParts;
    std::string FRoot;
    // FVertices and FStored count what was read over all parts, FEmitted and FTotal the placed
    // triangles.
    std::int64_t FVertices = 0, FStored = 0, FEmitted = 0, FTotal = 0;
    std::uint64_t FModelBytes = 0, FUnpacked = 0;
    // The last percentage reported. Starting at -1 lets 0 through; after that only higher values
    // are passed on, so progress never goes back.
    int FLast = -1;
};
} // namespace

void ReadThreeMf(const TInputFile &File, std::int64_t MaxTriangles, std::int64_t MaxVertices,
                 const TThreeMfSink &Sink, const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
{
    // The temporary lives until Run returns or throws, and its destructor closes the archive
    // either way.
    TThreeMf(File, MaxTriangles, MaxVertices, OnProgress, OnCancel).Run(Sink);
}
