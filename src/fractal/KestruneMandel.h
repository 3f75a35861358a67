#pragma once
// The two fractal fields and the builders that run a whole surface generation:
// fields into marching cubes into a mesh, then normals, with status texts and
// progress reported through procedures the caller supplies.
#include "GLMesh.h"
#include "Progress.h"
#include "Vectors.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// One corner of a grid cube: where it is and (filled by the extractor) its value.
struct TCubeCorner {
    T3DVector Position;
    double Value = 0;
};

// A field reads only the corner's position (and whatever it was made with: a build's
// field holds its own copy of the fractal's parameters); below 1.0 is inside. It is
// called from several threads at once.
using TFieldFunction = std::function<double(const TCubeCorner &Corner)>;

struct TFractalParams {
    std::int32_t Power = 8;
    std::int32_t Iterations = 2;
    double MaxRadius = 1.0;
    double MinRadius = 0.5;
    double Scale = -1.7;
    std::int32_t Escape = 16;
};
// A field asks Stop (when given) every FieldStopInterval iterations of one corner and
// throws EOperationCancelled on a yes: with a huge iteration count a single corner
// takes minutes. The values are the same with or without it.
constexpr int FieldStopInterval = 1 << 16;

// The length of the point after P.Power-th power iterations (bail-out at |Z|^2 > 2).
double MandelbulbField(const TCubeCorner &Corner, const TFractalParams &P,
                       const TCancelCheck *Stop = nullptr);
// Values[i] = MandelbulbField({Positions[i]}, P, Stop), bit for bit, for i below Count;
// corners that follow one another with the same X and Y (a row of the grid) share the
// work of their first step that depends on X and Y alone.
void MandelbulbFieldRow(const T3DVector *Positions, double *Values, std::size_t Count,
                        const TFractalParams &P, const TCancelCheck *Stop = nullptr);
// Squared distances from the origin, FromSquared to ToSquared, where the Mandelbulb
// field of this degree is at least 1.0 whatever the iterations: there r^n - r >= T,
// where T >= 1 and T^(n-1) >= 2, so the first step takes z at least T from the origin,
// and from there each step, taking |z| to at least |z|^n - |z| = |z| (|z|^(n-1) - 1),
// keeps it there until the iteration stops; r^n stays far from overflow. False when
// no such band exists (degrees below 2).
bool MandelbulbOutsideBand(int Degree, double &FromSquared, double &ToSquared);
// The squared distance from the origin within which the Mandelbulb field of this
// degree and iteration count stays below 1.0: a step takes |z| to at most
// |z| + |z|^n, and from there that bound stays below 1 for every iteration. 0 for
// degrees below 2. Large iteration counts take a bound in closed form (the sequence
// stays below the solution of r' = r^n), so any count takes the same short time.
double MandelbulbInsideSquared(int Degree, int Iterations);
// 1.0 when the orbit of the point escapes past P.Escape (or turns NaN), else 0.0.
double MandelboxField(const TCubeCorner &Corner, const TFractalParams &P, const TCancelCheck *Stop = nullptr);
void BoxFold(T3DVector &V);
void SphereFold(T3DVector &V, double Factor, const TFractalParams &P);

struct TMandelbulbParams {
    std::int32_t Degree = 8;
    std::int32_t Iterations = 2;
    T3DVector Min{-1.2, -1.2, -1.2};
    T3DVector Max{1.2, 1.2, 1.2};
    std::int32_t Grid = 26;
    // Capped where the surface meets the box (see TGridSurfaceParams::Closed).
    bool Closed = false;
    // Field evaluations that search each vertex on its edge; 0 interpolates (see
    // TGridSurfaceParams::RefineSteps).
    std::int32_t Refine = 0;
    // A flat base (see TGridSurfaceParams::Cut): cut at BaseHeight along z, or at the
    // lowest tenth of the object's height when BaseAtLowestTenth (see BaseHeight.h).
    bool Base = false;
    bool BaseAtLowestTenth = true;
    double BaseHeight = 0;
};

struct TMandelboxParams {
    std::int32_t Iterations = 4;
    T3DVector Min{-3, -3, -3};
    T3DVector Max{3, 3, 3};
    std::int32_t Grid = 50;
    std::int32_t Escape = 4;
    double MaxRadius = 1;
    double MinRadius = 0.5;
    double Scale = 2;
    // Capped where the surface meets the box (see TGridSurfaceParams::Closed).
    bool Closed = false;
    // Field evaluations that search each vertex on its edge; 0 interpolates (see
    // TGridSurfaceParams::RefineSteps).
    std::int32_t Refine = 0;
    // A flat base (see TGridSurfaceParams::Cut): cut at BaseHeight along z, or at the
    // lowest tenth of the object's height when BaseAtLowestTenth (see BaseHeight.h).
    bool Base = false;
    bool BaseAtLowestTenth = true;
    double BaseHeight = 0;
};

