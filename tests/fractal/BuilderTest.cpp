/*
 * Runs whole Mandelbulb and Mandelbox builds and checks the mesh they leave, the calls they make
 * to the caller's report, and how they stop when cancelled or when a callback throws. Progress,
 * Caption and Status carry news out of a build, while Cancelled is the question through which a
 * test steers it. Several tests let one callback decide what another answers, so they depend on
 * the order in which a build makes its calls. A stopped build has to throw and leave the mesh
 * empty.
 */
#include "FractalStreams.h"
#include "TestKit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {
// Keeps the calls of each kind in the order they came, so a test can compare a whole sequence and
// not just the last value. The kinds go to separate lists, so the order between, say, a caption
// and a progress call is not kept.
struct Recorder {
    std::vector<int> Bar;
    std::vector<std::string> Captions;
    std::vector<std::pair<std::string, int>> Status;
    // The callbacks capture this, so the recorder must stay in place and outlive the build that
    // uses the report. No Cancelled is set: a recorded build runs to its end.
    TBuildReport Report()
    {
        TBuildReport r;
        r.Progress = [this](int p) { Bar.push_back(p); };
        r.Caption = [this](const std::string &c) { Captions.push_back(c); };
        r.Status = [this](TGLMesh *, const std::string &m, int p) { Status.emplace_back(m, p); };
        return r;
    }
};

TEST(Builder, StartValueMandelbulb)
{
    Recorder rec;
    TGLMesh mesh;
    BuildMandelbulb(mesh, TMandelbulbParams{}, false, rec.Report());
    // 100 i / 26 rounded, one call per slice, no 100 at the end.
    std::vector<int> expected;
    // Adding half the divisor before the integer division rounds to nearest: i = 1 gives 226 / 52
    // = 4, and the last slice, i = 25, gives 5026 / 52 = 96.
    for (int i = 0; i < 26; ++i)
        expected.push_back(int((200 * i + 26) / 52));
    EXPECT_EQ(rec.Bar, expected);
    EXPECT_EQ(std::vector<int>(rec.Bar.begin(), rec.Bar.begin() + 6),
              (std::vector<int>{0, 4, 8, 12, 15, 19}));
    EXPECT_EQ(rec.Bar.back(), 96);
    EXPECT_EQ(rec.Captions, (std::vector<std::string>{"Building Mandelbulb"}));
    // Stops the test here if nothing was reported, since front() and back() on an empty vector are
    // undefined.
    ASSERT_FALSE(rec.Status.empty());
    EXPECT_EQ(rec.Status.front(), (std::pair<std::string, int>{"Setting Face Normals", 0}));
    EXPECT_EQ(rec.Status.back(), (std::pair<std::string, int>{"Done", 100}));
    // The count the field and the tables give in IEEE double arithmetic (checked
    // against an independent implementation of the same steps).
    EXPECT_EQ(mesh.TriangleCount(), 5824);
    EXPECT_FALSE(bool(mesh.OnProgress)); // the report's procedures are not kept
    // One normal for each triangle corner, not one for each shared point.
    EXPECT_EQ(mesh.FVertexNormals->Count(), 3 * 5824);
}

TEST(Builder, ReverseSwapsFirstAndThirdCorners)
{
    TMandelbulbParams p;
    p.Grid = 12;
    TGLMesh a, b;
    BuildMandelbulb(a, p, false);
    BuildMandelbulb(b, p, true);
    ASSERT_EQ(a.TriangleCount(), b.TriangleCount());
    // Without triangles the loop below would compare nothing and pass.
    ASSERT_GT(a.TriangleCount(), 0);
    for (int t = 0; t < a.TriangleCount(); ++t) {
        T3DTriangle x, y;
        a.GetTriangle(t, x);
        b.GetTriangle(t, y);
        ASSERT_EQ(x[0], y[2]);
        ASSERT_EQ(x[1], y[1]);
        ASSERT_EQ(x[2], y[0]);
        // Swapping two corners reverses the winding, which flips the sign of the cross product, so
        // the two face normals must be opposite.
        ASSERT_TRUE(testkit::VectorNear(a.FaceNormal(t), VectorScale(b.FaceNormal(t), -1), 1e-9));
    }
}

