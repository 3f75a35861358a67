// A mesh is data until it is drawn: made, filled, cleared and reset on a worker with no
// OpenGL context, or while some other context is current, it holds what it holds when
// all of that happens on the GUI thread with the view's context current, and the view
// draws it alike.
#include "GLShapes.h"
#include "ViewTestKit.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace viewkit;

namespace {
// Everything a mesh goes through before the view draws it: a first filling cleared
// away, a second one with its normals, a transform, a reset to its home.
void MakeMesh(TGLMesh &M)
{
    AddTorus(M, 7, 5, nullptr);
    M.CalcNormals();
    M.FPosition = {4, 5, 6};
    M.Clear();
    AddTorus(M, 11, 9, nullptr);
    M.AddTriangle({-1.5, -1, 0.25}, {1.5, -1, 0.25}, {0, 1.25, 0.5}, 0x2050E0);
    M.CalcNormals(true, 60);
    M.RotateBy(20, 35, 0);
    M.SetUniformScale(3);
    M.FHomePosition = {0.25, -0.5, 0};
    M.ResetTransform();
    M.RotateBy(-30, 50, 10);
    M.SetUniformScale(0.8);
}

void ExpectSameMatrix(const T4DMatrix &A, const T4DMatrix &B, const char *What)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(A[i], B[i]) << What << ", entry " << i;
}

void ExpectSameMesh(const TGLMesh &A, const TGLMesh &B)
{
    ASSERT_EQ(A.TriangleCount(), B.TriangleCount());
    ASSERT_EQ(A.FVertexNormals->Count(), B.FVertexNormals->Count());
    for (int i = 0; i < A.FVertices->Count(); ++i) {
        ASSERT_EQ(A.FVertices->GetItem(i), B.FVertices->GetItem(i)) << "corner " << i;
        ASSERT_EQ(A.FVertexNormals->GetItem(i), B.FVertexNormals->GetItem(i)) << "corner " << i;
    }
    for (int t = 0; t < A.TriangleCount(); ++t)
        ASSERT_EQ(A.FColors->GetColor(t), B.FColors->GetColor(t)) << "triangle " << t;
    EXPECT_EQ(A.GetMin(), B.GetMin());
    EXPECT_EQ(A.GetMax(), B.GetMax());
    EXPECT_EQ(A.FPosition, B.FPosition);
    EXPECT_EQ(A.FOrientation, B.FOrientation);
    ExpectSameMatrix(A.FParentMatrix, B.FParentMatrix, "parent matrix");
    ExpectSameMatrix(A.FObjectMatrix, B.FObjectMatrix, "object matrix");
}

// Another context, current on this thread, with a modelview of its own.
struct TOtherContext {
    QOffscreenSurface Surface;
    QOpenGLContext Context;
    bool Make()
    {
        Surface.create();
        if (!Context.create() || !Context.makeCurrent(&Surface))
            return false;
        using TTranslate = void (*)(double, double, double);
        auto translate = reinterpret_cast<TTranslate>(Context.getProcAddress("glTranslated"));
        if (!translate)
            return false;
        translate(100, 200, -3000);
        return true;
    }
};

// The view's picture with Mesh as its only object.
QImage DrawAlone(TGLViewer &View, std::unique_ptr<TGLMesh> Mesh)
{
    TGLMeshList &meshes = *View.FFrame->FMeshes;
    for (int i = 0; i < meshes.Count(); ++i)
        meshes.Items(i)->FVisible = false;
    const int at = meshes.Add(Mesh.release());
    const QImage picture = View.GrabBitmap();
    meshes.Delete(at);
    return picture;
}
} // namespace

TEST(MeshWithoutContext, MadeOnAWorkerOrUnderAnotherContextItIsTheSameAndDrawsTheSame)
{
    auto v = MakeView(160, 120);
    ASSERT_TRUE(v->HasUsableContext());
    v->FFrame->FPosition = {0, 0, -12};
    v->Render(false); // the view's modelview is now the camera's
    auto reference = std::make_unique<TGLMesh>();
    v->WithContext([&] { MakeMesh(*reference); });

    std::unique_ptr<TGLMesh> worker;
    std::thread([&] {
        ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
        worker = std::make_unique<TGLMesh>();
        MakeMesh(*worker);
    }).join();
    ASSERT_TRUE(worker);
    {
        SCOPED_TRACE("on a worker without a context");
        ExpectSameMesh(*worker, *reference);
    }

    TOtherContext other;
    ASSERT_TRUE(other.Make());
    auto underOther = std::make_unique<TGLMesh>();
    MakeMesh(*underOther);
    other.Context.doneCurrent();
    {
        SCOPED_TRACE("with another context current");
        ExpectSameMesh(*underOther, *reference);
    }

    // Drawn, each looks as the one made on the GUI thread; the second time too.
    const QImage want = DrawAlone(*v, std::move(reference));
    KeepShot(want, "mesh-without-context-reference");
    int drawn = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            drawn += Rgb(want, x, y) != Rgb(want, 0, 0);
    EXPECT_GT(drawn, want.width() * want.height() / 10); // the torus fills a good part
    const QImage fromWorker = DrawAlone(*v, std::move(worker));
    KeepShot(fromWorker, "mesh-without-context-worker");
    EXPECT_EQ(fromWorker, want);
    EXPECT_EQ(DrawAlone(*v, std::move(underOther)), want);
}

TEST(MeshWithoutContext, AFrameResetBetweenDrawsMatchesTheNextDraw)
{
    auto v = MakeView(160, 120);
    ASSERT_TRUE(v->HasUsableContext());
    TGLBaseFrame &frame = *v->FFrame;
    frame.FHomePosition = {0.5, -0.25, -3};
    frame.RotateBy(15, 40, 5);
    frame.SetUniformScale(1.5);
    v->Render(false);
    // Turns about the screen's axes need the modelview the frame was drawn under.
    const T4DMatrix parent = frame.FParentMatrix;
    EXPECT_NEAR(parent[14], -10, 1e-9);

    const auto resetAndCompare = [&](const char *Where, const std::function<void()> &Reset) {
        SCOPED_TRACE(Where);
        frame.RotateBy(10, 20, 30);
        frame.FPosition = {1, 2, 3};
        v->Render(false);
        Reset();
        const T4DMatrix reset = frame.FObjectMatrix;
        ExpectSameMatrix(frame.FParentMatrix, parent, "parent matrix");
        v->Render(false);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(reset[i], frame.FObjectMatrix[i], 1e-5) << "entry " << i;
    };
    resetAndCompare("with another context current", [&] {
        TOtherContext other;
        ASSERT_TRUE(other.Make());
        frame.ResetTransform();
        other.Context.doneCurrent();
    });
    resetAndCompare("on a worker", [&] { std::thread([&] { frame.ResetTransform(); }).join(); });
}
