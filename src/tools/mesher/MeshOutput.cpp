#include "MeshOutput.h"

#include "DigitGrouping.h"
#include "GLXFileReader.h"
#include "XFileCommands.h"

TMeshSaveResult SaveMeshOutput(const std::string &FileName, TGLMesh &Mesh, const TProgressProc &OnProgress)
{
    if (MeshFormatOf(FileName) == TMeshFormat::X) {
        SaveMeshXFile(FileName, Mesh, OnProgress);
        return {Mesh.TriangleCount(), 0, 3 * std::int64_t(Mesh.TriangleCount())};
    }
    return SaveMeshFile(FileName, Mesh, OnProgress);
}

std::string FormatMeshOutput(const TMeshSaveResult &Result)
{
    std::string s = "Written: " + WithThousands(Result.Triangles) + " triangles, " +
                    WithThousands(Result.Vertices) + " vertices\n";
    if (Result.LeftOut > 0)
        s += "Left out: " + WithThousands(Result.LeftOut) + " triangles with two corners at one position\n";
    return s;
}

std::unique_ptr<TGLMesh> LoadXFileMesh(const std::string &FileName, const TProgressProc &OnProgress)
{
    TGLMeshList scene;
    LoadXFile(FileName, scene, OnProgress, false);
    auto mesh = std::make_unique<TGLMesh>();
    if (scene.Count() == 1) {
        mesh->SetName(scene.Items(0)->Name());
        mesh->TakeGeometry(*scene.Items(0));
    } else
        for (int m = 0; m < scene.Count(); ++m)
            mesh->Merge(*scene.Items(m));
    mesh->SetShadeMode(smSmooth);
    return mesh;
}
