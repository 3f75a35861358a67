#pragma once
// How many threads the worker pools of this process run when they are not told: the
// number the user chose (kestrune-mesh --threads, the window's Threads setting), else
// one per CPU the process may use.

// The most threads a user may ask for.
constexpr int MaxWorkerThreads = 1024;

// The chosen number, or AllowedCpuCount() when none is chosen; at least 1.
int WorkerThreads();
// 0 (or less) goes back to the CPUs allowed; more than MaxWorkerThreads is taken as
// MaxWorkerThreads. Pools made afterwards take it.
void SetWorkerThreads(int Threads);
// The number chosen, 0 for none.
int ChosenWorkerThreads();
