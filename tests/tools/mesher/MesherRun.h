#pragma once
// kestrune-mesh run as a user runs it, for the mesher's end-to-end tests: the program
// named by KESTRUNE_MESH (else found on the path), its output and exit status.
#include <string>

struct TMesherRun {
    int Status;      // the exit status; -1 when a signal ended it
    std::string Out; // stdout and stderr together
};

// Runs kestrune-mesh with Args (split as a shell splits them), through the command
// Launcher when one is given (e.g. "taskset -c 0 ").
TMesherRun RunMesher(const std::string &Args, const std::string &Launcher = {});
