#pragma once
// A surface as a soup of triangles: every triangle has three corners of its own and a
// colour per corner, and its face normal is that of its corners, made when read; every
// corner has a vertex normal. The mesh computes smooth normals by grouping coincident
// corners, and draws itself in wire, flat or smooth mode through a coarse cell grid
// that skips cells outside the view.
#include "CornerNormals.h"
#include "GLColorArray.h"
#include "GLLibrary.h"
#include "GLMeshArrays.h"
#include "GLOctTree.h"
#include "GLRenderer.h"
#include "HugeArry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TGLMesh;

// One of a mesh's arrays as everyone but the mesh sees it: read only. Corners, normals
// and colours change through the mesh's own members, which forget what was drawn from
// them, so the next draw always shows what the arrays hold.
template <class T> class TMeshArray {
  public:
    const T *operator->() const { return FArray.get(); }
    const T &operator*() const { return *FArray; }

  private:
    friend class TGLMesh;
    explicit TMeshArray(std::unique_ptr<T> A) : FArray(std::move(A)) {}
    T &Edit() const { return *FArray; }
    std::unique_ptr<T> FArray;
};

// Progress of a long mesh operation: a stage name and a percentage 0..100.
using TMeshProgressProc = std::function<void(TGLMesh *Sender, const std::string &Msg, int Percent)>;

class TGLMesh : public TGLRenderer {
  public:
    TGLMesh();
    ~TGLMesh() override;

    // Appends one triangle with its own three corners and colour (C, C, C). Returns the
    // triangle's index. All or nothing: std::bad_alloc leaves every array as it was.
    int AddTriangle(const T3DVector &V0, const T3DVector &V1, const T3DVector &V2, TColor Color);
    // The triangles (A, B, D) and (B, C, D).
    void AddQuad(const T3DVector &A, const T3DVector &B, const T3DVector &C, const T3DVector &D,
                 TColor Color);
    // A fan of triangles around the corners' mean, each starting at the mean.
    void AddPentagon(const T3DVector P[5], TColor Color);
    void AddHexagon(const T3DVector P[6], TColor Color);
    // Appends Count triangles at once: Corners holds three corners per triangle; the
    // vertex normals are zero. The same arrays and bounds as Count calls of
    // AddTriangle, all or nothing. Without VertexNormals the vertex normals are left
    // out altogether, for a builder that calls CalcNormals before the mesh is used.
    void AppendTriangles(const T3DVector *Corners, int Count, TColor Color, bool VertexNormals = true);
    // Room for Count more triangles of one colour without vertex normals, for a builder
    // that fills their corners from several threads: returns where their 3 * Count
    // corners go (the caller writes every one before anything reads them). Lo and Hi
    // become the bounds; they must be those AppendTriangles would leave for the same
    // corners. All or nothing, as AppendTriangles.
    T3DVector *GrowTriangles(int Count, TColor Color, const T3DVector &Lo, const T3DVector &Hi);
    int TriangleCount() const { return FVertices->Count() / 3; }
    void GetTriangle(int T, T3DTriangle &Tri) const { FVertices->GetTriangle(T, Tri); }
    // The unit normal of triangle T's corners (zero for a degenerate triangle); T in
    // 0..TriangleCount-1, not checked.
    T3DVector FaceNormal(int T) const
    {
        const T3DVector *c = FVertices->At(3 * T);
        return TriangleNormal(c[0], c[1], c[2]);
    }

    // With Smooth, vertex normals as the mean of the face normals of every coincident
    // corner within MaxAngle degrees (corners beyond it still count in the divisor).
    // Reports its stages through OnProgress and, between runs of corner groups, how far
    // it has got; asks OnCancel there and throws EOperationCancelled when it says so
    // (the normals are then unfinished). The face normals, made from the corners when
    // read, have a stage of their own that is done at once.
    void CalcNormals(bool Smooth = true, double MaxAngle = 89.0);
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
    void RecalcBounds();

