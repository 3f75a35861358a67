#pragma once
// A surface as a soup of triangles: every triangle has three corners of its own, a
// colour per corner and a face normal; every corner has a vertex normal. The mesh
// computes smooth normals by sorting its corners to find coincident ones, and draws
// itself in wire, flat or smooth mode through a coarse cell grid that skips cells
// outside the view.
#include "GLColorArray.h"
#include "GLLibrary.h"
#include "GLMeshArrays.h"
#include "GLOctTree.h"
#include "GLRenderer.h"
#include "HugeArry.h"

#include <functional>
#include <memory>
#include <string>

class TGLMesh;
// Progress of a long mesh operation: a stage name and a percentage 0..100.
using TMeshProgressProc = std::function<void(TGLMesh *Sender, const std::string &Msg, int Percent)>;

class TGLMesh : public TGLRenderer {
  public:
    TGLMesh();
    ~TGLMesh() override;

    // Appends one triangle with its own three corners, colour (C, C, C) and its unit
    // face normal (zero for a degenerate triangle). Returns the triangle's index. All
    // or nothing: std::bad_alloc leaves every array as it was.
    int AddTriangle(const T3DVector &V0, const T3DVector &V1, const T3DVector &V2, TColor Color);
    // The triangles (A, B, D) and (B, C, D).
    void AddQuad(const T3DVector &A, const T3DVector &B, const T3DVector &C, const T3DVector &D,
                 TColor Color);
    // A fan of triangles around the corners' mean, each starting at the mean.
    void AddPentagon(const T3DVector P[5], TColor Color);
    void AddHexagon(const T3DVector P[6], TColor Color);
    // Appends Count triangles at once: Corners holds three corners per triangle,
    // FaceNormals one normal each (the unit normal AddTriangle would compute); the
    // vertex normals are zero. The same arrays and bounds as Count calls of
    // AddTriangle, all or nothing. Without VertexNormals the vertex normals are left
    // out altogether, for a builder that calls CalcNormals or CalcNormalsKeepingFaces
    // before the mesh is used.
    void AppendTriangles(const T3DVector *Corners, const T3DVector *FaceNormals, int Count, TColor Color,
                         bool VertexNormals = true);
    int TriangleCount() const { return FVertices->Count() / 3; }
    void GetTriangle(int T, T3DTriangle &Tri) const { FVertices->GetTriangle(T, Tri); }

    // Face normals always; with Smooth, vertex normals as the mean of the face normals
    // of every coincident corner within MaxAngle degrees (corners beyond it still count
    // in the divisor). Reports its stages through OnProgress.
    void CalcNormals(bool Smooth = true, double MaxAngle = 89.0);
    void CalcFaceNormals();
    // CalcNormals for a mesh whose face normals are those of its corners (as
    // AddTriangle and AppendTriangles leave them): the same stages are reported, the
    // face normals are kept as they are.
    void CalcNormalsKeepingFaces(bool Smooth = true, double MaxAngle = 89.0);
    void SortVertices();
    // Lower-bound search of the sorted corners; Pos is the first not below V.
    bool FindVertex(const T3DVector &V, int &Pos) const;
    // Groups coincident corners through position cells (linear in the corners); falls
    // back to CalcVertexNormalsSorted when the tolerance chains near corners together.
    void CalcVertexNormals(double MaxAngle);
    // The sorted search: every corner walks the run of sorted corners at its position.
    void CalcVertexNormalsSorted(double MaxAngle);
    T3DVector VertexNormal(int I, double MaxAngle) const;
    // Position order with a tolerance of 1e-11 per axis: X, then Y, then Z.
    static int CompareVertices(const T3DVector &A, const T3DVector &B);

    void Clear() override;
    void Assign(const TGLObject &Source) override;
    // Takes over the triangles, colours, normals and bounds of Source without copying
    // them (what this mesh held goes); Source is left empty. The rest of this mesh (its
    // place, material, shading) stays as it was.
    void TakeGeometry(TGLMesh &Source);
    // Folds another mesh into this one in this mesh's own coordinates. Throws
    // EInvertError for a singular transform.
    void Merge(const TGLObject &Other) override;
    void Render() override;
    TColor GetColor() const override;
    void SetShadeMode(TShadeMode Mode) override;
    void SetColor(TColor Color) override;
    void DrawNormals();
    void RecalcBounds();
    // Forgets the cell grid, the sorted corners and the texture coordinates; for
    // callers that rewrite corners in place.
    void InvalidateGeometry();

    // Drawing keeps the corners, normals and colours in vertex arrays made at the first
    // draw after a change. Whoever rewrites normals or colours in place calls this so
    // the next draw shows them (the grid and corners stay).
    void InvalidateDrawing();
    // The OpenGL context that drew the mesh is gone: forget its texture and buffer names.
    void ForgetGLNames() override;
    const TGLMeshArrays &DrawArrays() const { return FDrawArrays; }

    double FNormalLength = 0;
    std::unique_ptr<THugeInteger> FSortedVertices;
    TMeshProgressProc OnProgress;
    // Smooth through the sorted search only (the reference for tests and benchmarks).
    bool FSortedSmoothing = false;
    bool FShowNormals = false;
    TColor FNormalColor = 0x00FF00;
    std::unique_ptr<THuge3DVectorEx> FVertices;
    std::unique_ptr<THuge3DVector> FFaceNormals;
    std::unique_ptr<THuge3DVector> FVertexNormals;
    std::unique_ptr<TGLColorArray> FColors;
    bool FOctTreeValid = false;
    bool FTexCoordsValid = false;
    bool FVerticesSorted = false;
    std::unique_ptr<TOctTree> FOctTree;

  private:
    // The vertex normal stages of the normals calls: smoothing with its reports, or
    // zero normals for corners appended without them.
    void VertexNormalsStage(bool Smooth, double MaxAngle);
    void UpdateBounds(const T3DVector &V);
    void ReportProgress(const std::string &Msg, int Pos, int Total);
    void BuildOctTree();
    void AddFan(const T3DVector *P, int N, TColor Color);
    void WireEvents();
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
