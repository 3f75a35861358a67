/*
 * Keeps a triangle mesh as parallel arrays of corners, vertex normals and colours, and keeps its
 * bounds and derived data in step with them. Single triangles go through the corner array's
 * events, which add the matching normals and widen the box; the bulk routines write the arrays
 * directly and do that bookkeeping themselves. Changes of the corners end in InvalidateGeometry,
 * which drops the sorted order and the point numbers before the holder is told. Smoothing then
 * takes one of three routes: by the builder's point numbers, by position cells, or by a search of
 * the sorted corners. A builder therefore places its corners first, hands over point numbers next
 * and asks for normals last.
 */
#include "MeshData.h"

#include "MeshSmoothing.h"
#include "Progress.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

TMeshData::TMeshData()
    : FSortedVertices(std::make_unique<THugeInteger>(5)),
      FVertices(std::unique_ptr<THuge3DVectorEx>(THuge3DVectorEx::CreateForTriangles(5))),
      FVertexNormals(std::make_unique<TCornerNormals>(5)), FColors(std::make_unique<TGLColorArray>(5))
{
    WireEvents();
}

TMeshData::~TMeshData() = default;

// The callbacks capture this, so they must be set again whenever a corner array changes hands, as
// in SwapArrays; otherwise the array would update the bounds and normals of its former holder.
void TMeshData::WireEvents()
{
    THuge3DVectorEx &corners = FVertices.Edit();
    corners.OnVectorChange = [this](const T3DVector &V, int) { UpdateBounds(V); };
    // A zero normal joins each corner added through the events, which is why AddTriangle reserves
    // room for normals but never adds one itself.
    corners.OnVectorAdd = [this](const T3DVector &, int) {
        FVertexNormals.Edit().PerCorner().Add(T3DVector{0, 0, 0});
    };
    corners.OnVectorDelete = [this](const T3DVector &, int I) {
        FVertexNormals.Edit().PerCorner().Delete(I);
    };
}

// Point numbers given earlier are lost here, so SetCornerPoints has to follow the last change of
// the corners or of RecalcBounds. Only the flag of the sorted order is dropped; the old indices
// stay in FSortedVertices until SortVertices refills them.
void TMeshData::InvalidateGeometry()
{
    FCornerPoints.reset();
    FVerticesSorted = false;
    CornersChanged();
}

void TMeshData::SetTriangleColors(int T, TColor C0, TColor C1, TColor C2)
{
    FColors.Edit().SetColors(T, C0, C1, C2);
    ShadingChanged();
}

void TMeshData::SetVertexNormal(int I, const T3DVector &N)
{
    FVertexNormals.Edit().PerCorner().SetItem(I, N);
    ShadingChanged();
}

void TMeshData::SetVertexNormals(const THuge3DVector &Normals)
{
    if (Normals.Count() != FVertices->Count())
        throw std::invalid_argument("one vertex normal per corner expected");
    // A copy first: when it fails, the normals stay as they were.
    auto copy = std::make_unique<THuge3DVector>(5);
    copy->Assign(Normals);
    // The null entries mean one normal per corner, in corner order, instead of a shared list that
    // corners index.
    FVertexNormals.Edit().SetShared(std::move(copy), nullptr);
    ShadingChanged();
}

