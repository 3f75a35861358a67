/*
 * Picks a mesh format from a file name and saves a mesh in that format. The Formats table drives
 * the extension lookup, the message texts and the dialog filters, so the lookup and the lists
 * agree. The shorter SaveMeshFile overloads fill in a target or empty extras and end in the one
 * that does the work. That one checks the target files, then either hands the mesh straight to the
 * writer (X and STL) or welds and places an export mesh first. Outside the X branch, a writer
 * fills a TAtomicSave, and Commit comes only after it has returned.
 */
#include "MeshFormats.h"

#include "AtomicSave.h"
#include "ExportMesh.h"
#include "ExportPlacement.h"
#include "GLXFileWriter.h"
#include "GltfWriter.h"
#include "ObjWriter.h"
#include "PlyWriter.h"
#include "SaveSink.h"
#include "StlWriter.h"
#include "StreamIO.h"
#include "ThreeMfWriter.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace {
// Extension holds the dot and is in lower case, because MeshFormatOf compares it with a lowercased
// name part that includes the dot.
struct TFormatName {
    const char *Extension;
    TMeshFormat Format;
    const char *Name;    // as messages name it
    const char *Caption; // as file dialogs list it
};
// The order of the rows is the order in messages and dialogs, except that the dialog filters and
// patterns put X last.
constexpr TFormatName Formats[] = {{".x", TMeshFormat::X, "X", "X Files"},
                                   {".ply", TMeshFormat::Ply, "PLY", "PLY Files"},
                                   {".stl", TMeshFormat::Stl, "STL", "STL Files"},
                                   {".obj", TMeshFormat::Obj, "OBJ", "Wavefront OBJ Files"},
                                   {".glb", TMeshFormat::Glb, "glTF binary", "glTF Binary Files"},
                                   {".gltf", TMeshFormat::Gltf, "glTF", "glTF Files"},
                                   {".3mf", TMeshFormat::ThreeMf, "3MF", "3MF Files"}};

// The export mesh for a writer: welding reports the first 90 % of the save.
TExportMesh Weld(const TGLMesh &Mesh, TExportNormals Normals, bool Colours, const TMeshSaveExtras &Extras,
                 const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
{
    // Stays empty when there is no OnProgress, since calling an empty std::function would throw.
    TProgressProc part;
    // Scales the welding's percentage into the first nine tenths: 50 is reported as 45 and 100 as
    // 90.
    if (OnProgress)
        part = [&](int Percent) { OnProgress(Percent * 9 / 10); };
    TExportMesh m = BuildExportMesh(Mesh, Normals, Colours, part, OnCancel);
    // Without a name in the extras, the one BuildExportMesh gave stays.
    if (!Extras.Name.empty())
        m.Name = ExportObjectName(Extras.Name);
    return m;
}

// Normals where the view shows the mesh smooth; a flat mesh's readers make its face
// normals themselves.
TExportNormals PositionNormals(const TGLMesh &Mesh)
{
    // Asked for PLY and OBJ only; glTF takes split normals and 3MF none, whatever the view shows.
    return ExportSmooth(Mesh) ? TExportNormals::Corner : TExportNormals::None;
}

// Refuses a mesh with no triangle for a format whose object needs some.
void RefuseEmpty(const TExportMesh &M, const std::string &FileName, const char *Needs)
{
    // Counts the welded mesh, so a mesh whose triangles were all left out is refused like one that
    // had none.
    if (M.TriangleCount() == 0)
        throw std::runtime_error("Cannot save " + Quoted(FileName) + ": the mesh has no triangles, and " +
                                 Needs);
}

// The welded mesh placed at the target's printed size.
TExportMesh Placed(TExportMesh Mesh, const TMeshTarget &Target)
{
    // Mesh is this function's own object, so scaling it does not touch the caller's.
    PlaceExportMesh(Mesh, PlacementLength(Target.Format, Target.SizeMm));
    return Mesh;
}

TMeshSaveResult ResultOf(const TExportMesh &M)
{
    return {M.TriangleCount(), M.LeftOut, M.VertexCount()};
}
} // namespace

