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
#include <stdexcept>
#include <vector>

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
// Each slice's cost, estimated from a build of the same request on a grid an eighth as
// fine (a few thousandths of the work): its triangles (what the marching and the
// writing take) plus a sixteenth of their mean over the slices (what a slice's corners
// take wherever the surface is; measured side by side, this share evened the ranks'
// builds best of a whole, a quarter and a sixteenth). Empty when the grid is too coarse to be worth it or the
// estimate's slices do not come out as expected: the slices are then shared by count.
std::vector<double> SliceCosts(const TBuildRequest &Request, int Slices)
{
    const int coarse = Request.Grid / 8;
    if (coarse < 16)
        return {};
    TBuildRequest r = Request;
    r.Grid = coarse;
    r.RefineSteps = 0;
    r.FirstSlice = 0;
    r.EndSlice = -1;
    std::vector<double> triangles;
    double current = 0;
    r.Sink.Triangles = [&](const T3DVector *, std::size_t Count) { current += double(Count); };
    r.Sink.SliceEnd = [&] {
        triangles.push_back(current);
        current = 0;
    };
    TGLMesh unused;
    BuildRequested(r, unused);
    const int outer = Request.Closed ? 1 : 0; // a closed run's outer layer at each end
    if (int(triangles.size()) != coarse + 2 * outer)
        return {};
    double mean = 0;
    for (const double t : triangles)
        mean += t;
    mean /= double(triangles.size());
    std::vector<double> costs(static_cast<std::size_t>(Slices));
    for (int i = 0; i < Slices; ++i) {
        int c = i < outer ? 0
                          : (i >= Slices - outer ? coarse + 2 * outer - 1
                                                 : outer + (i - outer) * coarse / Request.Grid);
        costs[std::size_t(i)] = triangles[std::size_t(c)] + mean / 16;
    }
    return costs;
}

// Rank's range: rank 0 estimates the slices' costs and every rank takes its range from
// the bounds it sends (one estimate, so that the ranges always join up).
TSliceRange SharedRange(TMpiJob &Job, const TBuildRequest &Request, int Slices)
{
    std::string bounds;
    if (Job.Rank() == 0) {
        const std::vector<double> costs = SliceCosts(Request, Slices);
        for (int r = 0; r < Job.Ranks(); ++r)
            bounds += std::to_string(costs.empty() ? RankSlices(Slices, Job.Ranks(), r).First
                                                   : CostSlices(costs, Job.Ranks(), r).First) +
                      " ";
    }
    bounds = Job.Broadcast(bounds);
    std::vector<int> first;
    std::size_t at = 0;
    while (at < bounds.size()) {
        const std::size_t space = bounds.find(' ', at);
        first.push_back(std::stoi(bounds.substr(at, space - at)));
        at = space + 1;
    }
    first.push_back(Slices);
    if (int(first.size()) != Job.Ranks() + 1)
        throw std::logic_error("rank 0 sent " + std::to_string(first.size()) + " bounds of the slices");
    return {first[std::size_t(Job.Rank())], first[std::size_t(Job.Rank()) + 1]};
}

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
    const TSliceRange range = SharedRange(Job, request, slices);
    // Without --threads, the ranks on one machine share the CPUs each may use (all of
    // them when the launcher binds no rank, one when it binds each to a core).
    if (request.Threads == 0)
        request.Threads = std::max(1, AllowedCpuCount() / std::max(1, Job.LocalRanks()));
    int counts[2] = {range.Count(), -range.Count()}, fewest[2] = {0, 0};
    {
        const std::vector<char> all = Job.AllGather(counts, sizeof counts);
        fewest[0] = slices;
        fewest[1] = 0;
        for (int r = 0; r < Job.Ranks(); ++r) {
            int c[2];
            std::memcpy(c, all.data() + std::size_t(r) * sizeof c, sizeof c);
            fewest[0] = std::min(fewest[0], c[0]);
            fewest[1] = std::min(fewest[1], c[1]);
        }
    }
    if (shows) {
        std::printf("Ranks: %d, %d to %d slices each\n", Job.Ranks(), fewest[0], -fewest[1]);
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
