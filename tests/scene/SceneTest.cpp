// The scene above the mesh without a window: frames and their flattened list,
// bounds, fitting, line sets, 3D-string layout, the default shapes. GL calls made
// here go nowhere (no context), which is what the scene must survive.
#include "GLFrame.h"
#include "GLShapes.h"
#include "TestKit.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {
// A mesh with one triangle spanning the box Lo..Hi.
TGLMesh *AddBoxMesh(TGLFrame &F, const T3DVector &Lo, const T3DVector &Hi, const std::string &Name)
{
    TGLMesh *m = F.FMeshes->AddMesh();
    m->SetName(Name);
    // Lo and Hi are both corners of the triangle, so its bounds are exactly the box, provided no
    // component of Lo exceeds that of Hi. The third corner keeps the triangle from collapsing into
    // a line.
    m->AddTriangle(Lo, {Hi.X, Lo.Y, Lo.Z}, Hi, clRed);
    return m;
}

// Keeps the order of the list, so comparing the result checks the sequence as well as the
// membership.
std::vector<std::string> Names(const TGLObjectRefList &L)
{
    std::vector<std::string> n;
    for (int i = 0; i < L.Count(); ++i)
        n.push_back(L.Item(i)->Name());
    return n;
}
} // namespace

TEST(Frame, FlatListFollowsEveryListInTheTree)
{
    TGLBaseFrame root;
    int changes = 0;
    root.FOnChange = [&](TGLObject *) { ++changes; };
    AddBoxMesh(root, {0, 0, 0}, {1, 1, 1}, "A");
    EXPECT_GT(changes, 0);
    AddBoxMesh(root, {0, 0, 0}, {1, 1, 1}, "B");
    root.FLines->AddLines()->SetName("L");
    TGLFrame *f;
    // AddFrame returns the index in the list and hands the new frame back through its reference
    // argument.
    EXPECT_EQ(root.FFrames->AddFrame(f), 0);
    EXPECT_EQ(f->Name(), "Frame-1");
    AddBoxMesh(*f, {0, 0, 0}, {1, 1, 1}, "C"); // a list of the child frame
    // The contents of a child frame come right after the frame itself, so "C" follows "Frame-1".
    EXPECT_EQ(Names(*root.FAllObjects), (std::vector<std::string>{"A", "B", "L", "Frame-1", "C"}));
    // The flat list refers; it does not own or re-own.
    EXPECT_EQ(root.FAllObjects->Item(4)->FOwner, f->FMeshes.get());
    EXPECT_EQ(root.FAllObjects->Item(0)->FOwner, root.FMeshes.get());

    root.FMeshes->Delete(0);
    EXPECT_EQ(Names(*root.FAllObjects), (std::vector<std::string>{"B", "L", "Frame-1", "C"}));
    // Counting restarts here, so the later check proves that a change inside the child frame alone
    // reaches the root's callback.
    changes = 0;
    f->FMeshes->Clear();
    EXPECT_EQ(Names(*root.FAllObjects), (std::vector<std::string>{"B", "L", "Frame-1"}));
    EXPECT_GT(changes, 0);
}

TEST(Frame, BoundsCountAnEmptyListAsTheOrigin)
{
    TGLBaseFrame root;
    EXPECT_VEC_NEAR(root.GetMax(), T3DVector(0, 0, 0), 0);
    AddBoxMesh(root, {-2, -2, -2}, {-1, -1, -1}, "M");
    // Lists without members count as (0,0,0), so the maximum is 0 although the only mesh ends at
    // -1. The minimum stays at -2, which is already below the origin.
    EXPECT_VEC_NEAR(root.GetMax(), T3DVector(0, 0, 0), 0);
    EXPECT_VEC_NEAR(root.GetMin(), T3DVector(-2, -2, -2), 0);
}

TEST(Frame, NamesOfTheTypedLists)
{
    TGLBaseFrame root;
    // Meshes are numbered from 0, the other lists here from 1. The first string gets 1 although a
    // mesh and a line set exist, so the numbering belongs to the list.
    EXPECT_EQ(root.FMeshes->AddMesh()->Name(), "Mesh-0");
    EXPECT_EQ(root.FLines->AddLines()->Name(), "Lines-1");
    EXPECT_EQ(root.FStrings->AddString()->Name(), "String3D-1");
    EXPECT_EQ(root.FStrings->AddString()->Name(), "String3D-2");
}