// Compacts the arrays in place. The write position kept never passes the read position t, so
// nothing unread is overwritten: with Keep = {1, 0, 1}, triangle 2 moves to slot 1 and its corners
// 6..8 go to 3..5.
int TMeshData::KeepTriangles(const std::vector<std::uint8_t> &Keep)
{
    const int count = TriangleCount();
    if (Keep.size() != std::size_t(count))
        throw std::invalid_argument("one entry per triangle expected");
    THuge3DVectorEx &corners = FVertices.Edit();
    TGLColorArray &colours = FColors.Edit();
    // Vertex normals are left out altogether until a builder's normals stage. Shared
    // normals stay where they are: the corners' entries move.
    const bool withVertexNormals = FVertexNormals->Count() == corners.Count();
    THugeInteger *entries = withVertexNormals ? FVertexNormals.Edit().EditEntries() : nullptr;
    THuge3DVector *vertexNormals =
        withVertexNormals && !entries ? &FVertexNormals.Edit().PerCorner() : nullptr;
    int kept = 0;
    for (int t = 0; t < count; ++t) {
        if (!Keep[std::size_t(t)])
            continue;
        if (kept != t) {
            for (int c = 0; c < 3; ++c) {
                *corners.At(3 * kept + c) = *corners.At(3 * t + c);
                if (vertexNormals)
                    *vertexNormals->At(3 * kept + c) = *vertexNormals->At(3 * t + c);
                if (entries)
                    *entries->At(3 * kept + c) = *entries->At(3 * t + c);
            }
            colours.SetItem(kept, colours.GetItem(t));
        }
        ++kept;
    }
    // With nothing removed no element has moved, so the bounds, the sorted order and the point
    // numbers still hold and the holder is not told.
    if (kept == count)
        return kept;
    corners.SetCount(3 * kept);
    if (vertexNormals)
        vertexNormals->SetCount(3 * kept);
    if (entries)
        entries->SetCount(3 * kept);
    colours.SetCount(kept);
    // RecalcBounds would leave its reversed starting box in place when there is no corner to
    // shrink it onto.
    if (kept == 0) {
        // As Clear leaves an empty mesh: bounds at the origin.
        SetMin({0, 0, 0});
        SetMax({0, 0, 0});
        InvalidateGeometry();
    } else
        RecalcBounds(); // forgets the cell grid, the sorted corners and what was drawn
    return kept;
}

// The old numbers go first, so a rejected set leaves none at all and the next smoothing groups by
// position. Points is taken by value and is destroyed when rejected.
void TMeshData::SetCornerPoints(std::unique_ptr<THugeInteger> Points, int PointCount)
{
    FCornerPoints.reset();
    if (!Points || Points->Count() != FVertices->Count() || PointCount < 0)
        return;
    // The numbers later serve as indices into the list of normals, so one bad number rejects the
    // whole set.
    for (const std::int32_t p : *Points)
        if (p < 0 || p >= PointCount)
            return;
    FCornerPoints = std::move(Points);
    FPointCount = PointCount;
}

void TMeshData::ReserveTriangles(int Triangles)
{
    // Only ever grows: a request below the present capacity changes nothing.
    const auto room = [](THugeArray &A, int N) {
        if (N > A.Capacity())
            A.SetCapacity(N);
    };
    room(FVertices.Edit(), 3 * Triangles);
    room(FVertexNormals.Edit().PerCorner(), 3 * Triangles);
}

// The box only widens here; a corner moved inwards leaves it as it was until RecalcBounds.
void TMeshData::UpdateBounds(const T3DVector &V)
{
    // The first corner replaces the box of the empty mesh. Merged with it instead, a single corner
    // at (5, 5, 5) would give a box reaching back to the origin.
    if (FVertices->Count() == 1) {
        SetMin(V);
        SetMax(V);
    } else {
        SetMin(VectorMin(GetMin(), V));
        SetMax(VectorMax(GetMax(), V));
    }
    InvalidateGeometry();
}

void TMeshData::RecalcBounds()
{
    // Starts with the box turned inside out, so that the first corner sets both ends.
    SetMin({1.7e308, 1.7e308, 1.7e308});
    SetMax({-1.7e308, -1.7e308, -1.7e308});
    for (const T3DVector &v : *FVertices) {
        SetMin(VectorMin(GetMin(), v));
        SetMax(VectorMax(GetMax(), v));
    }
    InvalidateGeometry(); // the grid spans the bounds
}