std::optional<TMeshFormat> MeshFormatOf(const std::string &FileName)
{
    // Only the last path component is searched, so a dot in a folder name, as in "v1.2/part", is
    // not taken for an extension.
    const std::string name = std::filesystem::path(FileName).filename().string();
    const std::size_t dot = name.find_last_of('.');
    // A name that only starts with a dot, such as ".stl", has no extension.
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    // Cuts at the last dot: "part.v2.STL" gives ".STL", then ".stl". A name ending in a dot gives
    // "." and matches no row.
    std::string ext = name.substr(dot);
    // The unsigned char matters: tolower is undefined for the negative values a plain char can
    // hold in a non-ASCII name.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    for (const TFormatName &f : Formats)
        if (ext == f.Extension)
            return f.Format;
    return std::nullopt;
}

std::string MeshFormatExtensions(bool WithX)
{
    std::string s;
    for (const TFormatName &f : Formats)
        if (WithX || f.Format != TMeshFormat::X)
            s += (s.empty() ? "" : ", ") + std::string(f.Extension);
    return s;
}

std::string MeshFormatName(TMeshFormat Format)
{
    for (const TFormatName &f : Formats)
        if (f.Format == Format)
            return f.Name;
    return {};
}

std::string MeshFormatDialogFilters()
{
    std::string s;
    const auto add = [&s](const TFormatName &F) {
        s += (s.empty() ? "" : ";;") + std::string(F.Caption) + " (*" + F.Extension + ")";
    };
    // Two passes over the table put X last wherever its row stands.
    for (const TFormatName &f : Formats)
        if (f.Format != TMeshFormat::X)
            add(f);
    for (const TFormatName &f : Formats)
        if (f.Format == TMeshFormat::X)
            add(f);
    return s;
}

std::string MeshFormatPatterns()
{
    std::string s;
    for (const TFormatName &f : Formats)
        if (f.Format != TMeshFormat::X)
            s += "*" + std::string(f.Extension) + " ";
    // Each pattern before this one ends in a space, which separates it from "*.x". The X pattern
    // is spelled out here, so a change to its row needs the same change here.
    return s + "*.x";
}

TMeshTarget MeshTargetOf(const std::string &FileName)
{
    const std::optional<TMeshFormat> format = MeshFormatOf(FileName);
    if (!format)
        throw std::runtime_error(UnknownMeshFormatMessage(FileName));
    // SizeMm keeps its default of 0, so a target made from a name alone has no printed size.
    return {FileName, *format};
}

bool StreamableMeshFormat(TMeshFormat Format)
{
    return Format == TMeshFormat::Ply || Format == TMeshFormat::Stl;
}

std::string UnknownMeshFormatMessage(const std::string &FileName)
{
    return "Cannot save " + Quoted(FileName) + ": unknown mesh format; use " + MeshFormatExtensions();
}

std::vector<std::string> MeshFormatFiles(const TMeshTarget &Target)
{
    std::vector<std::string> files{Target.FileName};
    // Listing the material file here also has SaveMeshFile check it before any welding.
    if (Target.Format == TMeshFormat::Obj)
        files.push_back(ObjMaterialFileName(Target.FileName));
    return files;
}