TEST(Frame, AssignCopiesTheMembersWithTheirClasses)
{
    TGLBaseFrame a, b;
    AddBoxMesh(a, {0, 0, 0}, {1, 2, 3}, "M");
    a.FLines->AddLines()->AddLine({{0, 0, 0}, {1, 1, 1}}, clLime);
    a.FStrings->AddString()->SetText("hi");
    b.Assign(a);
    ASSERT_EQ(b.FMeshes->Count(), 1);
    EXPECT_EQ(b.FMeshes->Items(0)->TriangleCount(), 1);
    EXPECT_EQ(b.FLines->Items(0)->LineCount(), 1);
    EXPECT_EQ(b.FStrings->Items(0)->Text(), "hi");
    // One mesh, one line set and one string: the flat list of the target follows the assignment
    // too.
    EXPECT_EQ(b.FAllObjects->Count(), 3);
}

TEST(SceneFit, BoundsSkipHiddenObjectsAndFitAllUsesTheDiagonal)
{
    TGLBaseFrame root;
    EXPECT_VEC_NEAR(SceneMax(root), T3DVector(0, 0, 0), 0);
    TGLMesh *m = AddBoxMesh(root, {2, 2, 2}, {4, 4, 4}, "M");
    TGLMesh *hidden = AddBoxMesh(root, {-9, -9, -9}, {9, 9, 9}, "H");
    hidden->FVisible = false;
    // Unlike the frame's own GetMin, the scene bounds leave the origin out: the minimum is 2, not
    // 0. Counting the hidden mesh would give -9.
    EXPECT_VEC_NEAR(SceneMin(root), T3DVector(2, 2, 2), 0);
    EXPECT_VEC_NEAR(SceneMax(root), T3DVector(4, 4, 4), 0);

    // A 1000-pixel view: 10 width units; the diagonal sqrt(12) spans the width.
    m->FPosition = {5, 5, 5};
    FitAll(root, 10, 10);
    // The visible box runs from 2 to 4 on each axis, so its diagonal is sqrt(4 + 4 + 4), about
    // 3.46. Spread over a width of 10 that is about 0.346 per unit, which puts the objects at Z =
    // 10 - 3.46 = 6.54.
    const double F = std::sqrt(12.0) / 10;
    EXPECT_NEAR(m->FPosition.Z, 10 - 10 * F, 1e-12);
    EXPECT_EQ(m->FPosition.X, 0);
    // The home position is set along with the position, so both describe the fitted view.
    EXPECT_VEC_NEAR(m->FHomePosition, m->FPosition, 0);
    EXPECT_NEAR(hidden->FPosition.Z, 10 - 10 * F, 1e-12); // every object is placed
}

TEST(Lines, BoundsColoursAndAssign)
{
    TGLLines l;
    EXPECT_EQ(l.GetColor(), clWhite);
    l.AddLine({{0, 0, 0}, {1, 2, 3}}, clRed);
    EXPECT_VEC_NEAR(l.GetMin(), T3DVector(0, 0, 0), 0);
    EXPECT_VEC_NEAR(l.GetMax(), T3DVector(1, 2, 3), 0);
    TLineProperties p;
    p.Width = 3;
    p.Stipple = true;
    p.Pattern = 0xF0F0;
    p.Factor = 2;
    EXPECT_EQ(l.AddLineEx({{-1, 5, 0}, {0, 0, 0}}, clBlue, p), 1);
    // Bounds are taken per component over the ends of both lines: X from -1 to 1, Y from 0 to 5, Z
    // from 0 to 3.
    EXPECT_VEC_NEAR(l.GetMin(), T3DVector(-1, 0, 0), 0);
    EXPECT_VEC_NEAR(l.GetMax(), T3DVector(1, 5, 3), 0);
    // With mixed colours the first line's colour stands for the set; an empty set reports white.
    EXPECT_EQ(l.GetColor(), clRed);

    TGLLines copy;
    copy.Assign(l);
    ASSERT_EQ(copy.LineCount(), 2);
    EXPECT_EQ(TColor(copy.FLineColors->GetItem(1)), clBlue);
    EXPECT_EQ(copy.FLineProps->At(1)->Pattern, 0xF0F0);
    // Each line takes two vertices, so the second line starts at index 2.
    EXPECT_VEC_NEAR(copy.FVertices->GetItem(2), T3DVector(-1, 5, 0), 0);
    // Recolours existing lines as well, as the blue second line shows.
    copy.SetColor(clLime);
    EXPECT_EQ(TColor(copy.FLineColors->GetItem(1)), clLime);
    copy.Clear();
    EXPECT_EQ(copy.LineCount(), 0);
    EXPECT_VEC_NEAR(copy.GetMax(), T3DVector(0, 0, 0), 0);
}