int TMeshData::AddTriangle(const T3DVector &V0, const T3DVector &V1, const T3DVector &V2, TColor Color)
{
    // Room in every array first: a failed growth adds nothing anywhere.
    THuge3DVectorEx &corners = FVertices.Edit();
    corners.Reserve(3);
    FVertexNormals.Edit().PerCorner().Reserve(3);
    FColors.Edit().Reserve(1, Color);
    const int t = corners.AddTriangleItems(V0, V1, V2);
    FColors.Edit().AddColor(Color);
    return t;
}

// Corners must not point into this mesh's own array, because Reserve can move it before the copy.
// All the room is reserved before the bounds or counts change, so a failed allocation leaves the
// mesh as it was.
void TMeshData::AppendTriangles(const T3DVector *Corners, int Count, TColor Color, bool VertexNormals)
{
    if (Count <= 0)
        return;
    THuge3DVectorEx &corners = FVertices.Edit();
    THuge3DVector *vertexNormals = VertexNormals ? &FVertexNormals.Edit().PerCorner() : nullptr;
    TGLColorArray &colours = FColors.Edit();
    corners.Reserve(3 * Count);
    if (vertexNormals)
        vertexNormals->Reserve(3 * Count);
    colours.Reserve(Count, Color);
    // Bounds in corner order, as the corner events of AddTriangle move them.
    const int first = FVertices->Count();
    // An empty mesh starts from the first new corner, since its stored box at the origin belongs
    // to no corner.
    T3DVector lo = first == 0 ? Corners[0] : GetMin(), hi = first == 0 ? Corners[0] : GetMax();
    for (const T3DVector *c = Corners, *end = Corners + 3 * std::size_t(Count); c != end; ++c) {
        lo = VectorMin(lo, *c);
        hi = VectorMax(hi, *c);
    }
    SetMin(lo);
    SetMax(hi);
    // The new corners hold nothing useful until the memcpy below, which writes every one of them.
    corners.SetCountToFill(first + 3 * Count);
    std::memcpy(corners.At(first), Corners, sizeof(T3DVector) * std::size_t(3 * Count));
    if (vertexNormals)
        vertexNormals->SetCount(first + 3 * Count);
    colours.AddColors(Color, Count);
    InvalidateGeometry();
}

// The holder is told before the caller has written the corners, so a CornersChanged override must
// not read them. The returned pointer lasts only until the corner array next grows. The vertex
// normals stay short of the corners until CalcNormals runs, and TGLMesh::Render draws no triangles
// in that state.
T3DVector *TMeshData::GrowTriangles(int Count, TColor Color, const T3DVector &Lo, const T3DVector &Hi)
{
    const int first = FVertices->Count();
    if (Count <= 0)
        return nullptr;
    THuge3DVectorEx &corners = FVertices.Edit();
    TGLColorArray &colours = FColors.Edit();
    corners.Reserve(3 * Count);
    colours.Reserve(Count, Color);
    corners.SetCountToFill(first + 3 * Count);
    colours.AddColors(Color, Count);
    SetMin(Lo);
    SetMax(Hi);
    InvalidateGeometry();
    return corners.At(first);
}

// The quad is split along B-D, and both halves run the same way round as A, B, C, D, so a flat
// convex quad gets equal face normals. Each triangle is all or nothing, the pair is not.
void TMeshData::AddQuad(const T3DVector &A, const T3DVector &B, const T3DVector &C, const T3DVector &D,
                        TColor Color)
{
    AddTriangle(A, B, D, Color);
    AddTriangle(B, C, D, Color);
}

// Makes N triangles around the mean M; N must be at least 1. For a pentagon they are (M, P0, P1)
// to (M, P3, P4), and the last one, (M, P4, P0), closes the ring.
void TMeshData::AddFan(const T3DVector *P, int N, TColor Color)
{
    T3DVector sum{0, 0, 0};
    for (int k = 0; k < N; ++k)
        sum = VectorAdd(sum, P[k]);
    const T3DVector M = VectorDivideBy(sum, N);
    for (int k = 0; k < N - 1; ++k)
        AddTriangle(M, P[k], P[k + 1], Color);
    AddTriangle(M, P[N - 1], P[0], Color);
}

