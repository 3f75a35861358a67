#pragma once
// The triangle mesh as a scene object: the mesh's data (TMeshData: corners, normals,
// colours, bounds and their operations) drawn in wire, flat or smooth mode through a
// coarse cell grid that skips cells outside the view.
//
// Who owns what: the data half is the mesh's arrays, filled and read without OpenGL
// by builders, readers and writers (TGLMesh& binds to TMeshData&). The scene half owns
// what drawing makes from them: the cell grid, the texture coordinates, the vertex
// arrays and their buffer objects (made at the first draw, forgotten when the data
// says its corners or shading changed), the material and the transform.
#include "GLLibrary.h"
#include "GLMeshArrays.h"
#include "GLOctTree.h"
#include "GLRenderer.h"
#include "MeshData.h"

#include <functional>
#include <memory>
#include <string>

class TGLMesh;

// Progress of a long mesh operation: a stage name and a percentage 0..100.
using TMeshProgressProc = std::function<void(TGLMesh *Sender, const std::string &Msg, int Percent)>;

class TGLMesh : public TGLRenderer, public TMeshData {
  public:
    TGLMesh();
    ~TGLMesh() override;

    // The bounds are the data's (the scene object's own FMin and FMax stay unused).
    T3DVector GetMax() const override { return TMeshData::GetMax(); }
    T3DVector GetMin() const override { return TMeshData::GetMin(); }
    void SetMax(const T3DVector &V) override { TMeshData::SetMax(V); }
    void SetMin(const T3DVector &V) override { TMeshData::SetMin(V); }

    // The data emptied, and the renderer reset: transform, unit scale and material.
    void Clear() override;
    void Assign(const TGLObject &Source) override;
    // Takes over the triangles, colours, normals and bounds of Source without copying
    // them; Source is left empty. This mesh is cleared first, as Clear does: its place
    // and material go back to where a new mesh starts, while its name, texture, shade
    // mode and sides stay as they were.
    void TakeGeometry(TGLMesh &Source);
    // Folds another mesh into this one in this mesh's own coordinates. Throws
    // EInvertError for a singular transform.
    void Merge(const TGLObject &Other) override;
    void Render() override;
    TColor GetColor() const override;
    void SetShadeMode(TShadeMode Mode) override;
    void SetColor(TColor Color) override;
    void DrawNormals();
    // TakeGeometry from a copy of Source (Source stays as it is). All or nothing: a
    // failed copy (std::bad_alloc) leaves this mesh as it was.
    void CopyGeometry(const TGLMesh &Source);

    // The OpenGL context that drew the mesh is gone: forget its texture and buffer names.
    void ForgetGLNames() override;
    const TGLMeshArrays &DrawArrays() const { return FDrawArrays; }

    double FNormalLength = 0;
    // Hears the stages of the data's long operations (CalcNormals).
    TMeshProgressProc OnProgress;
    bool FShowNormals = false;
    TColor FNormalColor = 0x00FF00;
    bool FOctTreeValid = false;
    bool FTexCoordsValid = false;
    // The cell grid that culls the triangles: made at the first draw of a mesh with
    // triangles (none for an empty mesh), then kept.
    std::unique_ptr<TOctTree> FOctTree;

  protected:
    // Forgets the cell grid and the texture coordinates (the corners moved), and with
    // them the drawing arrays.
    void CornersChanged() override;
    // Drawing keeps the corners, normals and colours in vertex arrays made at the first
    // draw after a change; every change of normals or colours forgets them.
    void ShadingChanged() override;
    void ReportStage(const std::string &Msg, int Percent) override;
    bool HearsStages() const override { return bool(OnProgress); }

  private:
    void BuildOctTree();
    TMeshDrawData DrawData() const;
    TGLMeshArrays FDrawArrays;
};

class TGLMeshList : public TGLObjectList {
  public:
    // Creates a mesh named "Mesh-" and the count before the addition.
    TGLMesh *AddMesh();
    TGLObject *AddNew() override { return AddMesh(); }
    TGLMesh *Items(int I) const { return static_cast<TGLMesh *>(Item(I)); }
    void Assign(const TGLObjectList &Source) override;
};
