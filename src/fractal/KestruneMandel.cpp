/*
 * Evaluates two fractal fields at points in space, below 1.0 meaning inside, and builds triangle
 * meshes of their surfaces. Each public builder writes its settings into the shared FractalParams,
 * which the fields read at every sample, so those values must be in place before sampling and hold
 * until it ends. Build then runs the sampling through Polygonise and computes the normals. The
 * Mandelbulb builder also passes on distances at which the field's side is known, which lets the
 * grid method skip corners.
 */
#include "KestruneMandel.h"

#include "GLMarchingCube2.h"
#include "GridSurface.h"

#include <cmath>
#include <memory>

TFractalParams FractalParams;

namespace {
// r to an integer power by repeated squaring; 0 gives 1, negative the reciprocal.
double IntPower(double Base, int Exponent)
{
    // Negating after the conversion to unsigned also gives the right size for the lowest int,
    // whose own negation would overflow.
    unsigned y = Exponent < 0 ? 0u - unsigned(Exponent) : unsigned(Exponent);
    double b = Base, result = 1.0;
    // result * b^y stays equal to Base^|Exponent|. For 10: b = r^2 with y = 5, result = r^2, then
    // b = r^8 with y = 1, result = r^10.
    while (y > 0) {
        while (!(y & 1)) {
            y >>= 1;
            b *= b;
        }
        --y;
        result *= b;
    }
    return Exponent < 0 ? 1.0 / result : result;
}
} // namespace

double MandelbulbField(const TCubeCorner &Corner)
{
    double zx = Corner.Position.X, zy = Corner.Position.Y, zz = Corner.Position.Z;
    const int n = FractalParams.Power;
    const double nf = double(n);
    for (int it = 0; it < FractalParams.Iterations; ++it) {
        // The angles and radius are taken before any coordinate changes. Each step adds the
        // current point, not the starting corner; with no iterations the result is the corner's
        // plain distance from the origin.
        const double r = std::sqrt(zx * zx + zy * zy + zz * zz);
        const double theta = std::atan2(std::sqrt(zx * zx + zy * zy), zz);
        const double phi = std::atan2(zy, zx);
        const double rho = IntPower(r, n);
        const double st = std::sin(nf * theta);
        zx = rho * st * std::cos(nf * phi) + zx;
        zy = rho * st * std::sin(nf * phi) + zy;
        zz = rho * std::cos(nf * theta) + zz;
        if (zx * zx + zy * zy + zz * zz > 2.0)
            break;
    }
    return std::sqrt(zx * zx + zy * zy + zz * zz);
}

bool MandelbulbOutsideBand(int Degree, double &FromSquared, double &ToSquared)
{
    // At degree 1, r^n - r is 0 everywhere and never reaches 2.
    if (Degree < 2)
        return false;
    // r^n - r grows from -2 at r = 1 past 0 at r = 3; the root of r^n - r = 2 by
    // halving, then a margin far above any rounding of the field's steps.
    const double n = Degree;
    // hi always satisfies the inequality, so it errs outward. Degree 2 gives r = 2, hence from =
    // 2.002.
    double lo = 1, hi = 3;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (std::pow(mid, n) - mid >= 2 ? hi : lo) = mid;
    }
    const double from = hi * 1.001, to = std::pow(1e300, 1 / n) / 2;
    // High degrees leave no band: at 1000, to is about 0.998 while from is above 1. The outputs
    // are then left untouched.
    if (!(from < to))
        return false;
    FromSquared = from * from;
    ToSquared = to * to;
    return true;
}

double MandelbulbInsideSquared(int Degree, int Iterations)
{
    if (Degree < 2)
        return 0;
    const double n = Degree;
    // The bound after every iteration, from a start radius; it grows with the radius.
    const auto staysBelow = [n, Iterations](double r) {
        // By the triangle inequality a step takes length r to at most r + r^n. With degree 2 and
        // one iteration, 0.6 gives 0.96 and passes, 0.7 gives 1.19 and fails.
        for (int i = 0; i < Iterations && r <= 0.99; ++i)
            r += std::pow(r, n);
        return r <= 0.99;
    };
    // lo always passes the test, since radius 0 never grows, so the result errs inward.
    double lo = 0, hi = 1;
    for (int i = 0; i < 100; ++i) {
        const double mid = (lo + hi) / 2;
        (staysBelow(mid) ? lo : hi) = mid;
    }
    const double r = lo * 0.999;
    return r * r;
}

void BoxFold(T3DVector &V)
{
    for (double *v : {&V.X, &V.Y, &V.Z}) {
        if (*v > 1)
            *v = 2 - *v;
        else if (*v < -1)
            *v = -2 - *v;
    }
}

// Factor has to be MaxRadius^2 / MinRadius^2 for the two scalings to meet at MinRadius. With radii
// 1 and 0.5 it is 4, and a point at length 0.8 moves to 1.25.
void SphereFold(T3DVector &V, double Factor)
{
    const double r = VectorLength(V);
    if (r < FractalParams.MinRadius)
        V = VectorScale(V, Factor);
    else if (r < FractalParams.MaxRadius)
        V = VectorScale(V, FractalParams.MaxRadius * FractalParams.MaxRadius / (r * r));
}

