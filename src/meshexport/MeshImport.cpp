/*
 * Turns a mesh file on disk, or the same bytes held in memory, into triangles in a TGLMesh, and
 * answers a file it cannot read with one message naming it. ReadMeshFile clears the mesh, checks
 * the extension, opens the file and picks a route: PLY is read whole, parsed and then copied, 3MF
 * hands its triangles over as they are read, and the remaining formats go through the import
 * helper. The three routes meet in TakeInto, which adds the normals and empties the mesh when
 * something throws. ReadMeshBytes puts its data into a temporary file and takes the same way.
 */
#include "MeshImport.h"

#include "DigitGrouping.h"
#include "ImportChild.h"
#include "ImportLimits.h"
#include "InputFile.h"
#include "MeshFormats.h"
#include "MeshImportChecks.h"
#include "PlyReader.h"
#include "StreamIO.h"
#include "ThreeMfReader.h"

#include <algorithm>
#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The reading's share of the progress (the copying into the mesh has the rest).
constexpr int ReadShare = 70;

[[noreturn]] void Refuse(const std::string &Name, const std::string &Why)
{
    throw std::runtime_error("Cannot open " + Quoted(Name) + ": " + Why);
}

// A corner's colour from fractions 0..1.
TColor ToColor(const float *Rgb)
{
    // Clamped before it is scaled, so a fraction outside 0..1 cannot spill into the neighbouring
    // channel; 0.5 gives 127.5, which rounds to 128.
    const auto byte = [](float V) { return unsigned(std::lround(std::clamp(double(V), 0.0, 1.0) * 255)); };
    // Red takes the lowest byte: {1, 0.5, 0} gives 255 | 128 << 8, which is 0x0080FF. NaN is
    // tested first because it passes through clamp unchanged and has no whole number to round to.
    return TColor((std::isnan(Rgb[0]) ? 0 : byte(Rgb[0])) | (std::isnan(Rgb[1]) ? 0 : byte(Rgb[1])) << 8 |
                  (std::isnan(Rgb[2]) ? 0 : byte(Rgb[2])) << 16);
}

// The faces of a PLY file as fans of triangles, with the progress from ReadShare to 100
// and the cancel check at every hundredth.
void CopyPly(const TPlyMesh &Ply, TGLMesh &Mesh, const std::string &Name, const TProgressProc &Progress,
             const TCancelCheck &Cancel)
{
    const std::int64_t total = Ply.Triangles;
    if (total == 0)
        Refuse(Name, "the file holds no triangles");
    // The cast holds because ReadPly has already refused more triangles than the import limit.
    Mesh.ReserveTriangles(int(total));
    const bool colours = !Ply.Colours.empty();
    // Looks up one corner. ReadPly has checked each index against the vertex count, so V is used
    // without a test here. Only vertices a face uses come this way: a NaN in an unused vertex does
    // not refuse the file.
    const auto corner = [&](std::uint32_t V, T3DVector &P, TColor &C) {
        const float *at = &Ply.Positions[3 * std::size_t(V)];
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]))
            Refuse(Name, "a coordinate is not a finite number (NaN or infinite)");
        P = T3DVector{at[0], at[1], at[2]};
        C = colours ? ToColor(&Ply.Colours[3 * std::size_t(V)]) : clWhite;
    };
    // At least 1, since it is a divisor below: 50 triangles would give 0. With 250 triangles it is
    // 2.
    const std::int64_t every = std::max<std::int64_t>(1, total / 100);
    std::int64_t done = 0;
    std::size_t first = 0;
    // Sizes holds the corner count of each face, and Corners the indices of the faces one after
    // another; first is where the current face begins. ReadPly keeps only faces of three corners
    // or more, so the two reads ahead of the inner loop stay within the face.
    for (const std::uint32_t n : Ply.Sizes) {
        T3DVector p[3];
        TColor c[3];
        corner(Ply.Corners[first], p[0], c[0]);
        // The second corner goes into slot 2 because the loop starts by moving slot 2 to slot 1. A
        // face a b c d thus gives the triangles a b c and a c d, with the winding kept.
        corner(Ply.Corners[first + 1], p[2], c[2]);
        for (std::uint32_t k = 2; k < n; ++k) {
            p[1] = p[2];
            c[1] = c[2];
            corner(Ply.Corners[first + k], p[2], c[2]);
            const int t = Mesh.AddTriangle(p[0], p[1], p[2], c[0]);
            if (colours)
                Mesh.SetTriangleColors(t, c[0], c[1], c[2]);
            if (++done % every == 0) {
                if (Cancel && Cancel())
                    throw EOperationCancelled();
                // Multiplied before it is divided, as these are whole numbers: halfway through, 70
                // + 30 / 2 gives 85.
                if (Progress)
                    Progress(int(ReadShare + (100 - ReadShare) * done / total));
            }
        }
        first += n;
    }
}

