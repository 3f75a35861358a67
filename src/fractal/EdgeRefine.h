#pragma once
// Places a surface vertex on its crossing edge by searching the field along the edge
// instead of interpolating its two end values: bisection of the inside test for a
// field that is only inside or outside (the Mandelbox), a bracketed root search of
// value = 1 for a continuous one (the Mandelbulb). The search stays within the edge,
// and every result is a function of the edge's ends and values alone, so cubes and
// threads that share an edge agree bit for bit.
#include "Vectors.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The field of many points at once, each value the one the field gives the point alone.
using TFieldRows = std::function<void(const T3DVector *Positions, double *Values, std::size_t Count)>;

// An axis-aligned grid edge the surface crosses: from Low (its lower end) to the point
// Low with coordinate Axis (0 x, 1 y, 2 z) set to High. One end is inside (a value
// below 1.0, or not a number) and the other not.
struct TCrossingEdge {
    T3DVector Low;
    double High = 0;
    double LowValue = 0, HighValue = 1;
    int Axis = 0;
};

struct TEdgeSearch {
    // Field evaluations per edge, at least 1. Halving ends with the crossing within the
    // edge's length over 2^(Steps + 1); the continuous search ends sooner once its
    // bracket is that narrow (its result lies in the bracket).
    int Steps = 8;
    // The field is only 0 or 1: halve the edge by the inside test. Otherwise search
    // value = 1 by regula falsi, an end that stays while the other moves twice
    // weighing less (by how much the moving end's value fell, Anderson and Bjorck's
    // weights, or half as Illinois's), halving where the interpolation leaves the
    // bracket or meets a value that is not finite.
    bool InsideOutside = false;
    // An end whose value is exactly 1.0 is the crossing itself (as the interpolation
    // places it) for a continuous field. Without it (a closed surface) every result
    // lies strictly inside its edge.
    bool RootsAtEnds = true;
};

// Crossings[i] = the coordinate along Edges[i].Axis of the surface on edge i, for i
// below Count. The points of one step of every edge go through Field in one call (in
// edge order). Returns the number of points evaluated. Exceptions of Field pass
// through; Crossings is then undefined.
std::uint64_t RefineCrossings(const TCrossingEdge *Edges, double *Crossings, std::size_t Count,
                              const TEdgeSearch &Search, const TFieldRows &Field);
