// The build request: the Mandelbulb and the Mandelbox through their table entries give
// the triangles and normals their own builders give, in memory and streamed, at every
// thread count; ranges of slices joined in order give the whole build's stream; what a
// request may not ask for is refused naming it.
#include "FormulaTable.h"
#include "FractalStreams.h"
#include "RequestBuild.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
// The raw bytes of a mesh's corners, colours and normals.
std::vector<unsigned char> MeshBytes(const TGLMesh &M)
{
    std::vector<unsigned char> out;
    // Works on raw bytes, so two meshes compare equal only if every number has the same bits: 0.0
    // and -0.0 differ here although == calls them equal.
    const auto add = [&out](const void *Data, std::size_t Bytes) {
        const auto *b = static_cast<const unsigned char *>(Data);
        out.insert(out.end(), b, b + Bytes);
    };
    // Read as one block of Count() vectors, which relies on the list keeping its T3DVectors back
    // to back.
    add(M.FVertices->Data(), sizeof(T3DVector) * std::size_t(M.FVertices->Count()));
    for (int i = 0; i < M.FVertexNormals->Count(); ++i) {
        const T3DVector n = M.FVertexNormals->GetItem(i);
        add(&n, sizeof n);
    }
    return out;
}

// A sink that keeps every corner and the count of corners at each slice's end.
struct TKeptStream {
    std::vector<T3DVector> Corners;
    // Running totals, not counts per slice: slices of 2, 0 and 1 triangles leave 6, 6 and 9, so an
    // empty slice shows as a repeated number.
    std::vector<std::size_t> SliceEnds;
    // The callbacks hold this, so the TKeptStream must outlive every sink taken from it and must
    // not move meanwhile. A second sink from the same object appends to the same vectors, which is
    // how ranges are joined below.
    TSurfaceSink Sink()
    {
        TSurfaceSink s;
        s.Triangles = [this](const T3DVector *C, std::size_t N) {
            // N counts triangles while C points at corners, hence three vectors for each triangle.
            Corners.insert(Corners.end(), C, C + 3 * N);
        };
        s.SliceEnd = [this] { SliceEnds.push_back(Corners.size()); };
        return s;
    }
};

bool SameCorners(const std::vector<T3DVector> &A, const std::vector<T3DVector> &B)
{
    // The sizes are compared first because memcmp reads A's length from both vectors and would run
    // past a shorter B.
    return A.size() == B.size() && std::memcmp(A.data(), B.data(), A.size() * sizeof(T3DVector)) == 0;
}

struct TSurfaceCase {
    const char *Name;
    bool Closed;
    int Refine;
    bool Base, Lowest;
    // Nonzero just in the "base height" case, the one case where Lowest is false and the base is
    // placed by a height of its own.
    double Height;
    bool Reverse;
};
const TSurfaceCase SurfaceCases[] = {
    {"plain", false, 0, false, true, 0, false},      {"reversed", false, 0, false, true, 0, true},
    {"closed", true, 0, false, true, 0, false},      {"refined closed", true, 6, false, true, 0, false},
    {"lowest tenth", true, 0, true, true, 0, false}, {"base height", false, 3, true, false, -0.3, false},
};

// Sets the old parameters and the new request in the same statements, so the two sides of a
// comparison cannot drift apart. It is a template because both fractals' parameter structs use the
// same field names.
template <typename Params> void ApplyCase(Params &P, TBuildRequest &R, const TSurfaceCase &C, int Grid)
{
    P.Grid = R.Grid = Grid;
    P.Closed = R.Closed = C.Closed;
    P.Refine = R.RefineSteps = C.Refine;
    P.Base = R.Base = C.Base;
    P.BaseAtLowestTenth = R.BaseAtLowestTenth = C.Lowest;
    P.BaseHeight = R.BaseHeight = C.Height;
    // Only the request has a field for this; the old builders and streamers take c.Reverse as an
    // argument of their own.
    R.Reverse = C.Reverse;
}

