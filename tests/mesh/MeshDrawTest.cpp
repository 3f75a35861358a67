// The mesh's drawing through vertex arrays, checked for real (Mesa under Xvfb) against
// a mesh that sends the same triangles one corner at a time, in the grid's order, the
// way the arrays must reproduce: the pictures of both must match in every shade mode,
// with per-corner colours, textures, transparency, culled cells and triangles that
// overlap in the same plane (where only the drawing order decides what shows).
#include "GLShapes.h"
#include "GLTexture.h"
#include "OpenGL15.h"
#include "ViewTestKit.h"

#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <tuple>

using namespace viewkit;

namespace {
// Sends every visible triangle corner by corner: face normal and first colour in wire
// and flat shading, each corner's own normal and colour in smooth shading, explicit
// texture coordinates when the texture has them.
class TCornerByCornerMesh : public TGLMesh {
  public:
    void Render() override
    {
        TAttribGuard saved;
        TOctTree grid;
        grid.SetBounds(MakeBox(GetMin(), GetMax()));
        for (int t = 0; t < TriangleCount(); ++t) {
            T3DTriangle tri;
            GetTriangle(t, tri);
            grid.AddTriangle(tri, t);
        }
        FTexture->ComputeTexCoords(*FVertices, GetMin(), GetMax());
        TGLRenderer::Render();
        grid.Cull();
        switch (FShadeMode) {
        case smWire:
            GL::glShadeModel(GL_FLAT);
            grid.ForEachVisible(Wire, this);
            break;
        case smFlat:
            GL::glShadeModel(GL_FLAT);
            GL::glBegin(GL_TRIANGLES);
            grid.ForEachVisible(Flat, this);
            GL::glEnd();
            break;
        case smSmooth:
            GL::glShadeModel(GL_SMOOTH);
            GL::glBegin(GL_TRIANGLES);
            grid.ForEachVisible(Smooth, this);
            GL::glEnd();
            break;
        }
    }

