/*
 * Saves a single mesh as an X file, and reads such a file into names and triangle counts that can
 * be printed as a table with totals.
 */
#include "XFileCommands.h"

#include "DigitGrouping.h"
#include "GLXFileReader.h"
#include "GLXFileWriter.h"

void SaveMeshXFile(const std::string &FileName, TGLMesh &Mesh, const TProgressProc &OnProgress)
{
    // The name is set on the caller's mesh and stays there after the save.
    if (Mesh.Name().empty())
        Mesh.SetName("Mandelbrot");
    SaveXFile(FileName, std::vector<const TGLMesh *>{&Mesh}, OnProgress);
}

std::vector<TXFileMeshSummary> LoadXFileSummary(const std::string &FileName, const TProgressProc &OnProgress)
{
    TGLMeshList scene;
    LoadXFile(FileName, scene, OnProgress, false);
    std::vector<TXFileMeshSummary> list;
    for (int m = 0; m < scene.Count(); ++m)
        list.push_back({scene.Items(m)->Name(), scene.Items(m)->TriangleCount()});
    return list;
}

std::string FormatXFileSummary(const std::vector<TXFileMeshSummary> &Meshes)
{
    std::string s;
    // Wider than the int counts it adds: two meshes of 1.5 billion triangles already pass the int
    // limit of 2,147,483,647.
    long long total = 0;
    for (std::size_t m = 0; m < Meshes.size(); ++m) {
        s += "  " + std::to_string(m) + "  " + Meshes[m].Name + "  " + WithThousands(Meshes[m].Triangles) +
             " triangles\n";
        total += Meshes[m].Triangles;
    }
    s += "Meshes: " + std::to_string(Meshes.size()) + "\n";
    s += "Triangles: " + WithThousands(total) + "\n";
    return s;
}