    // The only ways to change colours and normals after the triangles are added; each
    // one makes the next draw show the change. Indices are not checked: T in
    // 0..TriangleCount-1, I in 0..3 * TriangleCount-1.
    void SetTriangleColors(int T, TColor C0, TColor C1, TColor C2);
    void SetTriangleColor(int T, TColor Color) { SetTriangleColors(T, Color, Color, Color); }
    void SetVertexNormal(int I, const T3DVector &N);
    // Every corner's vertex normal at once; Normals holds one per corner (throws
    // std::invalid_argument otherwise, changing nothing).
    void SetVertexNormals(const THuge3DVector &Normals);
    // Keeps the triangles whose Keep entry is nonzero (one entry per triangle, else
    // throws std::invalid_argument, changing nothing), in their order, with their
    // corners, normals and colours; the bounds become those of what is kept. Returns
    // the triangles kept.
    int KeepTriangles(const std::vector<std::uint8_t> &Keep);
    // Which corners are one point, from a builder that knows it as it places them:
    // Points holds a number per corner, 0 to PointCount - 1; corners with one number lie
    // within the smoothing's tolerance of one another, corners with different numbers
    // further apart. The next smooth normals then group the corners by their numbers
    // instead of their positions, with the same result. Points that do not fit the
    // corners (another count, a number out of range) are not taken. The numbers are
    // forgotten when the corners change and once the normals are made.
    void SetCornerPoints(std::unique_ptr<THugeInteger> Points, int PointCount);
    bool HasCornerPoints() const { return FCornerPoints != nullptr; }
    // Room for Triangles triangles in every array, for a reader that knows the count
    // before it adds them.
    void ReserveTriangles(int Triangles);
    // TakeGeometry from a copy of Source (Source stays as it is). All or nothing: a
    // failed copy (std::bad_alloc) leaves this mesh as it was.
    void CopyGeometry(const TGLMesh &Source);

    // The OpenGL context that drew the mesh is gone: forget its texture and buffer names.
    void ForgetGLNames() override;
    const TGLMeshArrays &DrawArrays() const { return FDrawArrays; }

    double FNormalLength = 0;
    std::unique_ptr<THugeInteger> FSortedVertices;
    TMeshProgressProc OnProgress;
    // Asked between runs of the normals' work; true stops it (see CalcNormals).
    std::function<bool()> OnCancel;
    // Smooth through the sorted search only (the reference for tests and benchmarks).
    bool FSortedSmoothing = false;
    bool FShowNormals = false;
    TColor FNormalColor = 0x00FF00;
    // Three corners per triangle, a colour triple per triangle, a vertex normal per
    // corner (shared by the corners at a point when smoothing made them from the
    // builder's point numbers).
    TMeshArray<THuge3DVectorEx> FVertices;
    TMeshArray<TCornerNormals> FVertexNormals;
    TMeshArray<TGLColorArray> FColors;
    bool FOctTreeValid = false;
    bool FTexCoordsValid = false;
    bool FVerticesSorted = false;
    // The cell grid that culls the triangles: made at the first draw of a mesh with
    // triangles (none for an empty mesh), then kept.
    std::unique_ptr<TOctTree> FOctTree;

  private:
    // Forgets the cell grid, the sorted corners and the texture coordinates (the
    // corners moved), and with them the drawing arrays.
    void InvalidateGeometry();
    // Drawing keeps the corners, normals and colours in vertex arrays made at the first
    // draw after a change; every change of normals or colours forgets them.
    void InvalidateDrawing();
    // The vertex normal stages of the normals calls: smoothing with its reports, or
    // zero normals for corners appended without them.
    void VertexNormalsStage(bool Smooth, double MaxAngle);
    // Copies Source's arrays and bounds into this mesh's (the rest stays).
    void CopyArrays(const TGLMesh &Source);
    // Exchanges the arrays and bounds with Other (the rest of each stays).
    void SwapArrays(TGLMesh &Other);
    void UpdateBounds(const T3DVector &V);
    void ReportProgress(const std::string &Msg, int Pos, int Total);
    // Before item Pos of Total of a stage that starts at From (0 to 1): at every
    // hundredth of Total, reports the part done and asks OnCancel.
    void Step(const char *Msg, int Pos, int Total, double From = 0);
    // Reports Done (0 to 1) of stage Msg unless just reported, then asks OnCancel.
    void StepTo(const char *Msg, double Done);
    void StepPercent(const char *Msg, int Percent);
    // Reports Percent of stage Msg unless just reported.
    void ReportStep(const char *Msg, int Percent);
    void SortedVertexNormals(double MaxAngle, double From);
    const char *FLastStep = nullptr;
    int FLastPercent = -1;
    void BuildOctTree();
    void AddFan(const T3DVector *P, int N, TColor Color);
    void WireEvents();
    TMeshDrawData DrawData() const;
    TGLMeshArrays FDrawArrays;
    std::unique_ptr<THugeInteger> FCornerPoints;
    int FPointCount = 0;
};

class TGLMeshList : public TGLObjectList {
  public:
    // Creates a mesh named "Mesh-" and the count before the addition.
    TGLMesh *AddMesh();
    TGLObject *AddNew() override { return AddMesh(); }
    TGLMesh *Items(int I) const { return static_cast<TGLMesh *>(Item(I)); }
    void Assign(const TGLObjectList &Source) override;
};