  private:
    void Color(TColor C) const
    {
        float r, g, b;
        ColorToGL(C, r, g, b);
        GL::glColor4f(r, g, b, GLfloat(Alpha()));
    }
    void TexCoord(int I) const
    {
        if (FTexture->FMapping == tmExplicit && I < FTexture->FTexCoords->Count()) {
            const T2DVector uv = FTexture->FTexCoords->GetItem(I);
            GL::glTexCoord2f(GLfloat(uv.X), GLfloat(uv.Y));
        }
    }
    static void Wire(void *Target, int T, int)
    {
        auto *m = static_cast<TCornerByCornerMesh *>(Target);
        m->Color(m->FColors->GetColor(T));
        GL::glBegin(GL_LINE_LOOP);
        for (int k = 0; k < 3; ++k)
            GL::glVertex3dv(&m->FVertices->At(3 * T + k)->X);
        GL::glEnd();
    }
    static void Flat(void *Target, int T, int)
    {
        auto *m = static_cast<TCornerByCornerMesh *>(Target);
        m->Color(m->FColors->GetColor(T));
        const T3DVector face = m->FaceNormal(T);
        GL::glNormal3dv(&face.X);
        for (int k = 0; k < 3; ++k) {
            m->TexCoord(3 * T + k);
            GL::glVertex3dv(&m->FVertices->At(3 * T + k)->X);
        }
    }
    static void Smooth(void *Target, int T, int)
    {
        auto *m = static_cast<TCornerByCornerMesh *>(Target);
        for (int k = 0; k < 3; ++k) {
            GL::glNormal3dv(&m->FVertexNormals->At(3 * T + k)->X);
            m->Color(m->FColors->At(T)->C[k]);
            m->TexCoord(3 * T + k);
            GL::glVertex3dv(&m->FVertices->At(3 * T + k)->X);
        }
    }
};

// A torus whose corners all have colours of their own, then triangles lying in one
// plane in front of it: a large cyan one spanning cells (so drawn after every cell),
// then a blue and a green one overlapping inside one cell.
void FillScene(TGLMesh &M)
{
    AddTorus(M, 18, 14, nullptr);
    const TColor palette[] = {0x2040E0, 0x20C040, 0xE04020, 0xC0C0C0, 0x8020A0};
    for (int t = 0; t < M.TriangleCount(); ++t)
        M.SetTriangleColors(t, palette[t % 5], palette[(t + 1) % 5], palette[(t + 3) % 5]);
    M.AddTriangle({-0.2, -0.3, 0.8}, {0.6, -0.3, 0.8}, {0.2, 0.6, 0.8}, 0xFFFF00);
    M.AddTriangle({0.03, 0.03, 0.8}, {0.25, 0.03, 0.8}, {0.14, 0.25, 0.8}, clBlue);
    M.AddTriangle({0.09, 0.06, 0.8}, {0.33, 0.06, 0.8}, {0.21, 0.33, 0.8}, 0x00FF00);
    M.CalcNormals();
    M.SetTwoSided(true);
}

// Numbers the corners by their positions (to 1e-9) and smooths again: the normals are
// then kept once per point, as a grid-built surface keeps them.
void ShareNormalsByPosition(TGLMesh &M)
{
    std::map<std::tuple<long long, long long, long long>, int> at;
    auto numbers = std::make_unique<THugeInteger>(8);
    for (int i = 0; i < M.FVertices->Count(); ++i) {
        const T3DVector v = M.FVertices->GetItem(i);
        const auto key =
            std::make_tuple(std::llround(v.X * 1e9), std::llround(v.Y * 1e9), std::llround(v.Z * 1e9));
        numbers->Add(at.try_emplace(key, int(at.size())).first->second);
    }
    M.SetCornerPoints(std::move(numbers), int(at.size()));
    M.CalcNormals();
    EXPECT_NE(M.FVertexNormals->Entries(), nullptr);
}

class MeshDraw : public ::testing::Test {
  protected:
    void SetUp() override
    {
        View = MakeView(300, 300);
        ASSERT_TRUE(View->HasUsableContext());
        Arrays = View->FFrame->FMeshes->Items(0);
        Reference = new TCornerByCornerMesh;
        View->FFrame->FMeshes->Add(Reference);
    }
    void TearDown() override { TGLMeshArrays::Storage = asBuffers; }
    // The picture with only Shown visible.
    QImage Picture(TGLMesh *Shown)
    {
        Arrays->FVisible = Shown == Arrays;
        Reference->FVisible = Shown == Reference;
        return View->GrabBitmap();
    }
    // Pixels whose colour differs from the reference picture's by more than a step.
    int Differences(const std::string &Shot)
    {
        const QImage ref = Picture(Reference), got = Picture(Arrays);
        KeepShot(ref, Shot + "_reference");
        KeepShot(got, Shot);
        int n = 0;
        for (int y = 0; y < ref.height(); ++y)
            for (int x = 0; x < ref.width(); ++x) {
                const unsigned a = Rgb(ref, x, y), b = Rgb(got, x, y);
                n += std::abs(Red(a) - Red(b)) > 1 || std::abs(Green(a) - Green(b)) > 1 ||
                             std::abs(Blue(a) - Blue(b)) > 1
                         ? 1
                         : 0;
            }
        return n;
    }
    std::unique_ptr<TGLViewer> View;
    TGLMesh *Arrays = nullptr;
    TGLMesh *Reference = nullptr;
};

int DistinctColours(const QImage &Img)
{
    std::set<unsigned> s;
    for (int y = 0; y < Img.height(); ++y)
        for (int x = 0; x < Img.width(); ++x)
            s.insert(Rgb(Img, x, y));
    return int(s.size());
}
} // namespace

