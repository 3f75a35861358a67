#include "ViewFiles.h"

#include "GLXFileReader.h"
#include "GLXFileWriter.h"

int ReadSceneFile(const std::string &FileName, TGLMeshList &Meshes, const TBuildReport &Report)
{
    const auto check = [&Report] {
        if (Report.Cancelled && Report.Cancelled())
            throw EOperationCancelled();
    };
    // The reader fills the list's first mesh in place: its smoothing reports here. A
    // mesh read from the file always has a name; this one has none until then.
    TGLMesh &first = *Meshes.AddMesh();
    first.SetName("");
    first.OnProgress = [&Report, check](TGLMesh *M, const std::string &Msg, int Percent) {
        check();
        if (Report.Status)
            Report.Status(M, Msg, Percent);
    };
    try {
        LoadXFile(
            FileName, Meshes,
            [&Report, check](int Percent) {
                check();
                if (Report.Progress)
                    Report.Progress(Percent);
            },
            false);
        if (!first.Name().empty())
            first.CalcNormals();
    } catch (...) {
        first.OnProgress = nullptr;
        throw;
    }
    first.OnProgress = nullptr;
    return first.Name().empty() ? 0 : Meshes.Count();
}

void TakeSceneMeshes(TGLViewer &View, TGLMeshList &Loaded, int Count)
{
    TGLMeshList &frame = *View.FFrame->FMeshes;
    for (int i = 0; i < Count && i < Loaded.Count(); ++i) {
        TGLMesh &from = *Loaded.Items(i);
        TGLMesh &to = i < frame.Count() ? *frame.Items(i) : *frame.AddMesh();
        // Taking the triangles over clears both meshes' place and material first.
        const std::string name = from.Name();
        const TGLVector4 emission = from.FEmission, specular = from.FSpecular;
        const float shininess = from.FShininess;
        const double normalLength = from.FNormalLength;
        to.TakeGeometry(from);
        to.SetName(name);
        to.FEmission = emission;
        to.FSpecular = specular;
        to.FShininess = shininess;
        to.FNormalLength = normalLength;
    }
}

void SaveToXFile(TGLViewer &View, const std::string &FileName, const TProgressProc &OnProgress)
{
    SaveXFile(FileName, *View.FFrame->FMeshes, OnProgress);
}