TEST(BuildRequest, TheTwoFractalsGiveWhatTheirBuildersGiveAtEveryThreadCount)
{
    for (const TSurfaceCase &c : SurfaceCases)
        for (const int threads : {1, 3, 0}) {
            SCOPED_TRACE(std::string(c.Name) + ", threads " + std::to_string(threads));
            TMandelbulbParams bulb;
            bulb.Degree = 7;
            TBuildRequest bulbRequest = StartRequest(MandelbulbFormula());
            // Values go by name and carry three numbers; a parameter that takes a single number
            // uses the first. Parameters not named here, such as the iterations, keep the start
            // values, so those must agree with the defaults in TMandelbulbParams as well.
            bulbRequest.Values = {{"power", {7, 0, 0}}};
            bulbRequest.Threads = threads;
            ApplyCase(bulb, bulbRequest, c, 28);
            TMandelboxParams box;
            box.Scale = -1.6;
            box.MinRadius = 0.4;
            TBuildRequest boxRequest = StartRequest(MandelboxFormula());
            // Must repeat the two numbers just given to box, or the comparison would be between
            // two different surfaces.
            boxRequest.Values = {{"scale", {-1.6, 0, 0}}, {"min-radius", {0.4, 0, 0}}};
            boxRequest.Threads = threads;
            ApplyCase(box, boxRequest, c, 24);

            TGLMesh oldBulb, newBulb, oldBox, newBox;
            BuildMandelbulb(oldBulb, bulb, c.Reverse);
            BuildRequested(bulbRequest, newBulb);
            BuildMandelbox(oldBox, box, c.Reverse);
            BuildRequested(boxRequest, newBox);
            // Two empty meshes would also compare equal, so both surfaces must first be shown to
            // have a fair number of triangles.
            ASSERT_GT(oldBulb.TriangleCount(), 100);
            ASSERT_GT(oldBox.TriangleCount(), 100);
            EXPECT_EQ(MeshBytes(newBulb), MeshBytes(oldBulb));
            EXPECT_EQ(MeshBytes(newBox), MeshBytes(oldBox));

            TKeptStream oldBulbStream, newBulbStream, oldBoxStream, newBoxStream;
            StreamMandelbulb(bulb, c.Reverse, oldBulbStream.Sink());
            // Set only after the build in memory above: with a sink the triangles go to the
            // callbacks and the mesh passed along stays empty, as the next checks show.
            bulbRequest.Sink = newBulbStream.Sink();
            TGLMesh untouched;
            const TBuildResult streamed = BuildRequested(bulbRequest, untouched);
            EXPECT_EQ(untouched.TriangleCount(), 0);
            EXPECT_EQ(streamed.Triangles, oldBulb.TriangleCount());
            StreamMandelbox(box, c.Reverse, oldBoxStream.Sink());
            boxRequest.Sink = newBoxStream.Sink();
            BuildRequested(boxRequest, untouched);
            EXPECT_TRUE(SameCorners(newBulbStream.Corners, oldBulbStream.Corners));
            // Equal corners alone would not notice a slice end reported too early or too late; the
            // running totals do.
            EXPECT_EQ(newBulbStream.SliceEnds, oldBulbStream.SliceEnds);
            EXPECT_TRUE(SameCorners(newBoxStream.Corners, oldBoxStream.Corners));
            EXPECT_EQ(newBoxStream.SliceEnds, oldBoxStream.SliceEnds);
        }
}