TEST(Builder, MandelboxEdgeCases)
{
    struct Case {
        const char *Name;
        int Iterations;
        double MinRadius;
    } cases[] = {{"no iterations", 0, 0.5}, {"min radius 0", 4, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        Recorder rec;
        TMandelboxParams p;
        p.Grid = 8;
        p.Iterations = c.Iterations;
        p.MinRadius = c.MinRadius;
        TGLMesh mesh;
        BuildMandelbox(mesh, p, false, rec.Report());
        // Finding no surface is not an error: the build returns normally and still sends its
        // caption and the closing "Done".
        EXPECT_EQ(mesh.TriangleCount(), 0);
        EXPECT_EQ(rec.Captions, (std::vector<std::string>{"Building Mandelbox"}));
        EXPECT_EQ(rec.Status.back(), (std::pair<std::string, int>{"Done", 100}));
    }
}

TEST(Builder, StartValueMandelbox)
{
    TGLMesh mesh;
    BuildMandelbox(mesh, TMandelboxParams{}, false);
    EXPECT_EQ(mesh.TriangleCount(), 80152);
}

TEST(Builder, CancelAndOutOfMemoryLeaveAnEmptyMesh)
{
    // Cancel is asked before each slice; a failing progress procedure stands in for
    // running out of memory half way. Both fractals stop and keep nothing.
    struct Case {
        const char *Name;
        bool Box;
        bool Cancel; // else out of memory
    } cases[] = {{"bulb cancelled", false, true},
                 {"box cancelled", true, true},
                 {"bulb out of memory", false, false},
                 {"box out of memory", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        int slices = 0;
        TBuildReport report;
        report.Progress = [&](int p) {
            ++slices;
            // The default bulb has 26 slices, so its first value of 50 or more comes at i = 13:
            // 2626 / 52 = 50.
            if (!c.Cancel && p >= 50)
                throw std::bad_alloc();
        };
        // Turns true once the fifth progress call has been made, so the next question stops the
        // build. In the out of memory cases it stays false and only the exception can end the
        // build.
        report.Cancelled = [&] { return c.Cancel && slices == 5; };
        TGLMesh mesh;
        TMandelbulbParams bulb;
        TMandelboxParams box;
        box.Grid = 10;
        const auto build = [&] {
            if (c.Box)
                BuildMandelbox(mesh, box, false, report);
            else
                BuildMandelbulb(mesh, bulb, false, report);
        };
        if (c.Cancel) {
            EXPECT_THROW(build(), EOperationCancelled);
            EXPECT_EQ(slices, 5); // stopped before the sixth slice
        } else
            EXPECT_THROW(build(), std::bad_alloc);
        EXPECT_EQ(mesh.TriangleCount(), 0);
        EXPECT_EQ(mesh.FVertices->Count(), 0);
        EXPECT_FALSE(bool(mesh.OnProgress));
    }
}

TEST(Builder, CancelIsAskedWithinASlice)
{
    // The third question comes in the first slice (between its rows) with either method.
    for (TBuildMethod method : {bmGrid, bmReference}) {
        SCOPED_TRACE(int(method));
        int asked = 0, slices = 0;
        TBuildReport report;
        report.Progress = [&](int) { ++slices; };
        report.Cancelled = [&] { return ++asked >= 3; };
        TGLMesh mesh;
        TMandelbulbParams p;
        p.Grid = 40;
        EXPECT_THROW(BuildMandelbulb(mesh, p, false, report, method), EOperationCancelled);
        // If the build asked only once before each slice, the third question would come after two
        // progress calls; at most one shows that it also asks between rows.
        EXPECT_LE(slices, 1);
        EXPECT_EQ(mesh.TriangleCount(), 0);
    }
}

TEST(Builder, BuildsSideBySideEachUseTheirOwnParameters)
{
    // The first build waits half way until the second has started and set up its
    // fractal; both must still give what each gives alone.
    TMandelbulbParams eight, three;
    eight.Grid = three.Grid = 30;
    three.Degree = 3;
    three.Iterations = 5;
    TGLMesh aloneEight, aloneThree;
    BuildMandelbulb(aloneEight, eight, false);
    BuildMandelbulb(aloneThree, three, false);
    // The two fractals must differ in size, or a build that picked up the other's parameters could
    // go unnoticed.
    ASSERT_NE(aloneEight.TriangleCount(), aloneThree.TriangleCount());

    std::mutex lock;
    std::condition_variable changed;
    bool secondStarted = false;
    TGLMesh first, second;
    TBuildReport waits;
    // Holds the first build inside its own callback from 50 percent on, while it still has slices
    // to compute. The flag is never reset, so later calls pass straight through.
    waits.Progress = [&](int p) {
        if (p < 50)
            return;
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return secondStarted; });
    };
    TBuildReport tells;
    tells.Progress = [&](int) {
        std::lock_guard<std::mutex> hold(lock);
        // Set under the same lock the waiting build uses for its test, so the wake-up cannot fall
        // between that test and the wait.
        secondStarted = true;
        changed.notify_all();
    };
    std::thread a([&] { BuildMandelbulb(first, eight, false, waits); });
    std::thread b([&] { BuildMandelbulb(second, three, false, tells); });
    a.join();
    b.join();
    ASSERT_EQ(first.TriangleCount(), aloneEight.TriangleCount());
    ASSERT_EQ(second.TriangleCount(), aloneThree.TriangleCount());
    // Compares bytes, so even a last-bit difference in one coordinate fails. The counts asserted
    // above make the length valid for both arrays.
    EXPECT_EQ(std::memcmp(first.FVertices->Data(), aloneEight.FVertices->Data(),
                          sizeof(T3DVector) * std::size_t(first.FVertices->Count())),
              0);
    EXPECT_EQ(std::memcmp(second.FVertices->Data(), aloneThree.FVertices->Data(),
                          sizeof(T3DVector) * std::size_t(second.FVertices->Count())),
              0);
}

