#pragma once
// How the program was started: as one of the ranks an MPI launcher (mpirun, srun)
// started, told by the launcher's environment, or as a plain process. Looking needs
// no MPI library call, so a plain run never starts the MPI runtime.
#include <functional>

struct TLaunch {
    bool Launched = false; // started by an MPI launcher
    int Rank = 0;          // this process's rank (0 when not told)
    int Ranks = 1;         // the ranks of the job; 0 when the launcher does not say
};

// Reads OMPI_COMM_WORLD_RANK / OMPI_COMM_WORLD_SIZE (mpirun), PMIX_RANK (PMIx
// launchers) and PMI_RANK / PMI_SIZE; Env looks a variable up (getenv by default). A
// value that is no whole number counts as not told.
TLaunch LaunchOf(const std::function<const char *(const char *)> &Env = {});
