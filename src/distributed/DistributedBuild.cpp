#include "DistributedBuild.h"

#include "AllowedCpus.h"
#include "EveryRankError.h"
#include "MpiJob.h"
#include "RankMeshFile.h"
#include "RequestBuild.h"
#include "SliceRanges.h"
#include "StreamIO.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>

std::string DistributedProblem(const std::string &Output, bool Streams, bool Reduced, bool Loads,
                               bool SavesParams)
{
    const std::string alone = ": run it without mpirun";
    if (Loads)
        return "--load reads a mesh in one process" + alone;
    if (SavesParams)
        return "--save-params writes its file from one process" + alone;
    if (Output.empty())
        return "several ranks only stream a .ply or .stl --output, and none is given";
    if (Reduced)
        return "--triangles and --tolerance reduce the mesh in one process" + alone;
    if (!Streams) {
        const auto format = MeshFormatOf(Output);
        if (!format || !StreamableMeshFormat(*format))
            return "several ranks only stream a .ply or .stl --output, not " + Quoted(Output);
        return "--keep, --autocolor, --snapshot, --movie and --in-memory need the whole mesh in one "
               "process" +
               alone;
    }
    return {};
}

TBuildRequest DistributedRequest(const TBuildRequest &Request, int Threads)
{
    TBuildRequest r = Request;
    r.Threads = Threads;
    return r;
}

namespace {
TDistributedResult RunRank(TMpiJob &Job, const TBuildRequest &Request, const TMeshTarget &Target, bool Smooth,
                           const std::string &Name, const TBuildReport &Report)
{
    const auto start = std::chrono::steady_clock::now();
    const bool shows = Job.Rank() == 0;
    TBuildRequest request = Request;
    request.Sink.Triangles = [](const T3DVector *, std::size_t) {
    }; // streamed: the checks of a streamed build
    if (const std::string problem = RequestProblem(request); !problem.empty())
        throw EEveryRankError(problem);
    const int slices = request.Grid + (request.Closed ? 2 : 0);
    if (Job.Ranks() > slices)
        throw EEveryRankError(std::to_string(Job.Ranks()) + " ranks for " + std::to_string(slices) +
                              " slices: a rank needs one slice at least");
    const TSliceRange range = RankSlices(slices, Job.Ranks(), Job.Rank());
    // Without --threads, the ranks on one machine share the CPUs each may use (all of
    // them when the launcher binds no rank, one when it binds each to a core).
    if (request.Threads == 0)
        request.Threads = std::max(1, AllowedCpuCount() / std::max(1, Job.LocalRanks()));
    if (shows) {
        const TSliceRange fewest = RankSlices(slices, Job.Ranks(), 0);
        const TSliceRange most = RankSlices(slices, Job.Ranks(), Job.Ranks() - 1);
        std::printf("Ranks: %d, %d to %d slices each\n", Job.Ranks(), std::min(fewest.Count(), most.Count()),
                    std::max(fewest.Count(), most.Count()));
        std::fflush(stdout);
    }

    TRankMeshFile file(Job, Target, Smooth, Name, range.Count());
    Job.ShowProgress(
        [&](int Percent) {
            if (Report.Progress)
                Report.Progress(Percent);
        },
        range.Count());
    TBuildReport mine;
    mine.Progress = [&](int Percent) { Job.Progress(Percent); };
    mine.Cancelled = Report.Cancelled;
    if (shows) {
        mine.Caption = Report.Caption;
        mine.Status = Report.Status;
    }
    std::int64_t built = 0;
    request.Sink.Triangles = [&](const T3DVector *Corners, std::size_t Count) {
        file.Triangles(Corners, Count);
        built += std::int64_t(Count);
    };
    request.Sink.SliceEnd = [&] { file.SliceEnd(); };
    request.FirstSlice = range.First;
    request.EndSlice = range.End;
    TGLMesh unused; // the sink takes every triangle
    BuildRequested(request, unused, mine);
    Job.Progress(100);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TDistributedResult result;
    result.Ranks = Job.Ranks();
    Job.WaitForAll(); // every rank has built its range
    const std::vector<char> times = Job.AllGather(&seconds, sizeof seconds);
    for (int r = 0; r < Job.Ranks(); ++r) {
        double t;
        std::memcpy(&t, times.data() + std::size_t(r) * sizeof t, sizeof t);
        result.FastestBuild = r == 0 ? t : std::min(result.FastestBuild, t);
        result.SlowestBuild = r == 0 ? t : std::max(result.SlowestBuild, t);
    }
    result.Built = Job.Sum(built);
    if (shows && Report.Caption)
        Report.Caption("Saving " + PrintableExcerpt(Target.FileName, std::string::npos));
    const auto saving = std::chrono::steady_clock::now();
    result.Saved = file.Finish();
    const auto end = std::chrono::steady_clock::now();
    result.Seconds = std::chrono::duration<double>(end - start).count();
    result.SaveSeconds = std::chrono::duration<double>(end - saving).count();
    return result;
}
} // namespace

int RunDistributedBuild(const TBuildRequest &Request, const TMeshTarget &Target, bool Smooth,
                        const std::string &Name, const TBuildReport &Report,
                        const std::function<void(const TDistributedResult &)> &Shown)
{
    std::unique_ptr<TMpiJob> job;
    try {
        job = std::make_unique<TMpiJob>();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "kestrune-mesh: %s\n", PrintableExcerpt(e.what(), std::string::npos).c_str());
        return 1;
    }
    std::string failure;
    try {
        const TDistributedResult result = RunRank(*job, Request, Target, Smooth, Name, Report);
        if (job->Rank() == 0 && Shown)
            Shown(result);
        return 0;
    } catch (const EEveryRankError &e) {
        if (job->Rank() == 0)
            std::fprintf(stderr, "kestrune-mesh: %s\n",
                         PrintableExcerpt(e.what(), std::string::npos).c_str());
        return 1;
    } catch (const std::bad_alloc &) {
        failure = "Out of memory";
    } catch (const std::exception &e) {
        failure = e.what();
    }
    // What this rank held is gone (its scratch files, rank 0's temporary); the others
    // go with it.
    std::fprintf(stderr, "kestrune-mesh: rank %d: %s\n", job->Rank(),
                 PrintableExcerpt(failure, std::string::npos).c_str());
    job->Abort(1);
}