TEST(Builder, AHugeIterationCountStillStopsOnCancel)
{
    // Every corner inside takes minutes; the inside ball comes in closed form.
    for (const bool box : {false, true}) {
        SCOPED_TRACE(box ? "box" : "bulb");
        std::atomic<bool> cancel{false};
        TBuildReport report;
        report.Cancelled = [&cancel] { return cancel.load(); };
        std::chrono::steady_clock::time_point asked;
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            // Written before cancel is set and read only after join(), so the plain variable needs
            // no lock of its own.
            asked = std::chrono::steady_clock::now();
            cancel = true;
        });
        TGLMesh mesh;
        try {
            if (box) {
                TMandelboxParams p;
                p.Grid = 20;
                p.Iterations = 2147483647;
                BuildMandelbox(mesh, p, false, report);
            } else {
                TMandelbulbParams p;
                p.Grid = 20;
                p.Iterations = 2147483647;
                BuildMandelbulb(mesh, p, false, report);
            }
            // Records the failure without leaving the test, because destroying a thread that has
            // not been joined would terminate the program.
            ADD_FAILURE() << "the build ended";
        } catch (const EOperationCancelled &) {
        }
        // Taken before join(), so the time spent waiting for the other thread is not counted as
        // the build's.
        const auto stopped = std::chrono::steady_clock::now();
        canceller.join();
        EXPECT_LT(stopped - asked, std::chrono::seconds(5));
        EXPECT_EQ(mesh.TriangleCount(), 0);
    }
}

TEST(Builder, TheNormalsStageStopsWithinItsFirstStep)
{
    for (TBuildMethod method : {bmGrid, bmReference}) {
        SCOPED_TRACE(int(method));
        std::vector<std::string> status;
        TBuildReport report;
        report.Status = [&](TGLMesh *, const std::string &Msg, int) { status.push_back(Msg); };
        // Stays false through the grid stage, which sends no status, and turns true with the first
        // status message, so the cancel lands in the normals stage.
        report.Cancelled = [&] { return !status.empty(); };
        TGLMesh mesh;
        EXPECT_THROW(BuildMandelbulb(mesh, TMandelbulbParams{}, false, report, method), EOperationCancelled);
        // Asked to stop at its first report, the stage ends before the vertex normals.
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.front(), "Setting Face Normals");
        EXPECT_EQ(std::count(status.begin(), status.end(), "Vertex Normals"), 0) << status.back();
        EXPECT_EQ(std::count(status.begin(), status.end(), "Done"), 0);
        EXPECT_EQ(mesh.TriangleCount(), 0);
        EXPECT_FALSE(bool(mesh.OnProgress));
    }
}
} // namespace
