#include "EdgeRefine.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {
bool Inside(double Value)
{
    return !(Value >= 1.0);
}

double &Coordinate(T3DVector &V, int Axis)
{
    return Axis == 0 ? V.X : (Axis == 1 ? V.Y : V.Z);
}

// The search on one edge: the bracket's inside and outside ends with their values less
// 1.0, and the weights regula falsi uses in their place (lowered for an end that stays
// while the other moves twice in a row).
struct TBracket {
    double In, Out;
    double InValue, OutValue;
    double InWeight, OutWeight;
    double Tolerance;  // a continuous search ends once the bracket is this narrow
    int LastMoved = 0; // 1 the inside end, 2 the outside end
    bool Done = false; // a root at an end, or nothing left to search
};

// True when X lies strictly between A and B (in either order).
bool Within(double X, double A, double B)
{
    return A < B ? (A < X && X < B) : (B < X && X < A);
}

// The next point to evaluate in the bracket.
double NextPoint(const TBracket &B, bool InsideOutside)
{
    const double middle = B.In + (B.Out - B.In) / 2;
    if (InsideOutside)
        return middle;
    const double x = B.In - B.InWeight * (B.Out - B.In) / (B.OutWeight - B.InWeight);
    return std::isfinite(x) && Within(x, B.In, B.Out) ? x : middle;
}

// The crossing once the steps are spent: the bracket's middle for the inside test,
// else the interpolation of its true values; always strictly inside the edge A..B when
// the bracket allows it.
double Crossing(const TBracket &B, bool InsideOutside, double A, double EdgeB)
{
    const double middle = B.In + (B.Out - B.In) / 2;
    double x = middle;
    if (!InsideOutside) {
        const double f = B.In - B.InValue * (B.Out - B.In) / (B.OutValue - B.InValue);
        if (std::isfinite(f) && (Within(f, B.In, B.Out) || f == B.Out))
            x = f;
    }
    if (!Within(x, A, EdgeB))
        x = Within(middle, A, EdgeB) ? middle : A + (EdgeB - A) / 2;
    return x;
}
} // namespace

std::uint64_t RefineCrossings(const TCrossingEdge *Edges, double *Crossings, std::size_t Count,
                              const TEdgeSearch &Search, const TFieldRows &Field)
{
    std::uint64_t evaluations = 0;
    // Each thread's lists, reached once (not through the thread's storage at each use).
    thread_local std::vector<TBracket> threadBrackets;
    thread_local std::vector<T3DVector> threadPoints;
    thread_local std::vector<double> threadValues;
    thread_local std::vector<std::size_t> threadSearched;
    std::vector<TBracket> &brackets = threadBrackets;
    std::vector<T3DVector> &points = threadPoints;
    std::vector<double> &values = threadValues;
    std::vector<std::size_t> &searched = threadSearched;
    brackets.resize(Count);
    for (std::size_t i = 0; i < Count; ++i) {
        const TCrossingEdge &e = Edges[i];
        T3DVector low = e.Low;
        const double a = Coordinate(low, e.Axis);
        const bool lowInside = Inside(e.LowValue);
        TBracket &b = brackets[i];
        b.In = lowInside ? a : e.High;
        b.Out = lowInside ? e.High : a;
        b.InValue = (lowInside ? e.LowValue : e.HighValue) - 1.0;
        b.OutValue = (lowInside ? e.HighValue : e.LowValue) - 1.0;
        b.InWeight = b.InValue;
        b.OutWeight = b.OutValue;
        b.Tolerance = std::ldexp(std::fabs(e.High - a), -(Search.Steps + 1));
        b.LastMoved = 0;
        b.Done = false;
        if (!Search.InsideOutside && Search.RootsAtEnds && b.OutValue == 0) {
            Crossings[i] = b.Out;
            b.Done = true;
        }
    }
    for (int step = 0; step < Search.Steps; ++step) {
        points.clear();
        searched.clear();
        for (std::size_t i = 0; i < Count; ++i) {
            const TBracket &b = brackets[i];
            if (b.Done)
                continue;
            T3DVector p = Edges[i].Low;
            Coordinate(p, Edges[i].Axis) = NextPoint(b, Search.InsideOutside);
            points.push_back(p);
            searched.push_back(i);
        }
        if (points.empty())
            break;
        values.resize(points.size());
        Field(points.data(), values.data(), points.size());
        evaluations += points.size();
        for (std::size_t s = 0; s < searched.size(); ++s) {
            TBracket &b = brackets[searched[s]];
            const double x = Coordinate(points[s], Edges[searched[s]].Axis);
            const double g = values[s] - 1.0;
            // The end that stays while the other moves again weighs less: by how much
            // the moving end's value fell (Anderson and Bjorck), or half when it rose.
            const auto shrink = [](double Moved, double Before) {
                const double m = 1 - Moved / Before;
                return m > 0 && m < 1 ? m : 0.5;
            };
            if (Inside(values[s])) {
                if (b.LastMoved == 1)
                    b.OutWeight *= shrink(g, b.InValue);
                b.In = x;
                b.InValue = b.InWeight = g;
                b.LastMoved = 1;
            } else {
                if (b.LastMoved == 2)
                    b.InWeight *= shrink(g, b.OutValue);
                b.Out = x;
                b.OutValue = b.OutWeight = g;
                b.LastMoved = 2;
            }
            // The crossing itself, or a bracket as narrow as the steps promise.
            if (!Search.InsideOutside && (g == 0 || std::fabs(b.Out - b.In) <= b.Tolerance))
                b.Done = true;
        }
    }
    for (std::size_t i = 0; i < Count; ++i) {
        const TCrossingEdge &e = Edges[i];
        const TBracket &b = brackets[i];
        if (b.Done && !Search.InsideOutside && b.OutValue == 0 && b.LastMoved == 0)
            continue; // a root at an end, already set
        T3DVector low = e.Low;
        Crossings[i] = Crossing(b, Search.InsideOutside, Coordinate(low, e.Axis), e.High);
    }
    return evaluations;
}