TEST(BuildRequest, RangesOfSlicesJoinIntoTheWholeBuildInOrder)
{
    struct TCase {
        const char *Formula;
        bool Closed;
        int Refine;
        bool Base;
    } cases[] = {
        {"mandelbulb", false, 0, false}, {"mandelbulb", true, 6, true}, {"mandelbox", true, 4, false},
        {"juliabulb", false, 5, false},  {"menger", true, 0, false},
    };
    for (const TCase &c : cases)
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::string(c.Formula) + ", threads " + std::to_string(threads));
            // The result is dereferenced unchecked, so each name in the cases must be in the
            // table; FindFormula gives null for one that is not.
            TBuildRequest r = StartRequest(*FindFormula(c.Formula));
            r.Grid = 30;
            r.Closed = c.Closed;
            r.RefineSteps = c.Refine;
            r.Base = c.Base;
            r.Threads = threads;
            TKeptStream whole;
            r.Sink = whole.Sink();
            TGLMesh none;
            BuildRequested(r, none);
            // A closed build has two slices more than the grid: at grid 30 it streams 32, an open
            // one 30.
            const int slices = r.Grid + (r.Closed ? 2 : 0);
            ASSERT_EQ(int(whole.SliceEnds.size()), slices);
            ASSERT_GT(whole.Corners.size(), 300u);
            // Uneven ranges, a single slice among them, one starting at slice 1.
            TKeptStream joined;
            // Each neighbouring pair is one range with its end left out: 0 to 1, 1 to 2, 2 to 13,
            // 13 to 14, then 14 to the last slice. Together they cover each slice exactly once.
            const int cuts[] = {0, 1, 2, 13, 14, slices};
            for (std::size_t k = 0; k + 1 < std::size(cuts); ++k) {
                r.FirstSlice = cuts[k];
                r.EndSlice = cuts[k + 1];
                // Taken from the same joined object for every range, so the corners follow on from
                // those of the range before.
                r.Sink = joined.Sink();
                BuildRequested(r, none);
                // Ends add up over the ranges: after the range 2 to 13 there must be 13 of them.
                // This needs each slice to report its end even when it gave no triangles.
                ASSERT_EQ(int(joined.SliceEnds.size()), cuts[k + 1]);
            }
            EXPECT_TRUE(SameCorners(joined.Corners, whole.Corners));
            EXPECT_EQ(joined.SliceEnds, whole.SliceEnds);
        }
}

