/*
 * Saves a mesh through the writer its target format asks for and turns the writer's result into
 * the lines shown to the user.
 */
#include "MeshOutput.h"

#include "DigitGrouping.h"
#include "Snapshot.h"
#include "XFileCommands.h"

TMeshSaveResult SaveMeshOutput(const TMeshTarget &Target, TGLMesh &Mesh, const TProgressProc &OnProgress,
                               const TFractalLook &Look, bool PartsAsObjects)
{
    if (Target.Format == TMeshFormat::X) {
        SaveMeshXFile(Target.FileName, Mesh, OnProgress);
        // The counts are filled in here: three vertices for each triangle, so 1000 triangles count
        // as 3000, and none left out.
        return {Mesh.TriangleCount(), 0, 3 * std::int64_t(Mesh.TriangleCount())};
    }
    TMeshSaveExtras extras;
    extras.PartsAsObjects = PartsAsObjects;
    // The picture is drawn only for 3MF, so other formats don't pay for it.
    if (Target.Format == TMeshFormat::ThreeMf)
        extras.Thumbnail = ThumbnailPng(Mesh, Look);
    return SaveMeshFile(Target, Mesh, extras, OnProgress);
}

std::string FormatMeshOutput(const TMeshSaveResult &Result)
{
    std::string s = "Written: " + WithThousands(Result.Triangles) + " triangles, " +
                    WithThousands(Result.Vertices) + " vertices\n";
    if (Result.LeftOut > 0)
        s += "Left out: " + WithThousands(Result.LeftOut) + " triangles with two corners at one position\n";
    return s;
}