void TMeshData::AddPentagon(const T3DVector P[5], TColor Color)
{
    AddFan(P, 5, Color);
}
void TMeshData::AddHexagon(const T3DVector P[6], TColor Color)
{
    AddFan(P, 6, Color);
}

void TMeshData::ReportProgress(const std::string &Msg, int Pos, int Total)
{
    if (!HearsStages() || Total <= 0)
        return;
    // Lets through about a hundred reports at most: a Total of 250 gives a stride of 3, a Total of
    // 10 a stride of 1.
    if (Pos % (Total / 100 + 1) != 0)
        return;
    // 100 Pos / Total rounded to the nearest, halves away from zero.
    const std::int64_t num = 100 * std::int64_t(Pos);
    // Integer rounding: 2 of 3 gives num = 200 and (400 + 3) / 6 = 67.
    const int P = int((2 * num + Total) / (2 * std::int64_t(Total)));
    ReportStage(Msg, P);
}

// Unlike ReportProgress this does not ask HearsStages first, so cancelling works even when nobody
// hears the stages. A stage resumed at From = 0.4 spreads its items over the rest: halfway through
// them it reports 0.4 + 0.6 * 0.5, or 70 percent.
void TMeshData::Step(const char *Msg, int Pos, int Total, double From)
{
    if (Total <= 0 || Pos % (Total / 100 + 1) != 0)
        return;
    if (From == 0) // 100 Pos / Total rounded to the nearest, halves away from zero
        StepPercent(Msg, int((200 * std::int64_t(Pos) + Total) / (2 * std::int64_t(Total))));
    else
        StepTo(Msg, From + (1 - From) * double(Pos) / double(Total));
}

void TMeshData::StepTo(const char *Msg, double Done)
{
    StepPercent(Msg, int(std::floor(100 * Done + 0.5)));
}

// OnCancel is asked even when ReportStep drops the report as a repeat. The exception leaves
// through CalcNormals, so "Done" is not reported after a cancel.
void TMeshData::StepPercent(const char *Msg, int Percent)
{
    ReportStep(Msg, Percent);
    if (OnCancel && OnCancel())
        throw EOperationCancelled();
}

// Keeps the pointer Msg, not its text, so Msg must outlive the stage; the callers here pass string
// literals. The null test has to come before strcmp.
void TMeshData::ReportStep(const char *Msg, int Percent)
{
    if (HearsStages() && (!FLastStep || std::strcmp(Msg, FLastStep) != 0 || Percent != FLastPercent)) {
        FLastStep = Msg;
        FLastPercent = Percent;
        ReportStage(Msg, Percent);
    }
}

void TMeshData::CalcNormals(bool Smooth, double MaxAngle)
{
    // Makes the first step of this run count as new, even if the last run ended on the same stage
    // and percentage.
    FLastStep = nullptr;
    ReportProgress("Setting Face Normals", 0, 1);
    StepTo("Face Normals", 1); // made from the corners when read
    VertexNormalsStage(Smooth, MaxAngle);
    ShadingChanged();
    ReportProgress("Done", 1, 1);
}

void TMeshData::VertexNormalsStage(bool Smooth, double MaxAngle)
{
    // Without Smooth, normals that already match the corners in number are kept as they are.
    if (Smooth) {
        // The stages keep their names; the corners are grouped by position cells, and
        // sorted only when the cells cannot tell the groups apart.
        ReportProgress("Sorting Vertices", 5, 10);
        ReportProgress("Setting Vertices Normals", 7, 10);
        CalcVertexNormals(MaxAngle);
    } else if (FVertexNormals->Count() != FVertices->Count()) {
        FVertexNormals.Edit().PerCorner().SetCount(FVertices->Count()); // appended without them
        ShadingChanged();
    }
}

// Equality within the tolerance does not carry over: X values 0, 0.8e-11 and 1.6e-11 are equal
// pairwise as neighbours, yet the first sorts before the third.
int TMeshData::CompareVertices(const T3DVector &A, const T3DVector &B)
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

