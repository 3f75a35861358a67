/*
 * Both builders turn their parameters into a surface job, set the method on it and run it into the
 * mesh. The shared report comes first because the job's field takes its stop check from it.
 */
#include "FractalBuilders.h"

#include "FractalJobs.h"

void BuildMandelbulb(TGLMesh &Mesh, const TMandelbulbParams &Params, bool Reverse, const TBuildReport &Report,
                     TBuildMethod Method)
{
    const TSharedBuildReport shared(Report);
    TSurfaceJob job = MandelbulbJob(Params, Reverse, shared.FieldStop());
    job.Method = Method;
    BuildSurface(Mesh, job, shared.Report());
}

void BuildMandelbox(TGLMesh &Mesh, const TMandelboxParams &Params, bool Reverse, const TBuildReport &Report,
                    TBuildMethod Method)
{
    const TSharedBuildReport shared(Report);
    TSurfaceJob job = MandelboxJob(Params, Reverse, shared.FieldStop());
    job.Method = Method;
    BuildSurface(Mesh, job, shared.Report());
}
