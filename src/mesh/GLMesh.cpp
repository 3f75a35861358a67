#include "GLMesh.h"

#include "GLTexture.h"
#include "MeshSmoothing.h"
#include "OpenGL15.h"

#include <cmath>
#include <cstring>

TGLMesh::TGLMesh()
    : FSortedVertices(std::make_unique<THugeInteger>(5)),
      FVertices(std::unique_ptr<THuge3DVectorEx>(THuge3DVectorEx::CreateForTriangles(5))),
      FFaceNormals(std::make_unique<THuge3DVector>(5)), FVertexNormals(std::make_unique<THuge3DVector>(5)),
      FColors(std::make_unique<TGLColorArray>(5)), FOctTree(std::make_unique<TOctTree>())
{
    FShadeMode = smFlat;
    FMin = {0, 0, 0};
    FMax = {0, 0, 0};
    WireEvents();
}

TGLMesh::~TGLMesh() = default;

void TGLMesh::WireEvents()
{
    FVertices->OnVectorChange = [this](const T3DVector &V, int) { UpdateBounds(V); };
    FVertices->OnVectorAdd = [this](const T3DVector &, int) { FVertexNormals->Add(T3DVector{0, 0, 0}); };
    FVertices->OnVectorDelete = [this](const T3DVector &, int I) { FVertexNormals->Delete(I); };
    FTexture->FOnChange = [this](TGLBaseBitmap *) { FTexCoordsValid = false; };
}

void TGLMesh::InvalidateGeometry()
{
    FOctTreeValid = false;
    FVerticesSorted = false;
    FTexCoordsValid = false;
}

void TGLMesh::UpdateBounds(const T3DVector &V)
{
    if (FVertices->Count() == 1) {
        SetMin(V);
        SetMax(V);
    } else {
        SetMin(VectorMin(GetMin(), V));
        SetMax(VectorMax(GetMax(), V));
    }
    InvalidateGeometry();
}

void TGLMesh::RecalcBounds()
{
    SetMin({1.7e308, 1.7e308, 1.7e308});
    SetMax({-1.7e308, -1.7e308, -1.7e308});
    for (const T3DVector &v : *FVertices) {
        SetMin(VectorMin(GetMin(), v));
        SetMax(VectorMax(GetMax(), v));
    }
}

int TGLMesh::AddTriangle(const T3DVector &V0, const T3DVector &V1, const T3DVector &V2, TColor Color)
{
    // Room in every array first: a failed growth adds nothing anywhere.
    FVertices->Reserve(3);
    FVertexNormals->Reserve(3);
    FColors->Reserve(1);
    FFaceNormals->Reserve(1);
    const int t = FVertices->AddTriangleItems(V0, V1, V2);
    FColors->AddColor(Color);
    FFaceNormals->Add(TriangleNormal(V0, V1, V2));
    return t;
}

void TGLMesh::AppendTriangles(const T3DVector *Corners, const T3DVector *FaceNormals, int Count, TColor Color,
                              bool VertexNormals)
{
    if (Count <= 0)
        return;
    FVertices->Reserve(3 * Count);
    if (VertexNormals)
        FVertexNormals->Reserve(3 * Count);
    FColors->Reserve(Count);
    FFaceNormals->Reserve(Count);
    // Bounds in corner order, as the corner events of AddTriangle move them.
    const int first = FVertices->Count();
    T3DVector lo = first == 0 ? Corners[0] : GetMin(), hi = first == 0 ? Corners[0] : GetMax();
    for (const T3DVector *c = Corners, *end = Corners + 3 * std::size_t(Count); c != end; ++c) {
        lo = VectorMin(lo, *c);
        hi = VectorMax(hi, *c);
    }
    SetMin(lo);
    SetMax(hi);
    FVertices->SetCountToFill(first + 3 * Count);
    std::memcpy(FVertices->At(first), Corners, sizeof(T3DVector) * std::size_t(3 * Count));
    if (VertexNormals)
        FVertexNormals->SetCount(first + 3 * Count);
    const int faces = FFaceNormals->Count();
    FFaceNormals->SetCountToFill(faces + Count);
    std::memcpy(FFaceNormals->At(faces), FaceNormals, sizeof(T3DVector) * std::size_t(Count));
    const int colours = FColors->Count();
    FColors->SetCountToFill(colours + Count);
    for (TColorTriple *c = FColors->At(colours), *end = c + Count; c != end; ++c)
        *c = {{Color, Color, Color}};
    InvalidateGeometry();
}

