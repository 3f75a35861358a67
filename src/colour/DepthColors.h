#pragma once
// The colour tables of the depth bands. Entry 0 of every table is black and is never
// shown as a band, so a table of n entries gives n - 1 visible bands.
#include "Vectors.h"

#include <cstdint>
#include <vector>

enum TColorCount : std::uint8_t { dc12, dc20, dc24, dc30, dc32 };

using TDepthArray = std::vector<TColor>;

// The number of entries of Count's table (13, 20, 24, 30 or 33).
int DepthColorLength(TColorCount Count);
// Sizes A to the table of Count and copies the table into it.
void DepthColorTable(TColorCount Count, TDepthArray &A);