// Sorts indices and leaves the corners in place, since a corner's position in the array tells its
// triangle. The result is reused until InvalidateGeometry clears the flag.
void TMeshData::SortVertices()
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

// SortVertices must have run since the last change of the corners. A match does not end the search
// but moves hi below it, so Pos lands on the first of equal corners: for X values 1, 2, 2, 3 and V
// at 2, Pos is 1. Pos equals the count when every corner is below V.
bool TMeshData::FindVertex(const T3DVector &V, int &Pos) const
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

// Needs the sorted corners and, being const, cannot sort them itself. The mean is not scaled back
// to unit length: with three corners at a point, one of them beyond MaxAngle, two normals are
// added and the sum is divided by 3.
T3DVector TMeshData::VertexNormal(int I, double MaxAngle) const
{
    T3DVector N{0, 0, 0};
    int count = 0;
    const T3DVector *v = FVertices->begin();
    const std::int32_t *idx = FSortedVertices->begin();
    const int n = FSortedVertices->Count();
    const T3DVector V = v[I];
    // Rounds down to the triangle's first corner: corner 7 belongs to the triangle that starts at
    // 6.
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
    // The run can be empty, because chains of nearly equal corners can mislead the search; the
    // normal is then zero.
    if (count > 0)
        N = VectorDivideBy(N, count);
    return N;
}

void TMeshData::CalcVertexNormals(double MaxAngle)
{
    const int n = FVertices->Count();
    // Told before the work starts, because a cancel or a failure can leave by exception with some
    // normals already rewritten.
    ShadingChanged();
    // The cell method reports its own steps (and asks whether to stop between them);
    // when it gives up, the sorted search goes on from where the reports got to.
    double reached = 0;
    // Returns the wish to stop instead of throwing, so the smoothing function that calls it
    // decides how to end.
    const auto step = [&](double Done) {
        reached = Done;
        ReportStep("Vertex Normals", int(std::floor(100 * Done + 0.5)));
        return OnCancel && OnCancel();
    };
    if (!FSortedSmoothing && FCornerPoints) {
        // The point numbers become the corners' entries in the list of normals.
        auto normals = std::make_unique<THuge3DVector>(5);
        try {
            SmoothPointNormals(FVertices->begin(), FCornerPoints->begin(), std::size_t(n),
                               std::size_t(FPointCount), MaxAngle, *normals, step);
        } catch (...) {
            FCornerPoints.reset(); // possibly entries in part
            throw;
        }
        // The move also leaves FCornerPoints null, so a later smoothing of the same corners groups
        // them by position.
        FVertexNormals.Edit().SetShared(std::move(normals), std::move(FCornerPoints));
        return;
    }
    // The cell method writes every corner's normal, or none when it gives up (the
    // sorted search then writes them all).
    FVertexNormals.Edit().PerCorner().SetCountToFill(n);
    if (!FSortedSmoothing) {
        // The cells take every face normal at hand: made here, dropped after.
        std::vector<T3DVector> faces(static_cast<std::size_t>(TriangleCount()));
        for (int t = 0; t < TriangleCount(); ++t)
            faces[std::size_t(t)] = FaceNormal(t);
        if (SmoothCornerNormals(FVertices->begin(), faces.data(), std::size_t(n), MaxAngle,
                                FVertexNormals.Edit().PerCorner().begin(), step))
            return;
    }
    // Passing on reached keeps the reported percentage from falling back when the method changes.
    SortedVertexNormals(MaxAngle, reached);
}

void TMeshData::CalcVertexNormalsSorted(double MaxAngle)
{
    SortedVertexNormals(MaxAngle, 0);
}