TEST_F(MeshDraw, ArraysShowWhatCornerByCornerShows)
{
    struct TCase {
        const char *Name;
        std::function<void(TGLMesh &)> Setup;
    };
    const TCase cases[] = {
        {"plain", [](TGLMesh &) {}},
        {"turned", [](TGLMesh &M) { M.SetOrientationAngles(50, 20, 0); }},
        {"half_culled",
         [](TGLMesh &M) {
             M.FPosition = {1.3, 0.4, 0};
         }},
        {"transparent",
         [](TGLMesh &M) {
             M.FTransparent = true;
             M.FTransparency = 40;
             M.FBlendBackground = true;
         }},
        {"mirror", [](TGLMesh &M) { M.FTexture->SetMirror(true, true, "SPHEREMAP1"); }},
        {"normals_per_point", ShareNormalsByPosition},
        {"one_colour",
         [](TGLMesh &M) {
             M.SetColor(0x3080C0);
             EXPECT_TRUE(M.FColors->AllSame());
         }},
        {"explicit_texture",
         [](TGLMesh &M) {
             M.FTexture->LoadFromResource("SPHEREMAP1");
             M.FTexture->FMapping = tmExplicit;
             M.FTexture->SetTexScale({3, 3});
             M.FTexture->FEnabled = true;
         }},
    };
    const struct {
        TArrayStorage Storage;
        const char *Name;
    } storages[] = {{asBuffers, "buffers"}, {asClientMemory, "memory"}, {asStreamed, "slices"}};
    for (const TCase &c : cases) {
        FillScene(*Arrays);
        FillScene(*Reference);
        for (TGLMesh *m : {Arrays, Reference}) {
            m->ResetTransform();
            c.Setup(*m);
        }
        for (TShadeMode mode : {smWire, smFlat, smSmooth})
            for (const auto &s : storages) {
                const std::string name = std::string(c.Name) + "_" + std::to_string(int(mode)) + "_" + s.Name;
                SCOPED_TRACE(name);
                TGLMeshArrays::Storage = s.Storage;
                Arrays->SetShadeMode(mode);
                Reference->SetShadeMode(mode);
                EXPECT_EQ(Differences(name), 0);
            }
    }
    // The scene is not trivially empty: the last picture shows the textured torus.
    EXPECT_GT(DistinctColours(Picture(Arrays)), 500);
}

TEST_F(MeshDraw, OverlapInOnePlaneShowsTheFirstDrawn)
{
    // The same scene, checked on its own pixels: where the two small triangles overlap
    // the first in their cell (blue) shows, and both show over the large one, which
    // comes after every cell although it was added first.
    FillScene(*Arrays);
    Arrays->SetShadeMode(smFlat);
    View->SetWireFrameLight(true);
    Arrays->FSpecular = {0, 0, 0, 1};
    const QImage img = Picture(Arrays);
    KeepShot(img, "overlap");
    const int n = Arrays->TriangleCount();
    int cell[2][3];
    for (int k = 0; k < 2; ++k)
        ASSERT_TRUE(Arrays->FOctTree->LocatePoint(Arrays->FVertices->GetItem(3 * (n - 2 + k)), cell[k][0],
                                                  cell[k][1], cell[k][2]));
    ASSERT_TRUE(std::equal(cell[0], cell[0] + 3, cell[1])) << "the small triangles share a cell";
    // The plane z = 0.8 lies 9.2 units from the eye: 1000 / 9.2 pixels per unit.
    const auto at = [&](double X, double Y) {
        return Rgb(img, int(std::lround(150 + 1000 / 9.2 * X)), int(std::lround(150 - 1000 / 9.2 * Y)));
    };
    EXPECT_TRUE(IsBlue(at(0.17, 0.12))) << std::hex << at(0.17, 0.12);
    const unsigned green = at(0.27, 0.10), cyan = at(0.2, 0.5);
    EXPECT_TRUE(Green(green) > 200 && Red(green) < 60 && Blue(green) < 60) << std::hex << green;
    EXPECT_TRUE(Green(cyan) > 200 && Blue(cyan) > 200 && Red(cyan) < 60) << std::hex << cyan;
}