// Fill puts the file's triangles into Mesh, then come its normals; Mesh is empty
// after a failure.
template <class TFill>
void TakeInto(TGLMesh &Mesh, const TProgressProc &Progress, const TCancelCheck &Cancel, const TFill &Fill)
{
    // CalcNormals asks the mesh's own cancel check, so the caller's is lent to the mesh for that
    // call and the old one put back on both ways out. Without a check from the caller the mesh's
    // own stays in force.
    const TCancelCheck oldCancel = Mesh.OnCancel;
    try {
        Fill();
        if (Cancel)
            Mesh.OnCancel = Cancel;
        Mesh.CalcNormals();
        Mesh.OnCancel = oldCancel;
    } catch (...) {
        Mesh.OnCancel = oldCancel;
        // Fill may have stopped halfway through the triangles; clearing here keeps the promise of
        // an empty mesh for each kind of exception, and the rethrow keeps its type.
        Mesh.Clear();
        throw;
    }
    if (Progress)
        Progress(100);
}

// The whole file, read in blocks with the cancel check between them; the progress
// runs to Share. Size: what the file held when it was opened.
std::string ReadWhole(const TInputFile &File, const std::string &Name, int Share,
                      const TProgressProc &Progress, const TCancelCheck &Cancel)
{
    std::string data(std::size_t(File.Size()), '\0');
    // The block size sets how long a cancel may wait: a file of 10 MiB is read as 4, 4 and 2 MiB,
    // with the check before each.
    constexpr std::size_t Block = 4 << 20;
    for (std::size_t at = 0; at < data.size(); at += Block) {
        if (Cancel && Cancel())
            throw EOperationCancelled();
        const std::size_t n = std::min(Block, data.size() - at);
        if (File.ReadAt(at, data.data() + at, n) != n)
            Refuse(Name, "the file is cut short (it shrank while it was read)");
        if (Progress)
            Progress(int(Share * (at + n) / data.size()));
    }
    return data;
}

void ReadPlyFile(const TInputFile &File, const std::string &Name, const TImportLimits &Limits, TGLMesh &Mesh,
                 const TProgressProc &Progress, const TCancelCheck &Cancel)
{
    // The progress of a PLY file has three parts: 0..20 for reading the bytes, 20..70 for parsing
    // them and 70..100 for copying the triangles. The parser's 50 shows as 20 + 50 * 50 / 100 =
    // 45.
    constexpr int WholeShare = 20;
    const std::string data = ReadWhole(File, Name, WholeShare, Progress, Cancel);
    TPlyMesh ply;
    try {
        ply = ReadPly(
            data, Limits.Triangles, Limits.Vertices,
            [&Progress](int P) {
                if (Progress)
                    Progress(WholeShare + (ReadShare - WholeShare) * P / 100);
            },
            Cancel);
    } catch (const EOperationCancelled &) {
        throw;
    } catch (const EPlyTooLarge &e) {
        // Caught ahead of the general handler, so that the message can add whose limit was passed.
        Refuse(Name, std::string(e.what()) + " (the most this program holds and draws here)");
    } catch (const std::runtime_error &e) {
        Refuse(Name, e.what());
    }
    // Outside the try above: CopyPly names the file in its own refusals, and the handler would put
    // "Cannot open" before them a second time.
    TakeInto(Mesh, Progress, Cancel, [&] { CopyPly(ply, Mesh, Name, Progress, Cancel); });
}

void ReadThreeMfFile(const TInputFile &File, const std::string &Name, const TImportLimits &Limits,
                     TGLMesh &Mesh, const TProgressProc &Progress, const TCancelCheck &Cancel)
{
    TakeInto(Mesh, Progress, Cancel, [&] {
        try {
            // The first callback makes room once the number of triangles is known, the second adds
            // one triangle from its nine coordinates. They fill Mesh directly, so a failure late
            // in the file leaves triangles behind for TakeInto to clear.
            ReadThreeMf(File, Limits.Triangles, Limits.Vertices,
                        {[&Mesh](std::int64_t Triangles) { Mesh.ReserveTriangles(int(Triangles)); },
                         [&Mesh](const double(&C)[9]) {
                             Mesh.AddTriangle(T3DVector{C[0], C[1], C[2]}, T3DVector{C[3], C[4], C[5]},
                                              T3DVector{C[6], C[7], C[8]}, clWhite);
                         }},
                        Progress, Cancel);
        } catch (const EOperationCancelled &) {
            throw;
        } catch (const std::runtime_error &e) {
            Refuse(Name, e.what());
        }
    });
}
} // namespace

bool ImportsMeshFile(const std::string &FileName)
{
    // An unknown extension gives an empty optional, which the && tests before the value is read. X
    // is a known format too, but not one this reader takes.
    const auto format = MeshFormatOf(FileName);
    return format && *format != TMeshFormat::X;
}

std::string ImportExtensions()
{
    return MeshFormatExtensions(false);
}

