#include "FractalJobs.h"

#include "MandelboxBlocks.h"
#include "MandelboxLanes.h"

namespace {
// P's box, grid and surface options.
template <typename Params> TGridSurfaceParams GridOf(const Params &P, bool Reverse)
{
    TGridSurfaceParams grid;
    grid.Min = P.Min;
    grid.Max = P.Max;
    grid.GridSize = P.Grid;
    grid.Reverse = Reverse;
    grid.Closed = P.Closed;
    grid.RefineSteps = P.Refine;
    grid.Cut = P.Base;
    grid.CutZ = P.BaseHeight;
    return grid;
}
} // namespace

TSurfaceJob MandelbulbJob(const TMandelbulbParams &P, bool Reverse, const TCancelCheck *Stop)
{
    TFractalParams field;
    field.Power = P.Degree;
    field.Iterations = P.Iterations;
    TSurfaceJob job;
    job.Grid = GridOf(P, Reverse);
    job.BaseAtLowestTenth = P.BaseAtLowestTenth;
    // Corners far enough out or in need no evaluation; the others go through the field
    // a row at a time.
    job.Grid.Rows = [field, Stop](const T3DVector *Positions, double *Values, std::size_t Count) {
        MandelbulbFieldRow(Positions, Values, Count, field, Stop);
    };
    MandelbulbOutsideBand(P.Degree, job.Grid.OutsideFromSquared, job.Grid.OutsideToSquared);
    job.Grid.InsideSquared = MandelbulbInsideSquared(P.Degree, P.Iterations);
    job.Field = [field, Stop](const TCubeCorner &C) { return MandelbulbField(C, field, Stop); };
    job.Caption = "Building Mandelbulb";
    return job;
}

TSurfaceJob MandelboxJob(const TMandelboxParams &P, bool Reverse, const TCancelCheck *Stop)
{
    TFractalParams field;
    field.Iterations = P.Iterations;
    field.MaxRadius = P.MaxRadius;
    field.MinRadius = P.MinRadius;
    field.Scale = P.Scale;
    field.Escape = P.Escape;
    TSurfaceJob job;
    job.Grid = GridOf(P, Reverse);
    job.BaseAtLowestTenth = P.BaseAtLowestTenth;
    // The corners go through the field a row at a time, four side by side.
    job.Grid.InsideOutside = true;
    job.Grid.Rows = [field, Stop](const T3DVector *Positions, double *Values, std::size_t Count) {
        MandelboxFieldLanes(Positions, Values, Count, field, Stop);
    };
    // Blocks of corners proven all outside or all inside by bounds on their orbits are
    // not evaluated.
    job.Grid.BoxValue = [field, Stop](const T3DVector &Lo, const T3DVector &Hi) {
        return MandelboxBoxValue(Lo, Hi, field, Stop);
    };
    job.Field = [field, Stop](const TCubeCorner &C) { return MandelboxField(C, field, Stop); };
    job.KeepsPartialSurface = true;
    job.Caption = "Building Mandelbox";
    return job;
}