// Receives a surface as it is extracted: the triangles of one slice of cubes (across
// the first axis) after another, in the order a build appends them to its mesh (three
// corners each); SliceEnd after each slice (also after one without triangles).
// Called on one thread at a time; an exception stops the build.
struct TSurfaceSink {
    std::function<void(const T3DVector *Corners, std::size_t Triangles)> Triangles;
    std::function<void()> SliceEnd;
};

// What is wrong with a sampled box, for every caller that checks a user's values
// before building: "the maximum Y (-0.5) is not above the minimum Y (0.3)" for the
// first axis whose maximum is not above its minimum (or either not a number), "" for
// a box that can be built.
std::string RangeProblem(const T3DVector &Min, const T3DVector &Max);

// What is wrong with a base height chosen for a box from Min to Max: "the base height
// (2) is not below the top of the box (1.2)" or "... is below the box's bottom
// (-1.2)", "" for one within [Min.Z, Max.Z).
std::string BaseHeightProblem(double Height, const T3DVector &Min, const T3DVector &Max);

// The grid sizes a build accepts (cubes along each axis), for every caller that
// checks a user's value before building.
constexpr int MinGridSize = 4;
constexpr int MaxGridSize = 1000;
// The grid sizes of a surface streamed to a sink (never held whole).
constexpr int MaxStreamedGridSize = 4000;
// The steps a refined build takes per crossing edge: the ones a caller offers, and the
// one it starts with.
constexpr int MinRefineSteps = 1;
constexpr int MaxRefineSteps = 40;
constexpr int DefaultRefineSteps = 6;

// What a build reports to, and asks, whoever runs it. Empty members are skipped.
struct TBuildReport {
    // The progress bar: round(100 i / N) before slice i of the sampling.
    TProgressProc Progress;
    // The status panel, text and bar: the normals stages, then "Done" (the mesh's
    // OnProgress during the build).
    TMeshProgressProc Status;
    // The status panel's caption alone ("Building Mandelbulb").
    std::function<void(const std::string &Caption)> Caption;
    // Asked before each slice, between rows of a slice and between batches of the
    // normals stage, from the build's worker threads too (never two calls at once);
    // true stops the build (see below).
    TCancelCheck Cancelled;
    // When set, receives the number of field evaluations of the build.
    std::uint64_t *Evaluations = nullptr;
};

// How a build runs. bmGrid evaluates every grid corner once on all cores and groups
// coincident corners through position cells; bmReference is the one-threaded method
// that samples every cube's corners itself and sorts the corners for the normals. Both
// give the same triangles bit for bit; vertex normals differ at most in the last bits
// (the order of additions). The reference stays for tests and benchmarks; it has no
// closed, refined or based form, and such a build always runs the grid method.
enum TBuildMethod : std::uint8_t { bmGrid, bmReference };

// The mesh must be empty. Leaves the surface with normals in Mesh. The build works on
// its own copy of Params: builds may run side by side. Throws EOperationCancelled
// when Report.Cancelled says so (the mesh is then
// empty) and std::bad_alloc when memory runs out (the mesh is then empty too).
void BuildMandelbulb(TGLMesh &Mesh, const TMandelbulbParams &Params, bool Reverse,
                     const TBuildReport &Report = {}, TBuildMethod Method = bmGrid);
// As above; an arithmetic failure while sampling is swallowed and the partial surface
// kept, the way the Mandelbox has always been built.
void BuildMandelbox(TGLMesh &Mesh, const TMandelboxParams &Params, bool Reverse,
                    const TBuildReport &Report = {}, TBuildMethod Method = bmGrid);

// The surface of the grid method (and its face normals) to Sink, slice by slice,
// without a mesh: the triangles BuildMandelbulb / BuildMandelbox put into theirs, in
// the same order (normals are the sink's work). Memory grows with the grid's square.
// Caption, Progress, Cancelled and Evaluations of Report are used as by the builds;
// the Mandelbox keeps the slices before an arithmetic failure as its build does.
void StreamMandelbulb(const TMandelbulbParams &Params, bool Reverse, const TSurfaceSink &Sink,
                      const TBuildReport &Report = {});
void StreamMandelbox(const TMandelboxParams &Params, bool Reverse, const TSurfaceSink &Sink,
                     const TBuildReport &Report = {});
