#pragma once
// A streamed build run by the ranks of an MPI job (mpirun -n R kestrune-mesh ...): the
// grid's slices shared out in ranges (SliceRanges.h), each rank building its own
// range and writing its part of the one .ply or .stl file (RankMeshFile.h), which is
// byte for byte the file one process streams for the same request.
#include "BuildReport.h"
#include "BuildRequest.h"
#include "MeshFormats.h"

#include <cstdint>
#include <functional>
#include <string>

// What keeps the ranks of a job from running what the command line asks ("" when they
// can): only a streamed .ply or .stl --output (Streams: the build streams to it) is
// built by several ranks; reducing it (Reduced), reading a mesh (Loads) and saving
// parameters (SavesParams) are one process's work.
std::string DistributedProblem(const std::string &Output, bool Streams, bool Reduced, bool Loads,
                               bool SavesParams);

// Request with the threads asked for on the command line (0: none asked for).
TBuildRequest DistributedRequest(const TBuildRequest &Request, int Threads);

struct TDistributedResult {
    int Ranks = 1;
    std::int64_t Built = 0; // triangles, over every rank
    TMeshSaveResult Saved;
    double Seconds = 0;     // the whole job, on rank 0
    double SaveSeconds = 0; // from the last rank's end of building to the file in place
    // The fastest and the slowest rank's build of its slices (how even the shares were).
    double FastestBuild = 0, SlowestBuild = 0;
};

// Runs Request (its sink and slices are this function's) as this process's rank of the
// job (without threads asked for, the CPUs this rank may use shared by the job's ranks
// on this machine) and writes Target (Smooth and Name as TStreamedMeshFile takes them). Report
// shows the whole job's progress on rank 0 (silent elsewhere); Shown gets the result on
// rank 0. Returns the exit status: 0, or 1 when every rank met the same failure (rank 0
// tells it). A failure of one rank (its message on its standard error) ends the whole
// job at once; the others, stopped by a signal, remove their temporaries.
int RunDistributedBuild(const TBuildRequest &Request, const TMeshTarget &Target, bool Smooth,
                        const std::string &Name, const TBuildReport &Report,
                        const std::function<void(const TDistributedResult &)> &Shown);