void TGLMesh::AddQuad(const T3DVector &A, const T3DVector &B, const T3DVector &C, const T3DVector &D,
                      TColor Color)
{
    AddTriangle(A, B, D, Color);
    AddTriangle(B, C, D, Color);
}

void TGLMesh::AddFan(const T3DVector *P, int N, TColor Color)
{
    T3DVector sum{0, 0, 0};
    for (int k = 0; k < N; ++k)
        sum = VectorAdd(sum, P[k]);
    const T3DVector M = VectorDivideBy(sum, N);
    for (int k = 0; k < N - 1; ++k)
        AddTriangle(M, P[k], P[k + 1], Color);
    AddTriangle(M, P[N - 1], P[0], Color);
}

void TGLMesh::AddPentagon(const T3DVector P[5], TColor Color)
{
    AddFan(P, 5, Color);
}
void TGLMesh::AddHexagon(const T3DVector P[6], TColor Color)
{
    AddFan(P, 6, Color);
}

void TGLMesh::ReportProgress(const std::string &Msg, int Pos, int Total)
{
    if (!OnProgress || Total <= 0)
        return;
    if (Pos % (Total / 100 + 1) != 0)
        return;
    // 100 Pos / Total rounded to the nearest, halves away from zero.
    const std::int64_t num = 100 * std::int64_t(Pos);
    const int P = int((2 * num + Total) / (2 * std::int64_t(Total)));
    OnProgress(this, Msg, P);
}

void TGLMesh::CalcNormals(bool Smooth, double MaxAngle)
{
    ReportProgress("Setting Face Normals", 0, 1);
    CalcFaceNormals();
    VertexNormalsStage(Smooth, MaxAngle);
    ReportProgress("Done", 1, 1);
}

void TGLMesh::VertexNormalsStage(bool Smooth, double MaxAngle)
{
    if (Smooth) {
        // The stages keep their names; the corners are grouped by position cells, and
        // sorted only when the cells cannot tell the groups apart.
        ReportProgress("Sorting Vertices", 5, 10);
        ReportProgress("Setting Vertices Normals", 7, 10);
        CalcVertexNormals(MaxAngle);
    } else if (FVertexNormals->Count() != FVertices->Count())
        FVertexNormals->SetCount(FVertices->Count()); // appended without them
}

void TGLMesh::CalcNormalsKeepingFaces(bool Smooth, double MaxAngle)
{
    ReportProgress("Setting Face Normals", 0, 1);
    const int T = TriangleCount();
    if (FFaceNormals->Count() != T)
        CalcFaceNormals();
    else // only the positions a loop over every face reports
        for (std::int64_t t = 0; OnProgress && t < T; t += T / 100 + 1)
            ReportProgress("Face Normals", int(t), T);
    VertexNormalsStage(Smooth, MaxAngle);
    InvalidateDrawing();
    ReportProgress("Done", 1, 1);
}

void TGLMesh::CalcFaceNormals()
{
    FFaceNormals->Clear();
    const int T = TriangleCount();
    for (int t = 0; t < T; ++t) {
        T3DTriangle tri;
        FVertices->GetTriangle(t, tri);
        FFaceNormals->Add(TriangleNormal(tri));
        ReportProgress("Face Normals", int(t), T);
    }
}

int TGLMesh::CompareVertices(const T3DVector &A, const T3DVector &B)
{
    const double eps = 1e-11;
    double d = A.X - B.X;
    if (std::fabs(d) > eps)
        return d > 0 ? 1 : -1;
    d = A.Y - B.Y;
    if (std::fabs(d) > eps)
        return d > 0 ? 1 : -1;
    d = A.Z - B.Z;
    if (std::fabs(d) > eps)
        return d > 0 ? 1 : -1;
    return 0;
}

