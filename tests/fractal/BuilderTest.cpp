#include "KestruneMandel.h"
#include "TestKit.h"

#include <vector>

namespace {
struct Recorder {
    std::vector<int> Bar;
    std::vector<std::string> Captions;
    std::vector<std::pair<std::string, int>> Status;
    Recorder()
    {
        BuildProgress = [this](int p) { Bar.push_back(p); };
        BuildCaption = [this](const std::string &c) { Captions.push_back(c); };
        BuildStatus = [this](TGLMesh *, const std::string &m, int p) { Status.emplace_back(m, p); };
    }
    ~Recorder()
    {
        BuildProgress = nullptr;
        BuildCaption = nullptr;
        BuildStatus = nullptr;
    }
};

TEST(Builder, StartValueMandelbulb)
{
    Recorder rec;
    TGLMesh mesh;
    BuildMandelbulb(mesh, TMandelbulbParams{}, false);
    // 100 i / 26 rounded, one call per slice, no 100 at the end.
    std::vector<int> expected;
    for (int i = 0; i < 26; ++i)
        expected.push_back(int((200 * i + 26) / 52));
    EXPECT_EQ(rec.Bar, expected);
    EXPECT_EQ(std::vector<int>(rec.Bar.begin(), rec.Bar.begin() + 6),
              (std::vector<int>{0, 4, 8, 12, 15, 19}));
    EXPECT_EQ(rec.Bar.back(), 96);
    EXPECT_EQ(rec.Captions, (std::vector<std::string>{"Building Mandelbulb"}));
    ASSERT_FALSE(rec.Status.empty());
    EXPECT_EQ(rec.Status.front(), (std::pair<std::string, int>{"Setting Face Normals", 0}));
    EXPECT_EQ(rec.Status.back(), (std::pair<std::string, int>{"Done", 100}));
    // The count the field and the tables give in IEEE double arithmetic (checked
    // against an independent implementation of the same steps).
    EXPECT_EQ(mesh.TriangleCount(), 5824);
    EXPECT_EQ(FractalParams.Power, 8);
    EXPECT_TRUE(bool(mesh.OnProgress));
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
    ASSERT_GT(a.TriangleCount(), 0);
    for (int t = 0; t < a.TriangleCount(); ++t) {
        T3DTriangle x, y;
        a.GetTriangle(t, x);
        b.GetTriangle(t, y);
        ASSERT_EQ(x[0], y[2]);
        ASSERT_EQ(x[1], y[1]);
        ASSERT_EQ(x[2], y[0]);
        ASSERT_TRUE(testkit::VectorNear(a.FFaceNormals->GetItem(t),
                                        VectorScale(b.FFaceNormals->GetItem(t), -1), 1e-9));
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
        FractalParams.Power = 5;
        TMandelboxParams p;
        p.Grid = 8;
        p.Iterations = c.Iterations;
        p.MinRadius = c.MinRadius;
        TGLMesh mesh;
        BuildMandelbox(mesh, p, false);
        EXPECT_EQ(mesh.TriangleCount(), 0);
        EXPECT_EQ(rec.Captions, (std::vector<std::string>{"Building Mandelbox"}));
        EXPECT_EQ(rec.Status.back(), (std::pair<std::string, int>{"Done", 100}));
        EXPECT_EQ(FractalParams.Power, 5); // the box leaves the bulb's degree alone
    }
}

TEST(Builder, StartValueMandelbox)
{
    TGLMesh mesh;
    BuildMandelbox(mesh, TMandelboxParams{}, false);
    EXPECT_EQ(FractalParams.Scale, 2);
    EXPECT_EQ(FractalParams.Escape, 4);
    EXPECT_EQ(mesh.TriangleCount(), 80152);
}

TEST(Builder, MandelboxKeepsThePartialSurfaceWhenSamplingFails)
{
    // A progress procedure that fails half way stands in for running out of memory.
    BuildProgress = [](int p) {
        if (p >= 50)
            throw std::bad_alloc();
    };
    TMandelboxParams p;
    p.Grid = 10;
    TGLMesh partial, whole;
    EXPECT_NO_THROW(BuildMandelbox(partial, p, false));
    BuildProgress = nullptr;
    BuildMandelbox(whole, p, false);
    EXPECT_GT(partial.TriangleCount(), 0);
    EXPECT_LT(partial.TriangleCount(), whole.TriangleCount());
    EXPECT_EQ(partial.FFaceNormals->Count(), partial.TriangleCount());

    // The bulb lets the same failure through.
    BuildProgress = [](int p) {
        if (p >= 50)
            throw std::bad_alloc();
    };
    TGLMesh bulb;
    EXPECT_THROW(BuildMandelbulb(bulb, TMandelbulbParams{}, false), std::bad_alloc);
    BuildProgress = nullptr;
}
} // namespace
