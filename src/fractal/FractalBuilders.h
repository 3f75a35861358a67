#pragma once
// The builders of the two fractals the program began with: their values, box, grid and
// surface options into a whole surface with normals (the grid method, or the
// one-threaded reference for comparison). Builds of any formula go through the build
// request (BuildRequest.h); these remain for the reference method and its tests.
#include "BuildLimits.h"
#include "BuildReport.h"
#include "FractalFields.h"
#include "GLMesh.h"
#include "SurfaceBuild.h"
#include "SurfaceSink.h"

#include <cstdint>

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
