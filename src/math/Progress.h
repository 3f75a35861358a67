#pragma once
#include <functional>

// Reports a percentage 0..100 of a long operation; may be empty.
using TProgressProc = std::function<void(int Percent)>;