double MandelboxField(const TCubeCorner &Corner)
{
    const double factor = FractalParams.MaxRadius * FractalParams.MaxRadius /
                          (FractalParams.MinRadius * FractalParams.MinRadius);
    const double escape = double(FractalParams.Escape);
    // Starting from zero, the folds change nothing in the first pass, which yields the corner's
    // own position.
    T3DVector Z{0, 0, 0};
    for (int it = 0; it < FractalParams.Iterations; ++it) {
        BoxFold(Z);
        SphereFold(Z, factor);
        Z = VectorScale(Z, FractalParams.Scale);
        Z = VectorAdd(Z, Corner.Position);
        // Written as a negation so that a NaN length counts as escaped; a plain "greater than"
        // would let it run on to 0.0.
        if (!(VectorLength(Z) <= escape))
            return 1.0;
    }
    return 0.0;
}

namespace {
// The surface into Mesh; returns the field evaluations. Grid holds what the grid
// method may know of the field (its outside band and inside ball); the rest of it is
// filled from P.
template <typename Params>
std::uint64_t Polygonise(TGLMesh &Mesh, const Params &P, bool Reverse, TFieldFunction Field,
                         const TBuildReport &Report, TBuildMethod Method, TGridSurfaceParams Grid)
{
    if (Method == bmReference) {
        auto cubes = std::make_unique<TMarchingCubes>();
        cubes->FMin = P.Min;
        cubes->FMax = P.Max;
        cubes->SetGridSize(P.Grid);
        cubes->Polygonise(Mesh, Reverse, Report.Progress, Field, Report.Cancelled);
        return cubes->FEvaluations;
    }
    // Grid is a copy, so filling it in leaves the caller's value unchanged.
    Grid.Min = P.Min;
    Grid.Max = P.Max;
    Grid.GridSize = P.Grid;
    Grid.Reverse = Reverse;
    return PolygoniseGrid(Mesh, Grid, Field, Report.Progress, Report.Cancelled);
}

template <typename Params>
void Build(TGLMesh &Mesh, const Params &P, bool Reverse, const char *Caption, TFieldFunction Field,
           bool SwallowSamplingFailures, const TBuildReport &Report, TBuildMethod Method,
           const TGridSurfaceParams &Known = {})
{
    if (Report.Caption)
        Report.Caption(Caption);
    // Stays 0 when a sampling failure is swallowed, because the assignment is never reached.
    std::uint64_t evaluations = 0;
    try {
        if (SwallowSamplingFailures) {
            try {
                evaluations = Polygonise(Mesh, P, Reverse, Field, Report, Method, Known);
            } catch (const std::domain_error &) {
                // The partial surface is kept and finished like a whole one.
            } catch (const std::range_error &) {
            }
        } else
            evaluations = Polygonise(Mesh, P, Reverse, Field, Report, Method, Known);
        Mesh.OnProgress = Report.Status;
        Mesh.OnCancel = Report.Cancelled;
        if (Method == bmReference) {
            // Switched on for this one call; the catch block resets it too if the call throws.
            Mesh.FSortedSmoothing = true;
            Mesh.CalcNormals();
            Mesh.FSortedSmoothing = false;
        } else
            Mesh.CalcNormalsKeepingFaces();
    } catch (...) {
        // A cancelled or failed build leaves no half-built surface behind.
        Mesh.OnProgress = nullptr;
        Mesh.OnCancel = nullptr;
        Mesh.FSortedSmoothing = false;
        Mesh.Clear();
        throw;
    }
    // The mesh outlives the build, so it must not keep calling the caller's procedures.
    Mesh.OnProgress = nullptr;
    Mesh.OnCancel = nullptr;
    if (Report.Evaluations)
        *Report.Evaluations = evaluations;
}
} // namespace

void BuildMandelbulb(TGLMesh &Mesh, const TMandelbulbParams &Params, bool Reverse, const TBuildReport &Report,
                     TBuildMethod Method)
{
    FractalParams.Power = Params.Degree;
    FractalParams.Iterations = Params.Iterations;
    // Corners far enough out or in need no evaluation.
    TGridSurfaceParams known;
    // The result can be ignored: on false the defaults, INFINITY and 0, already mean no band.
    MandelbulbOutsideBand(Params.Degree, known.OutsideFromSquared, known.OutsideToSquared);
    known.InsideSquared = MandelbulbInsideSquared(Params.Degree, Params.Iterations);
    Build(Mesh, Params, Reverse, "Building Mandelbulb", MandelbulbField, false, Report, Method, known);
}

void BuildMandelbox(TGLMesh &Mesh, const TMandelboxParams &Params, bool Reverse, const TBuildReport &Report,
                    TBuildMethod Method)
{
    FractalParams.Iterations = Params.Iterations;
    FractalParams.MaxRadius = Params.MaxRadius;
    FractalParams.MinRadius = Params.MinRadius;
    FractalParams.Scale = Params.Scale;
    FractalParams.Escape = Params.Escape;
    Build(Mesh, Params, Reverse, "Building Mandelbox", MandelboxField, true, Report, Method);
}
