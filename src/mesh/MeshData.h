#pragma once
// A surface as a soup of triangles, as plain data: every triangle has three corners of
// its own and a colour per corner, and its face normal is that of its corners, made
// when read; every corner has a vertex normal. The data computes smooth normals by
// grouping coincident corners, keeps its bounds, and knows nothing of drawing: every
// builder, reader and writer fills and reads it on any thread, with or without an
// OpenGL context.
//
// Who owns what: the data owns its arrays, its bounds, the builder's point numbers and
// the sorted corners (which it forgets itself whenever the corners change). A scene
// object that draws the data (TGLMesh) derives from it and owns what it makes from the
// arrays for drawing (the cell grid, texture coordinates, vertex arrays and buffer
// objects); the data tells it through CornersChanged and ShadingChanged, and it
// forgets them there.
#include "CornerNormals.h"
#include "GLColorArray.h"
#include "GLLibrary.h"
#include "HugeArry.h"
#include "Matrices.h"
#include "Vectors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TMeshData;

// One of a mesh's arrays as everyone but the data sees it: read only. Corners, normals
// and colours change through the data's own members, which tell the holder what
// changed, so the next draw always shows what the arrays hold.
template <class T> class TMeshArray {
  public:
    const T *operator->() const { return FArray.get(); }
    const T &operator*() const { return *FArray; }

  private:
    friend class TMeshData;
    explicit TMeshArray(std::unique_ptr<T> A) : FArray(std::move(A)) {}
    T &Edit() const { return *FArray; }
    std::unique_ptr<T> FArray;
};

class TMeshData {
  public:
    TMeshData();
    virtual ~TMeshData();
    TMeshData(const TMeshData &) = delete;
    TMeshData &operator=(const TMeshData &) = delete;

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

    // The box of the corners ((0, 0, 0) for no corners). Set by every change of the
    // corners; SetMin and SetMax are for a builder that knows the box.
    T3DVector GetMin() const { return FLo; }
    T3DVector GetMax() const { return FHi; }
    void SetMin(const T3DVector &V) { FLo = V; }
    void SetMax(const T3DVector &V) { FHi = V; }
    // The box made again from every corner.
    void RecalcBounds();

    // With Smooth, vertex normals as the mean of the face normals of every coincident
    // corner within MaxAngle degrees (corners beyond it still count in the divisor).
    // Reports its stages through ReportStage and, between runs of corner groups, how
    // far it has got; asks OnCancel there and throws EOperationCancelled when it says
    // so (the normals are then unfinished). The face normals, made from the corners
    // when read, have a stage of their own that is done at once.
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

    // Every array emptied and the bounds back at the origin.
    void Clear();

    // The only ways to change colours and normals after the triangles are added; each
    // one tells the holder. Indices are not checked: T in 0..TriangleCount-1, I in
    // 0..3 * TriangleCount-1.
    void SetTriangleColors(int T, TColor C0, TColor C1, TColor C2);
    void SetTriangleColor(int T, TColor Color) { SetTriangleColors(T, Color, Color, Color); }
    // Every triangle in one colour.
    void FillColors(TColor Color);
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
    // Copies Source's arrays and bounds into this data's (the rest stays).
    void CopyArrays(const TMeshData &Source);
    // Exchanges the arrays and bounds with Other (the rest of each stays).
    void SwapArrays(TMeshData &Other);

    std::unique_ptr<THugeInteger> FSortedVertices;
    // Asked between runs of the normals' work; true stops it (see CalcNormals).
    std::function<bool()> OnCancel;
    // Smooth through the sorted search only (the reference for tests and benchmarks).
    bool FSortedSmoothing = false;
    // Three corners per triangle, a colour triple per triangle, a vertex normal per
    // corner (shared by the corners at a point when smoothing made them from the
    // builder's point numbers).
    TMeshArray<THuge3DVectorEx> FVertices;
    TMeshArray<TCornerNormals> FVertexNormals;
    TMeshArray<TGLColorArray> FColors;
    bool FVerticesSorted = false;

  protected:
    // The corners changed (added, moved, removed, exchanged): everything made from them
    // is stale. Called after the data has forgotten its own sorted corners and point
    // numbers.
    virtual void CornersChanged() {}
    // Normals or colours changed; the corners did not.
    virtual void ShadingChanged() {}
    // A stage of a long operation and how far it has got (0..100); nothing here.
    virtual void ReportStage(const std::string &Msg, int Percent) {}
    // Whether anyone hears ReportStage (so that nothing is worked out for nobody).
    virtual bool HearsStages() const { return false; }

    // Appends Other's triangles in this data's coordinates: Own maps this data's
    // corners to a shared frame, OtherMatrix maps Other's there (Own invertible; the
    // caller has inverted it once already, as Inverse). All or nothing for the room;
    // the bounds become those of every corner.
    void FoldIn(const TMeshData &Other, const T4DMatrix &Own, const T4DMatrix &Inverse,
                const T4DMatrix &OtherMatrix);

  private:
    // Forgets the point numbers and the sorted corners, then tells the holder.
    void InvalidateGeometry();
    void VertexNormalsStage(bool Smooth, double MaxAngle);
    void WireEvents();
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
    void AddFan(const T3DVector *P, int N, TColor Color);

    const char *FLastStep = nullptr;
    int FLastPercent = -1;
    T3DVector FLo{0, 0, 0}, FHi{0, 0, 0};
    std::unique_ptr<THugeInteger> FCornerPoints;
    int FPointCount = 0;
};