void ReadMeshFile(const std::string &FileName, TGLMesh &Mesh, const TProgressProc &OnProgress,
                  const TCancelCheck &OnCancel)
{
    // Done ahead of the checks below, which throw before TakeInto is there to clean up.
    Mesh.Clear();
    const auto format = MeshFormatOf(FileName);
    if (!ImportsMeshFile(FileName))
        Refuse(FileName, "not a mesh format that can be opened; use " + ImportExtensions());
    std::error_code error;
    // This works on the text of the path alone ("a/./b" becomes "a/b") and does not resolve links.
    const fs::path path = fs::absolute(fs::path(FileName), error).lexically_normal();
    if (error)
        Refuse(FileName, "no such file");
    // Opened once, as a regular file and without waiting: a FIFO or a device given as
    // a mesh is refused, never read. Our own readers and checks read this handle; only
    // the import helper, a process of its own, opens the file again.
    std::unique_ptr<TInputFile> file;
    try {
        file = std::make_unique<TInputFile>(path.string());
    } catch (const std::runtime_error &e) {
        Refuse(FileName, e.what());
    }
    if (file->Size() == 0)
        Refuse(FileName, "the file is empty");
    const TImportLimits limits = ImportLimits();
    if (limits.Triangles < 1)
        Refuse(FileName, "there is no memory free to hold a mesh");

    if (format == TMeshFormat::Ply)
        return ReadPlyFile(*file, FileName, limits, Mesh, OnProgress, OnCancel);
    if (format == TMeshFormat::ThreeMf)
        return ReadThreeMfFile(*file, FileName, limits, Mesh, OnProgress, OnCancel);
    // A check and not a reader: a GLB file without a fault goes on to the helper like STL, OBJ and
    // glTF.
    if (format == TMeshFormat::Glb)
        if (const std::string fault = GlbFault(*file); !fault.empty())
            Refuse(FileName, fault);
    file.reset();
    // The library reads the rest in the import helper, where its crashes stay.
    TakeInto(Mesh, OnProgress, OnCancel, [&] {
        try {
            ImportInChild(path.string(), limits, Mesh, OnProgress, OnCancel);
        } catch (const EOperationCancelled &) {
            throw;
        } catch (const std::runtime_error &e) {
            const std::string why = PrintableExcerpt(e.what(), 300);
            // The helper's failure arrives as text, so the case of too many triangles is known by
            // its opening words and gets the message with the limit in it.
            Refuse(FileName,
                   why.starts_with("the mesh is too large") ? TooManyTriangles(limits.Triangles) : why);
        }
        // After the try, so that this refusal is not caught and wrapped in another one.
        if (Mesh.TriangleCount() == 0)
            Refuse(FileName, "the file holds no triangles");
    });
}

void ReadMeshBytes(const void *Data, std::size_t Size, const std::string &Extension, TGLMesh &Mesh,
                   const std::string &Name)
{
    Mesh.Clear();
    // A made-up file name puts the extension through the same test as a real file, before anything
    // is written to disk.
    if (!ImportsMeshFile("mesh." + Extension))
        Refuse(Name, "not a mesh format that can be opened; use " + ImportExtensions());
    // The data as the only file of a folder of its own (made for this process only):
    // the reader sees what it sees of a file on disk, and finds no companions.
    std::string folder = (fs::temp_directory_path() / "kestrune-mesh-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X's in place, so folder holds the real path
    // from here on.
    if (!mkdtemp(folder.data()))
        throw std::runtime_error("Cannot make a temporary folder for " + Quoted(Name));
    const std::string file = folder + "/mesh." + Extension;
    // Removes the folder with the copy in it however the function is left. The error_code form is
    // used because an exception from a destructor during unwinding would end the program.
    struct TRemove {
        std::string Folder;
        ~TRemove()
        {
            std::error_code ignored;
            fs::remove_all(Folder, ignored);
        }
    } remove{folder};
    {
        // O_EXCL makes the call fail if the name already exists, and 0600 lets only the owner read
        // the copy.
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        bool written = fd >= 0;
        // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
        // With Size 0 nothing is written, and ReadMeshFile then refuses the empty file.
        for (std::size_t at = 0; written && at < Size;) {
            const ssize_t n = ::write(fd, static_cast<const char *>(Data) + at, Size - at);
            written = n > 0;
            at += written ? std::size_t(n) : 0;
        }
        // Closed after a failed write too, so the descriptor does not leak; a write error may also
        // show up only at close, so its result counts.
        if (fd >= 0 && ::close(fd) != 0)
            written = false;
        if (!written)
            throw std::runtime_error("Cannot write a temporary copy of " + Quoted(Name));
    }
    try {
        ReadMeshFile(file, Mesh);
    } catch (const EOperationCancelled &) {
        throw;
    } catch (const std::runtime_error &e) {
        // The message names the data, not the temporary copy.
        std::string what = e.what();
        // Quoted as Refuse quotes it, so that the search finds the path as it stands in the
        // message; a message without it goes out unchanged.
        const std::string copy = Quoted(file);
        if (const std::size_t at = what.find(copy); at != std::string::npos)
            what.replace(at, copy.size(), Quoted(Name));
        throw std::runtime_error(what);
    }
}
