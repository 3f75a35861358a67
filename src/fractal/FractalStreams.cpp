/*
 * Each call makes one fractal's surface job and runs it through StreamSurface.
 */
#include "FractalStreams.h"

#include "FractalJobs.h"

void StreamMandelbulb(const TMandelbulbParams &Params, bool Reverse, const TSurfaceSink &Sink,
                      const TBuildReport &Report)
{
    // Kept alive until streaming ends, because the job's fields hold the stop pointer it gives
    // out.
    const TSharedBuildReport shared(Report);
    StreamSurface(MandelbulbJob(Params, Reverse, shared.FieldStop()), Sink, shared.Report());
}

void StreamMandelbox(const TMandelboxParams &Params, bool Reverse, const TSurfaceSink &Sink,
                     const TBuildReport &Report)
{
    const TSharedBuildReport shared(Report);
    StreamSurface(MandelboxJob(Params, Reverse, shared.FieldStop()), Sink, shared.Report());
}