TEST(BuildRequest, WhatCannotBeBuiltIsRefusedNamingIt)
{
    // Serves twice: each case changes a copy of it, and the untouched request is built after every
    // refusal.
    const TBuildRequest start = StartRequest(MandelbulbFormula());
    struct TCase {
        const char *Name;
        // A plain function pointer, so the lambdas below cannot capture anything and work on the
        // request alone.
        void (*Change)(TBuildRequest &);
        // Only a part of the expected message, looked up with find, so the rest of the wording may
        // change freely.
        const char *Says;
    } cases[] = {
        {"unknown formula", [](TBuildRequest &R) { R.Formula = "teapot"; }, "no formula teapot"},
        {"unknown parameter",
         [](TBuildRequest &R) {
             R.Values = {{"zoom", {1, 0, 0}}};
         },
         "no parameter zoom"},
        {"outside its range",
         [](TBuildRequest &R) {
             R.Values = {{"power", {65, 0, 0}}};
         },
         "power is 65"},
        {"not whole",
         [](TBuildRequest &R) {
             R.Values = {{"iterations", {2.5, 0, 0}}};
         },
         "not a whole number"},
        {"parts of no hybrid",
         [](TBuildRequest &R) {
             R.Parts = {{"mandelbox", 1, {}}};
         },
         "no hybrid"},
        {"empty box", [](TBuildRequest &R) { R.Max.Y = R.Min.Y; }, "maximum Y"},
        {"grid too fine", [](TBuildRequest &R) { R.Grid = MaxGridSize + 1; }, "the grid (1001)"},
        {"refine steps", [](TBuildRequest &R) { R.RefineSteps = MaxRefineSteps + 1; }, "refine steps"},
        {"base above the box",
         [](TBuildRequest &R) {
             // The three fields belong together: a base is wanted, it is not placed at the lowest
             // tenth, and so its own height is what gets checked against the box.
             R.Base = true;
             R.BaseAtLowestTenth = false;
             R.BaseHeight = 5;
         },
         "base height"},
        {"range in memory", [](TBuildRequest &R) { R.EndSlice = 3; }, "only streamed"},
        {"empty range",
         [](TBuildRequest &R) {
             // Makes the request a streamed one. Without a sink this would be the "range in
             // memory" case again, and the range itself would not be what is tested.
             R.Sink.Triangles = [](const T3DVector *, std::size_t) {};
             // The end is not part of the range, so 4 to 4 holds no slice.
             R.FirstSlice = R.EndSlice = 4;
         },
         "not a range"},
        {"range past the grid",
         [](TBuildRequest &R) {
             R.Sink.Triangles = [](const T3DVector *, std::size_t) {};
             // An open build has as many slices as its grid, so this end lies one slice too far.
             R.EndSlice = R.Grid + 1;
         },
         "not a range"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TBuildRequest r = start;
        c.Change(r);
        // RequestProblem tells the reason without building; BuildRequested must then turn down the
        // same request by throwing, before it puts anything into the mesh.
        EXPECT_NE(RequestProblem(r).find(c.Says), std::string::npos) << RequestProblem(r);
        TGLMesh mesh;
        EXPECT_THROW(BuildRequested(r, mesh), std::invalid_argument);
        EXPECT_EQ(mesh.TriangleCount(), 0);
        // The same request made whole again builds.
        BuildRequested(start, mesh);
        EXPECT_GT(mesh.TriangleCount(), 0);
    }
}

// Cancelled at every stage (before the first slice, halfway through the slices, in the
// normals), in memory and streamed: nothing is left, and the same request then builds
// the same whole surface.
TEST(BuildRequest, ACancelledBuildLeavesNothingAndTheNextIsWhole)
{
    TBuildRequest r = StartRequest(MandelboxFormula());
    r.Grid = 30;
    r.RefineSteps = 4;
    TGLMesh whole;
    BuildRequested(r, whole);
    ASSERT_GT(whole.TriangleCount(), 100);
    enum TStage { csStart, csHalfway, csNormals };
    for (const TStage stage : {csStart, csHalfway, csNormals})
        for (const bool streamed : {false, true}) {
            if (streamed && stage == csNormals)
                continue; // a streamed build has no normals stage
            SCOPED_TRACE("stage " + std::to_string(int(stage)) + (streamed ? ", streamed" : ""));
            TBuildRequest c = r;
            TKeptStream kept;
            if (streamed)
                c.Sink = kept.Sink();
            // Atomic because the callbacks may run on another thread than the test. For csStart it
            // is true from the outset, so the first question is already answered with a cancel.
            std::atomic<bool> stop{stage == csStart};
            TBuildReport report;
            report.Cancelled = [&stop] { return stop.load(); };
            report.Progress = [&stop, stage](int Percent) {
                // At or above 50 rather than equal to it, since the reported percentages move in
                // steps and need not hit 50.
                if (stage == csHalfway && Percent >= 50)
                    stop = true;
            };
            report.Status = [&stop, stage](TGLMesh *, const std::string &, int) {
                // Relies on status texts coming from the normals stage, so the first of them sets
                // the flag while the slices are already done.
                if (stage == csNormals)
                    stop = true;
            };
            TGLMesh mesh;
            EXPECT_THROW(BuildRequested(c, mesh, report), EOperationCancelled);
            EXPECT_EQ(mesh.TriangleCount(), 0);
            // Checked for this stage only: a stream stopped halfway may already have handed over
            // corners, and those cannot be taken back.
            if (stage == csStart) {
                EXPECT_TRUE(kept.Corners.empty());
            }
            TGLMesh again;
            // Built from r, not c, since c may carry the sink, and without the report, whose flag
            // may still say stop.
            BuildRequested(r, again);
            EXPECT_EQ(MeshBytes(again), MeshBytes(whole));
        }
}

TEST(BuildRequest, AHybridTakesItsPartsByName)
{
    TBuildRequest r = StartRequest(HybridFormula());
    r.Grid = 24;
    // Each part gives a formula name, its number of steps and the values to change. The empty list
    // leaves the Mandelbulb at its start values, which is checked further down.
    r.Parts = {{"mandelbox", 1, {{"scale", {-1.5, 0, 0}}}}, {"mandelbulb", 2, {}}};
    const TFormulaValues v = RequestValues(r);
    ASSERT_EQ(v.Parts.size(), 2u);
    EXPECT_EQ(v.Parts[0].Formula, &MandelboxFormula());
    // Numbers is one flat list, so a parameter is found through its offset and not by name.
    EXPECT_EQ(v.Parts[0].Numbers[std::size_t(ParamOffset(MandelboxFormula(), "scale"))], -1.5);
    EXPECT_EQ(v.Parts[1].Steps, 2);
    EXPECT_EQ(v.Parts[1].Numbers, StartValues(MandelbulbFormula()).Numbers);
    TGLMesh mesh;
    BuildRequested(r, mesh);
    EXPECT_GT(mesh.TriangleCount(), 100);
    // The two valid parts stay in place, so the message must pick out the third one and name its
    // formula along with the unknown parameter.
    r.Parts.push_back({"juliabulb", 1, {{"speed", {1, 0, 0}}}});
    EXPECT_NE(RequestProblem(r).find("juliabulb has no parameter speed"), std::string::npos);
}
} // namespace
