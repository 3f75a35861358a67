#include "FractalDisplay.h"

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
    View.FitObjectScale(fractal);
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