TMeshSaveResult SaveMeshFile(const std::string &FileName, const TGLMesh &Mesh,
                             const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
{
    return SaveMeshFile(MeshTargetOf(FileName), Mesh, OnProgress, OnCancel);
}

TMeshSaveResult SaveMeshFile(const TMeshTarget &Target, const TGLMesh &Mesh, const TProgressProc &OnProgress,
                             const TCancelCheck &OnCancel)
{
    return SaveMeshFile(Target, Mesh, TMeshSaveExtras{}, OnProgress, OnCancel);
}

TMeshSaveResult SaveMeshFile(const TMeshTarget &Target, const TGLMesh &Mesh, const TMeshSaveExtras &Extras,
                             const TProgressProc &OnProgress, const TCancelCheck &OnCancel)
{
    const std::string &FileName = Target.FileName;
    // Every target is checked before the work starts.
    for (const std::string &f : MeshFormatFiles(Target))
        CheckSaveTarget(f);
    if (Target.Format == TMeshFormat::X && Target.SizeMm > 0)
        throw std::runtime_error("Cannot save " + Quoted(FileName) +
                                 " at a printed size: an X file keeps the scene's own units");
    TMeshSaveResult result;
    switch (Target.Format) {
    case TMeshFormat::X:
        SaveXFile(FileName, std::vector<const TGLMesh *>{&Mesh}, OnProgress);
        // Three vertices per triangle, as no corners are shared: 12 triangles count 36. The cast
        // comes before the multiplication so that the product is made in 64 bits.
        result = {Mesh.TriangleCount(), 0, std::int64_t(Mesh.TriangleCount()) * 3};
        break;
    case TMeshFormat::Stl: {
        // STL is written from the mesh itself without Weld, so the limits are checked here.
        CheckExportLimits(Mesh.TriangleCount());
        TAtomicSave save(FileName);
        TSaveSink sink(save);
        const TStlCounts counts =
            WriteStl(sink, Mesh, Extras.Name.empty() ? Mesh.Name() : Extras.Name,
                     CornerPlacement(Mesh, PlacementLength(Target.Format, Target.SizeMm)));
        save.Commit();
        result = {counts.Triangles, counts.LeftOut, counts.Triangles * 3};
        break;
    }
    case TMeshFormat::Ply: {
        const TExportMesh m =
            Placed(Weld(Mesh, PositionNormals(Mesh), true, Extras, OnProgress, OnCancel), Target);
        TAtomicSave save(FileName);
        TSaveSink sink(save);
        WritePly(sink, m);
        save.Commit();
        result = ResultOf(m);
        break;
    }
    case TMeshFormat::Obj: {
        const TExportMesh m =
            Placed(Weld(Mesh, PositionNormals(Mesh), true, Extras, OnProgress, OnCancel), Target);
        const std::string mtl = ObjMaterialFileName(FileName);
        // Both files are written in full before either is committed, so an error while writing the
        // OBJ leaves the old material file in place too.
        TAtomicSave mtlSave(mtl), objSave(FileName);
        {
            TSaveSink sink(mtlSave);
            WriteMtl(sink, m.Material);
        }
        {
            TSaveSink sink(objSave);
            // The OBJ names its material file without a folder, so the pair can be moved together.
            WriteObj(sink, m, std::filesystem::path(mtl).filename().string());
        }
        // The material file goes first, so it is already in place when the new OBJ that names it
        // appears.
        mtlSave.Commit();
        objSave.Commit();
        result = ResultOf(m);
        break;
    }
    case TMeshFormat::Glb:
    case TMeshFormat::Gltf: {
        const TExportMesh m =
            Placed(Weld(Mesh, TExportNormals::Split, true, Extras, OnProgress, OnCancel), Target);
        // Refused before the save is opened, so no output is begun for an empty mesh.
        RefuseEmpty(m, FileName, "a glTF mesh needs some");
        TAtomicSave save(FileName);
        TSaveSink sink(save);
        if (Target.Format == TMeshFormat::Glb)
            WriteGlb(sink, m);
        else
            WriteGltf(sink, m);
        save.Commit();
        result = ResultOf(m);
        break;
    }
    case TMeshFormat::ThreeMf: {
        const TExportMesh m =
            Placed(Weld(Mesh, TExportNormals::None, true, Extras, OnProgress, OnCancel), Target);
        RefuseEmpty(m, FileName, "a 3MF object needs some");
        TAtomicSave save(FileName);
        TProgressProc part;
        // Carries on where the welding stopped: 0 is reported as 90, 50 as 95 and 100 as 100.
        if (OnProgress)
            part = [&](int Percent) { OnProgress(90 + Percent / 10); };
        Write3mf(save, FileName, m, Extras.Thumbnail, Extras.PartsAsObjects, part, OnCancel);
        save.Commit();
        result = ResultOf(m);
        break;
    }
    }
    // Reported after the commit. The PLY, OBJ and glTF writers are given no progress callback, so
    // their saves go from the welding's share straight to 100.
    if (OnProgress)
        OnProgress(100);
    return result;
}
