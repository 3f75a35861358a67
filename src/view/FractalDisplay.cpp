#include "FractalDisplay.h"

#include <algorithm>
#include <cmath>
#include <vector>

std::string MirrorResourceName(TMirrorLook Look)
{
    return "SPHEREMAP" + std::to_string(int(Look) + 1);
}

TGLMesh &FractalMesh(TGLViewer &View)
{
    if (!View.FFrame || View.FFrame->FMeshes->Count() == 0)
        throw EViewError("The view has no fractal mesh: it has no OpenGL context yet");
    return *View.FFrame->FMeshes->Items(0);
}

void ApplyFractalShading(TGLViewer &View, TShadeMode Mode)
{
    TGLMesh &fractal = FractalMesh(View);
    const bool changed = fractal.ShadeMode() != Mode;
    fractal.SetShadeMode(Mode);
    View.SetWireFrameLight(Mode == smWire);
    if (changed)
        View.Invalidate();
}

void ApplyFractalMirror(TGLViewer &View, bool On, TMirrorLook Look, bool Highlight)
{
    FractalMesh(View).FTexture->SetMirror(On, Highlight, MirrorResourceName(Look));
    View.Invalidate();
}

namespace {
// Grows the box around the corners seen so far (Any: there were some) by Mesh's.
void GrowCornerBox(const TGLMesh &Mesh, bool &Any, T3DVector &Least, T3DVector &Greatest)
{
    T3DTriangle t;
    for (int i = 0, n = Mesh.TriangleCount(); i < n; ++i) {
        Mesh.GetTriangle(i, t);
        for (const T3DVector &v : t) {
            Least = Any ? VectorMin(Least, v) : v;
            Greatest = Any ? VectorMax(Greatest, v) : v;
            Any = true;
        }
    }
}

// The farthest distance of a corner of Mesh from Centre.
double FarthestCorner(const TGLMesh &Mesh, const T3DVector &Centre)
{
    double far2 = 0;
    T3DTriangle t;
    for (int i = 0, n = Mesh.TriangleCount(); i < n; ++i) {
        Mesh.GetTriangle(i, t);
        for (const T3DVector &v : t) {
            const double x = double(v.X) - Centre.X, y = double(v.Y) - Centre.Y, z = double(v.Z) - Centre.Z;
            far2 = std::max(far2, x * x + y * y + z * z);
        }
    }
    return std::sqrt(far2);
}

// Meshes scaled alike so that the ball about Centre through their farthest corner fills
// the view, each placed (and at home) with Centre at the frame's origin.
void FitAbout(TGLViewer &View, const std::vector<TGLMesh *> &Meshes, const T3DVector &Centre)
{
    double radius = 0;
    for (const TGLMesh *mesh : Meshes)
        radius = std::max(radius, FarthestCorner(*mesh, Centre));
    if (!(radius > 0) || !std::isfinite(radius))
        return;
    // The frame's origin as the camera sees it, and the half angles of the view.
    const double distance = VectorLength(VectorSubtract(View.FCamera->FEye, View.FFrame->FPosition));
    double tanX = 0, tanY = 0;
    View.FieldTangents(tanX, tanY);
    const double narrow = std::min(tanX, tanY);
    if (!(distance > 0) || !(narrow > 0) || !std::isfinite(distance))
        return;
    // A ball of radius R whose centre lies at distance D on the view's axis touches a
    // side of the frustum when R = D sin(half angle).
    constexpr double fill = 0.9;
    const double sine = narrow / std::sqrt(1 + narrow * narrow);
    const double scale = fill * distance * sine / radius;
    for (TGLMesh *mesh : Meshes) {
        mesh->SetUniformScale(scale);
        // The mesh is moved after it is scaled: its centre lands on the frame's origin.
        mesh->FPosition = VectorScale(Centre, -scale);
        mesh->FHomePosition = mesh->FPosition;
    }
}

std::vector<TGLMesh *> FrameMeshes(TGLViewer &View)
{
    std::vector<TGLMesh *> meshes;
    const TGLMeshList &list = *View.FFrame->FMeshes;
    for (int i = 0; i < list.Count(); ++i)
        meshes.push_back(list.Items(i));
    return meshes;
}
} // namespace

void FitFractal(TGLViewer &View, TGLMesh &Mesh, const T3DVector &Centre)
{
    FitAbout(View, {&Mesh}, Centre);
}

T3DVector MeshCentre(const TGLMesh &Mesh)
{
    bool any = false;
    T3DVector least{0, 0, 0}, greatest{0, 0, 0};
    GrowCornerBox(Mesh, any, least, greatest);
    return VectorScale(VectorAdd(least, greatest), 0.5);
}

void FitScene(TGLViewer &View)
{
    const std::vector<TGLMesh *> meshes = FrameMeshes(View);
    bool any = false;
    T3DVector least{0, 0, 0}, greatest{0, 0, 0};
    for (const TGLMesh *mesh : meshes)
        GrowCornerBox(*mesh, any, least, greatest);
    if (any)
        FitAbout(View, meshes, VectorScale(VectorAdd(least, greatest), 0.5));
}

void ScaleScene(TGLViewer &View, double Factor)
{
    if (!(Factor > 0) || !std::isfinite(Factor))
        return;
    for (TGLMesh *mesh : FrameMeshes(View)) {
        mesh->SetUniformScale(mesh->UniformScale() * Factor);
        mesh->FPosition = VectorScale(mesh->FPosition, Factor);
        mesh->FHomePosition = VectorScale(mesh->FHomePosition, Factor);
    }
}

namespace {
// Shows the fractal mesh with Look after Take has put the built geometry into it.
template <typename TTake>
TGLMesh &ShowFractal(TGLViewer &View, const TFractalLook &Look, const T3DVector &Centre, TTake Take)
{
    TGLMesh &fractal = FractalMesh(View);
    fractal.SetName("Mandelbrot");
    View.SetCullBackFaces(Look.CullBackFaces);
    fractal.SetTwoSided(Look.TwoSided);
    ApplyFractalShading(View, Look.Shade);

    // Only the geometry is taken: the name, texture and lighting settings stay.
    Take(fractal);

    if (Look.Mirror || fractal.FTexture->FEnabled)
        ApplyFractalMirror(View, Look.Mirror, Look.MirrorLook, Look.Highlight);
    FitFractal(View, fractal, Centre);
    View.Invalidate();
    return fractal;
}
} // namespace

TGLMesh &ShowBuiltFractal(TGLViewer &View, const TGLMesh &Built, const TFractalLook &Look,
                          const T3DVector &Centre)
{
    return ShowFractal(View, Look, Centre, [&Built](TGLMesh &fractal) {
        if (&fractal == &Built)
            return;
        fractal.CopyGeometry(Built);
        fractal.FNormalLength = Built.FNormalLength;
    });
}

TGLMesh &ShowBuiltFractal(TGLViewer &View, TGLMesh &&Built, const TFractalLook &Look, const T3DVector &Centre)
{
    return ShowFractal(View, Look, Centre, [&Built](TGLMesh &fractal) {
        if (&fractal == &Built)
            return;
        fractal.TakeGeometry(Built);
        fractal.FNormalLength = Built.FNormalLength;
    });
}