void TMeshData::SortedVertexNormals(double MaxAngle, double From)
{
    // Must come before the loop, as VertexNormal searches the sorted indices. Each corner walks
    // its whole run, so six corners at one point cost 36 visits.
    SortVertices();
    const int n = FVertices->Count();
    FVertexNormals.Edit().PerCorner().SetCount(n);
    ShadingChanged();
    // Taken after SetCount, which may move the array.
    T3DVector *out = FVertexNormals.Edit().PerCorner().begin();
    for (int i = 0; i < n; ++i) {
        Step("Vertex Normals", i, n, From);
        out[i] = VertexNormal(i, MaxAngle);
    }
}

void TMeshData::FillColors(TColor Color)
{
    FColors.Edit().Fill(Color);
    ShadingChanged();
}

void TMeshData::Clear()
{
    FVertices.Edit().Clear();
    FVertexNormals.Edit().Clear();
    FColors.Edit().Clear();
    FSortedVertices->Clear();
    SetMin({0, 0, 0});
    SetMax({0, 0, 0});
    // Comes last, so the holder finds the arrays already empty when it is told.
    InvalidateGeometry();
}

// Source's sorted order and point numbers are not copied; this data makes its own again when
// smoothing needs them.
void TMeshData::CopyArrays(const TMeshData &Source)
{
    FVertices.Edit().THugeArray::Assign(*Source.FVertices);
    FVertexNormals.Edit().Assign(*Source.FVertexNormals);
    FColors.Edit().Assign(*Source.FColors);
    SetMin(Source.GetMin());
    SetMax(Source.GetMax());
    InvalidateGeometry();
}

// Only the pointers change places, so no element is copied. Both sides drop their sorted order,
// because FSortedVertices is not exchanged and would index the other's corners.
void TMeshData::SwapArrays(TMeshData &Other)
{
    std::swap(FVertices.FArray, Other.FVertices.FArray);
    std::swap(FVertexNormals.FArray, Other.FVertexNormals.FArray);
    std::swap(FColors.FArray, Other.FColors.FArray);
    // The corner events belong to the data that holds the array.
    WireEvents();
    Other.WireEvents();
    std::swap(FLo, Other.FLo);
    std::swap(FHi, Other.FHi);
    InvalidateGeometry();
    Other.InvalidateGeometry();
}

// Other must be a different object, since its corners are read while this array grows. This data's
// corners go to the shared frame and return through Inverse, so they end where they began but for
// rounding, and their normals need no change.
void TMeshData::FoldIn(const TMeshData &Other, const T4DMatrix &Own, const T4DMatrix &Inverse,
                       const T4DMatrix &OtherMatrix)
{
    // Room in every array first.
    THuge3DVectorEx &corners = FVertices.Edit();
    corners.Reserve(Other.FVertices->Count());
    FVertexNormals.Edit().PerCorner().Reserve(Other.FVertexNormals->Count());
    FColors.Edit().ReserveFor(*Other.FColors);
    for (T3DVector &v : corners)
        v = MatrixTransformPoint(Own, v);
    // Appended corners fire no events; the vertex normals follow below.
    for (const T3DVector &v : *Other.FVertices)
        corners.THuge3DVector::Add(MatrixTransformPoint(OtherMatrix, v));
    // Covers the appended corners too, which takes them from the shared frame into this data's
    // own.
    for (T3DVector &v : corners)
        v = MatrixTransformPoint(Inverse, v);
    // Normals are directions, so the translation is dropped, and OtherMatrix's scale is removed so
    // that it does not stretch them. OtherMatrix comes first in the product, as it does for the
    // points.
    const T4DMatrix turn = MatrixWithoutTranslation(MatrixMultiply(MatrixRemoveScale(OtherMatrix), Inverse));
    for (int i = 0, n = Other.FVertexNormals->Count(); i < n; ++i)
        FVertexNormals.Edit().PerCorner().Add(MatrixTransformPoint(turn, Other.FVertexNormals->GetItem(i)));
    FColors.Edit().AppendItems(*Other.FColors);
    // The corners were written without events, so the box is made again here; this also tells the
    // holder once everything is in place.
    RecalcBounds();
}
