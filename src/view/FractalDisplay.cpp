#include "FractalDisplay.h"

#include <algorithm>
#include <cmath>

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

void FitFractal(TGLViewer &View, TGLMesh &Mesh)
{
    // The farthest corner from the origin: no turn takes any part of the mesh farther.
    double far2 = 0;
    T3DTriangle t;
    for (int i = 0, n = Mesh.TriangleCount(); i < n; ++i) {
        Mesh.GetTriangle(i, t);
        for (const T3DVector &v : t)
            far2 = std::max(far2, double(v.X) * v.X + double(v.Y) * v.Y + double(v.Z) * v.Z);
    }
    const double radius = std::sqrt(far2);
    if (!(radius > 0) || !std::isfinite(radius))
        return;
    // The mesh's origin as the camera sees it, and the half angles of the view.
    const T3DVector pivot = VectorAdd(View.FFrame->FPosition, Mesh.FPosition);
    const double distance = VectorLength(VectorSubtract(View.FCamera->FEye, pivot));
    double tanX = 0, tanY = 0;
    View.FieldTangents(tanX, tanY);
    const double narrow = std::min(tanX, tanY);
    if (!(distance > 0) || !(narrow > 0) || !std::isfinite(distance))
        return;
    // A ball of radius R whose centre lies at distance D on the view's axis touches a
    // side of the frustum when R = D sin(half angle).
    constexpr double fill = 0.9;
    const double sine = narrow / std::sqrt(1 + narrow * narrow);
    Mesh.SetUniformScale(fill * distance * sine / radius);
}

namespace {
// Shows the fractal mesh with Look after Take has put the built geometry into it.
template <typename TTake> TGLMesh &ShowFractal(TGLViewer &View, const TFractalLook &Look, TTake Take)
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
    FitFractal(View, fractal);
    View.Invalidate();
    return fractal;
}
} // namespace

TGLMesh &ShowBuiltFractal(TGLViewer &View, const TGLMesh &Built, const TFractalLook &Look)
{
    return ShowFractal(View, Look, [&Built](TGLMesh &fractal) {
        if (&fractal == &Built)
            return;
        fractal.CopyGeometry(Built);
        fractal.FNormalLength = Built.FNormalLength;
    });
}

TGLMesh &ShowBuiltFractal(TGLViewer &View, TGLMesh &&Built, const TFractalLook &Look)
{
    return ShowFractal(View, Look, [&Built](TGLMesh &fractal) {
        if (&fractal == &Built)
            return;
        fractal.TakeGeometry(Built);
        fractal.FNormalLength = Built.FNormalLength;
    });
}