TEST(Text3D, TwoLinesStackWithTheirSpacing)
{
    TGL3DString s;
    // Glyph metrics as the outline font would give them (no context here).
    s.FFont.FLoaded = true;
    s.FFont.FGlyphMetrics['A'].BlackBoxY = 0.7f;
    s.FFont.FGlyphMetrics['A'].CellIncX = 0.6f;
    s.FFont.FGlyphMetrics['B'].CellIncX = 0.5f;
    s.SetText("A\nB");
    s.SetLineSpacing(0.1);
    s.Layout();
    const double H = 0.7f;
    // Two lines of 0.7 and one gap of 0.1 make 1.5. The width below is that of the wider line, 0.6
    // for "A", not the sum.
    EXPECT_NEAR(s.FBlockSize.Y, 2 * H + 0.1, 1e-6);
    EXPECT_NEAR(s.FBlockSize.X, 0.6f, 1e-6);
    EXPECT_NEAR(s.FBlockSize.Z, -0.2, 1e-12);
    EXPECT_NEAR(s.LineOffset(0).Y - s.LineOffset(1).Y, H + 0.1, 1e-6);
    // Half of the 0.5 advance of "B", to the left of the centre.
    EXPECT_NEAR(s.LineOffset(1).X, -0.25, 1e-6); // centred
    s.SetMultiLine(false);
    s.Layout();
    // As a single line the text loses both the second row and the gap, going from 1.5 to 0.7.
    EXPECT_NEAR(s.FBlockSize.Y, H, 1e-6);
}

TEST(Shapes, SoccerBallFacesArePlanarAndFaceOutward)
{
    TGLMesh m;
    AddSoccerBall(m, {1, 1, 1}, clBlack, clWhite);
    ASSERT_EQ(m.TriangleCount(), 12 * 5 + 20 * 6);
    double largest = 0;
    for (const T3DVector &v : *m.FVertices)
        largest = std::max({largest, std::fabs(v.X), std::fabs(v.Y), std::fabs(v.Z)});
    EXPECT_NEAR(largest, 1, 1e-9);
    // Each face is a fan of 5 or 6 triangles around its centre: one plane, facing
    // away from the ball's centre, its triangles all of the face's colour.
    int t = 0;
    for (int face = 0; face < 32; ++face) {
        // Pentagons come first and fill triangles 0 to 59; the hexagons start at 60. The inner
        // loop advances t, so each face begins where the last one ended.
        const int n = face < 12 ? 5 : 6;
        const T3DVector normal = m.FaceNormal(t);
        T3DTriangle first;
        m.GetTriangle(t, first);
        // The product of the normal with a point of the plane is the plane's signed distance from
        // the ball's centre; a face wound the wrong way would make it negative.
        EXPECT_GT(VectorDot(normal, first[0]), 0.8) << "face " << face;
        for (int k = 0; k < n; ++k, ++t) {
            EXPECT_VEC_NEAR(m.FaceNormal(t), normal, 1e-9);
            EXPECT_EQ(m.FColors->GetColor(t), face < 12 ? clBlack : clWhite);
        }
    }
}

TEST(Shapes, TorusIsBlueAndFacesOutward)
{
    TGLMesh m;
    std::vector<int> progress;
    AddTorus(m, 11, 11, [&](int p) { progress.push_back(p); });
    // An 11 by 11 grid of cells with two triangles each.
    EXPECT_EQ(m.TriangleCount(), 242);
    EXPECT_EQ(progress.front(), 0);
    // 91 is 10 of 11 steps in percent, rounded. The last report is not 100, so a caller cannot
    // take 100 as the sign of completion.
    EXPECT_EQ(progress.back(), 91);
    for (int t = 0; t < m.TriangleCount(); ++t) {
        T3DTriangle tri;
        m.GetTriangle(t, tri);
        const T3DVector c = VectorScale(VectorAdd(VectorAdd(tri[0], tri[1]), tri[2]), 1.0 / 3);
        // The angle of the triangle's centroid around the Z axis picks the nearest point of the
        // tube's centre line, a circle of radius 1 in the plane Z = 0.
        const double u = std::atan2(c.Y, c.X);
        // Away from the tube's centre line.
        const T3DVector axis{std::cos(u), std::sin(u), 0};
        // Measured from the tube's centre line, not from the origin: on the inner side of the
        // ring, outward points towards the hole.
        EXPECT_GT(VectorDot(m.FaceNormal(t), VectorSubtract(c, axis)), 0) << t;
        EXPECT_EQ(m.FColors->GetColor(t), clBlue);
    }
}
