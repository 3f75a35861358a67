/*
 * Reads a mesh file into a list, and lists that list or joins it into one mesh. LoadMeshes picks
 * the reader by the file's extension; MeshSummary only looks at the result, while OneMesh uses it
 * up, so a summary has to be taken first.
 */
#include "MeshLoad.h"

#include "GLXFileReader.h"
#include "MeshFormats.h"
#include "MeshImport.h"
#include "StreamIO.h"

#include <filesystem>
#include <stdexcept>

namespace {
// The file's name without folder and extension, as a mesh name.
std::string NameOf(const std::string &FileName)
{
    // "parts/gear.stl" gives "gear"; a path that ends in a slash has an empty stem and gives
    // "Mesh".
    const std::string stem = std::filesystem::path(FileName).stem().string();
    return stem.empty() ? std::string("Mesh") : stem;
}
} // namespace

void LoadMeshes(const std::string &FileName, TGLMeshList &Meshes, const TProgressProc &OnProgress,
                const TCancelCheck &OnCancel)
{
    // Cleared before the extension is checked, so an unknown format leaves no meshes of an earlier
    // file behind.
    Meshes.Clear();
    const std::optional<TMeshFormat> format = MeshFormatOf(FileName);
    if (!format)
        throw std::runtime_error("Cannot open " + Quoted(FileName) +
                                 ": not a mesh format that can be opened; use " + MeshFormatExtensions());
    if (*format != TMeshFormat::X) {
        TGLMesh *mesh = Meshes.AddMesh();
        ReadMeshFile(FileName, *mesh, OnProgress, OnCancel); // its messages name the file
        mesh->SetName(NameOf(FileName));
        return;
    }
    try {
        LoadXFile(FileName, Meshes, OnProgress, false);
    } catch (const std::bad_alloc &) {
        throw;
    } catch (const std::runtime_error &e) {
        // Meshes read before the error are dropped, so that the caller never sees half an X file.
        Meshes.Clear();
        const std::string why = e.what();
        if (why.rfind("Cannot open file ", 0) == 0) // the stream's message names the file already
            throw;
        throw std::runtime_error("Cannot open " + Quoted(FileName) + ": " + why);
    }
}

std::vector<TXFileMeshSummary> MeshSummary(const TGLMeshList &Meshes)
{
    std::vector<TXFileMeshSummary> list;
    for (int m = 0; m < Meshes.Count(); ++m)
        list.push_back({Meshes.Items(m)->Name(), Meshes.Items(m)->TriangleCount()});
    return list;
}

// A single mesh hands over its geometry and name; several are merged in list order, and an empty
// list gives an empty mesh.
std::unique_ptr<TGLMesh> OneMesh(TGLMeshList &Meshes)
{
    auto mesh = std::make_unique<TGLMesh>();
    if (Meshes.Count() == 1) {
        mesh->SetName(Meshes.Items(0)->Name());
        mesh->TakeGeometry(*Meshes.Items(0));
    } else
        for (int m = 0; m < Meshes.Count(); ++m)
            mesh->Merge(*Meshes.Items(m));
    Meshes.Clear();
    mesh->SetShadeMode(smSmooth);
    return mesh;
}