TEST_F(MeshDraw, CornersAreSharedWhereTheShadingAllows)
{
    AddTorus(*Arrays, 24, 24, nullptr);
    const int corners = 3 * Arrays->TriangleCount();
    // No buffer before the first draw, whatever was made.
    EXPECT_EQ(Arrays->DrawArrays().VertexBufferName(), 0u);
    const TGLMeshArrays &a = Arrays->DrawArrays();
    const struct {
        const char *Name;
        TShadeMode Mode;
        bool Mirror;
        int Indices, MinVertices, MaxVertices;
    } cases[] = {
        // 576 distinct places on the surface, a few more where cells meet.
        {"smooth", smSmooth, false, corners, 576, corners / 4},
        {"wire", smWire, false, 2 * corners, 576, corners / 4},
        // A corner of its own for each triangle's last corner, the others shared.
        {"flat", smFlat, false, corners, corners / 3, corners / 2},
        // The mirror's coordinates come from the normals: every corner its own.
        {"flat mirror", smFlat, true, 0, corners, corners},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        Arrays->FTexture->SetMirror(c.Mirror, false, "SPHEREMAP1");
        Arrays->SetShadeMode(c.Mode);
        Picture(Arrays);
        EXPECT_TRUE(a.InBuffers());
        EXPECT_NE(a.VertexBufferName(), 0u);
        EXPECT_EQ(a.IndexCount(), c.Indices);
        EXPECT_GE(a.VertexCount(), c.MinVertices);
        EXPECT_LE(a.VertexCount(), c.MaxVertices);
    }
}

TEST_F(MeshDraw, ChangesShowAtTheNextDraw)
{
    View->SetWireFrameLight(true);
    AddTorus(*Arrays, 24, 24, nullptr);
    Arrays->FSpecular = {0, 0, 0, 1};
    Arrays->SetShadeMode(smSmooth);
    const int blue = CountPixels(Picture(Arrays), IsBlue);
    EXPECT_GT(blue, 5000);

    Arrays->SetColor(clRed);
    EXPECT_EQ(CountPixels(Picture(Arrays), IsRed), blue);

    // Colours rewritten triangle by triangle show at the next draw.
    for (int t = 0; t < Arrays->TriangleCount(); ++t)
        Arrays->SetTriangleColor(t, clBlue);
    EXPECT_EQ(CountPixels(Picture(Arrays), IsBlue), blue);

    // Transparency changes the colours' alpha: blended over red, the blue turns purple.
    View->SetScreenColor(clRed);
    Arrays->FTransparent = true;
    Arrays->FBlendBackground = true;
    Arrays->FTransparency = 50;
    const unsigned mixed = Rgb(Picture(Arrays), 150, 150 - 100);
    EXPECT_NEAR(Red(mixed), 128, 30) << std::hex << mixed;
    EXPECT_NEAR(Blue(mixed), 128, 30) << std::hex << mixed;
}

TEST_F(MeshDraw, ForgottenNamesAreMadeAgain)
{
    AddTorus(*Arrays, 24, 24, nullptr);
    Arrays->SetShadeMode(smSmooth);
    const QImage before = Picture(Arrays);
    ASSERT_NE(Arrays->DrawArrays().VertexBufferName(), 0u);
    // As when the context goes: the names are dropped without a call to OpenGL.
    Arrays->ForgetGLNames();
    EXPECT_EQ(Arrays->DrawArrays().VertexBufferName(), 0u);
    EXPECT_FALSE(Arrays->DrawArrays().InBuffers());
    const QImage after = Picture(Arrays);
    EXPECT_NE(Arrays->DrawArrays().VertexBufferName(), 0u);
    EXPECT_TRUE(Arrays->DrawArrays().InBuffers());
    EXPECT_EQ(before, after);
}

TEST_F(MeshDraw, TextureCoordinatesAreKeptOnlyForExplicitMapping)
{
    AddTorus(*Arrays, 24, 24, nullptr);
    const int corners = 3 * Arrays->TriangleCount();
    const auto &coords = *Arrays->FTexture->FTexCoords;
    Arrays->FTexture->LoadFromResource("SPHEREMAP1");
    Arrays->FTexture->FEnabled = true;
    const QImage generated = Picture(Arrays);
    EXPECT_EQ(coords.Count(), 0);
    // Turned explicit (wrapped round the axis) without a change event: the next draw
    // makes them.
    Arrays->FTexture->FMapping = tmExplicit;
    Arrays->FTexture->FProjection = tpCylindrical;
    const QImage mapped = Picture(Arrays);
    EXPECT_EQ(coords.Count(), corners);
    EXPECT_NE(generated, mapped);
    Arrays->FTexture->FMapping = tmGenerated;
    EXPECT_EQ(Picture(Arrays), generated);
    EXPECT_EQ(coords.Count(), 0);
}
