#pragma once
#include <cstdint>
#include <functional>
#include <stdexcept>

// Reports a percentage 0..100 of a long operation; may be empty.
using TProgressProc = std::function<void(int Percent)>;

// The percentage before step I of N: 100 I / N rounded to the nearest, halves away
// from zero.
inline int StepPercent(int I, int N)
{
    return int((200 * std::int64_t(I) + N) / (2 * std::int64_t(N)));
}

// Asked by a long operation between its steps (a build: before each slice); true
// asks it to stop. May be empty: then the operation runs to the end.
using TCancelCheck = std::function<bool()>;

// Thrown by an operation that stopped because its cancel check said so. Whatever it
// was filling is left empty.
class EOperationCancelled : public std::runtime_error {
  public:
    EOperationCancelled() : std::runtime_error("Cancelled") {}
};