void TGLMesh::SortVertices()
{
    if (FVerticesSorted)
        return;
    const int n = FVertices->Count();
    FSortedVertices->Clear();
    FSortedVertices->SetCount(n);
    std::int32_t *idx = FSortedVertices->begin();
    for (int i = 0; i < n; ++i)
        idx[i] = i;
    // The tolerance comparison is not a strict weak ordering, so the array's own
    // quicksort (whose scans stop at the pivot) is used, never std::sort.
    const T3DVector *v = FVertices->begin();
    FSortedVertices->SortBy([v](const void *a, const void *b) {
        return CompareVertices(v[*static_cast<const std::int32_t *>(a)],
                               v[*static_cast<const std::int32_t *>(b)]);
    });
    FVerticesSorted = true;
}

bool TGLMesh::FindVertex(const T3DVector &V, int &Pos) const
{
    const T3DVector *v = FVertices->begin();
    const std::int32_t *idx = FSortedVertices->begin();
    int lo = 0, hi = FSortedVertices->Count() - 1;
    bool found = false;
    while (hi >= lo) {
        const int mid = (lo + hi) / 2;
        const int c = CompareVertices(v[idx[mid]], V);
        if (c < 0)
            lo = mid + 1;
        else {
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    Pos = lo;
    return found;
}

T3DVector TGLMesh::VertexNormal(int I, double MaxAngle) const
{
    T3DVector N{0, 0, 0};
    int count = 0;
    const T3DVector *v = FVertices->begin();
    const std::int32_t *idx = FSortedVertices->begin();
    const int n = FSortedVertices->Count();
    const T3DVector V = v[I];
    const int ti = I / 3 * 3;
    const T3DVector F = TriangleNormal(v[ti], v[ti + 1], v[ti + 2]);
    int p;
    FindVertex(V, p);
    for (; p < n; ++p) {
        const int j = idx[p];
        if (CompareVertices(V, v[j]) != 0)
            break;
        const int tj = j / 3 * 3;
        const T3DVector G = TriangleNormal(v[tj], v[tj + 1], v[tj + 2]);
        if (VectorAngle(F, G) * 180 / M_PI < MaxAngle)
            N = VectorAdd(N, G);
        ++count;
    }
    if (count > 0)
        N = VectorDivideBy(N, count);
    return N;
}

void TGLMesh::CalcVertexNormals(double MaxAngle)
{
    const int n = FVertices->Count();
    const bool faces = FFaceNormals->Count() == TriangleCount();
    // The cell method writes every corner's normal, or none when it gives up (the
    // sorted search then writes them all).
    FVertexNormals->SetCountToFill(n);
    if (FSortedSmoothing || !faces ||
        !SmoothCornerNormals(FVertices->begin(), FFaceNormals->begin(), std::size_t(3 * TriangleCount()),
                             MaxAngle, FVertexNormals->begin())) {
        CalcVertexNormalsSorted(MaxAngle);
        return;
    }
    // Only the positions a loop over every corner reports.
    for (std::int64_t i = 0; OnProgress && i < n; i += n / 100 + 1)
        ReportProgress("Vertex Normals", int(i), n);
}

void TGLMesh::CalcVertexNormalsSorted(double MaxAngle)
{
    SortVertices();
    const int n = FVertices->Count();
    FVertexNormals->SetCount(n);
    T3DVector *out = FVertexNormals->begin();
    for (int i = 0; i < n; ++i) {
        out[i] = VertexNormal(i, MaxAngle);
        ReportProgress("Vertex Normals", i, n);
    }
}

void TGLMesh::Clear()
{
    TGLRenderer::Clear();
    FVertices->Clear();
    FFaceNormals->Clear();
    FVertexNormals->Clear();
    FColors->Clear();
    FSortedVertices->Clear();
    FOctTreeValid = false;
    FTexCoordsValid = false;
    FVerticesSorted = false;
    SetMin({0, 0, 0});
    SetMax({0, 0, 0});
}

void TGLMesh::Assign(const TGLObject &Source)
{
    if (&Source == this)
        return;
    Clear();
    TGLRenderer::Assign(Source);
    if (const auto *m = dynamic_cast<const TGLMesh *>(&Source)) {
        FVertices->THugeArray::Assign(*m->FVertices);
        FFaceNormals->Assign(*m->FFaceNormals);
        FVertexNormals->Assign(*m->FVertexNormals);
        FColors->Assign(*m->FColors);
    }
}

void TGLMesh::TakeGeometry(TGLMesh &Source)
{
    if (&Source == this)
        return;
    Clear();
    std::swap(FVertices, Source.FVertices);
    std::swap(FFaceNormals, Source.FFaceNormals);
    std::swap(FVertexNormals, Source.FVertexNormals);
    std::swap(FColors, Source.FColors);
    // The corner events belong to the mesh that holds the array.
    WireEvents();
    Source.WireEvents();
    SetMin(Source.GetMin());
    SetMax(Source.GetMax());
    Source.Clear();
    InvalidateGeometry();
}

void TGLMesh::Merge(const TGLObject &Other)
{
    const auto *m = dynamic_cast<const TGLMesh *>(&Other);
    if (m == this) {
        // Folding a mesh into itself folds in a copy of what it was.
        TGLMesh copy;
        copy.Assign(*this);
        Merge(copy);
        return;
    }
    if (!m) {
        TGLRenderer::Merge(Other);
        return;
    }
    // Everything that can fail comes first: the inverse and room in every array.
    const T4DMatrix own = LocalMatrix(), other = m->LocalMatrix();
    const T4DMatrix inverse = MatrixInvert(own);
    FVertices->Reserve(m->FVertices->Count());
    FFaceNormals->Reserve(m->FFaceNormals->Count());
    FVertexNormals->Reserve(m->FVertexNormals->Count());
    FColors->Reserve(m->FColors->Count());
    TGLRenderer::Merge(Other);
    for (T3DVector &v : *FVertices)
        v = MatrixTransformPoint(own, v);
    // Appended corners fire no events; the vertex normals follow below.
    for (const T3DVector &v : *m->FVertices)
        FVertices->THuge3DVector::Add(MatrixTransformPoint(other, v));
    for (T3DVector &v : *FVertices)
        v = MatrixTransformPoint(inverse, v);
    const T4DMatrix turn = MatrixWithoutTranslation(MatrixMultiply(MatrixRemoveScale(other), inverse));
    for (const T3DVector &n : *m->FFaceNormals)
        FFaceNormals->Add(MatrixTransformPoint(turn, n));
    for (const T3DVector &n : *m->FVertexNormals)
        FVertexNormals->Add(MatrixTransformPoint(turn, n));
    FColors->AppendItems(*m->FColors);
    RecalcBounds();
    InvalidateGeometry();
}

TColor TGLMesh::GetColor() const
{
    return FColors->Count() == 0 ? clWhite : FColors->GetColor(0);
}

void TGLMesh::SetShadeMode(TShadeMode Mode)
{
    if (Mode != FShadeMode)
        FOctTreeValid = false;
    TGLRenderer::SetShadeMode(Mode);
}

void TGLMesh::SetColor(TColor Color)
{
    TGLRenderer::SetColor(Color);
    for (TColorTriple &c : *FColors)
        c = {{Color, Color, Color}};
    InvalidateDrawing();
}

TGLMesh *TGLMeshList::AddMesh()
{
    auto *m = new TGLMesh();
    m->SetName("Mesh-" + std::to_string(Count()));
    Add(m);
    return m;
}

void TGLMeshList::Assign(const TGLObjectList &Source)
{
    if (!dynamic_cast<const TGLMeshList *>(&Source)) {
        TGLObjectList::Assign(Source);
        return;
    }
    Clear();
    for (int i = 0; i < Source.Count(); ++i)
        AddMesh()->Assign(*Source.Item(i));
}
