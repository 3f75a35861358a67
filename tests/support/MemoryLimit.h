#pragma once
// Runs a piece of a test in a child process whose address space may grow by only so
// many bytes, so that an allocation fails where the test wants it to. The child's pools
// run at most four threads sharing one malloc arena, so that the limit does not depend
// on the machine's cores.
#include <cstddef>
#include <functional>

namespace testkit {
// The child runs Body under the limit and exits with its result; returns that exit
// code, or -1 when the child died otherwise (a crash is a failure too).
int ExitCodeWithMemoryLimit(std::size_t ExtraBytes, const std::function<int()> &Body);
} // namespace testkit
