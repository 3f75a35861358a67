#pragma once
// A fractal formula as one entry of the formula table: its name, its parameters with
// their ranges and start values, the box and grid it is sampled in at first, what
// kind of field it has, the field itself, and what the grid may know of it without
// evaluating it. Every formula is written once, in a file of its own; the table
// (FormulaTable.h) lists them all.
#include "Progress.h"
#include "Vectors.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum TParamType : std::uint8_t { ptInt, ptReal, ptVector };

// One parameter. Its value takes one number (int, real) or three (vector) of the
// formula's values, in the order of the parameters; an int's number is a whole one.
// Min and Max hold for every component.
struct TFormulaParam {
    std::string Name; // as the command line takes it: "power", "julia-c"
    TParamType Type = ptReal;
    double Min = 0, Max = 0;
    T3DVector Start;  // X alone for an int or a real
    std::string Help; // one line
};

// Continuous: the value crosses 1.0 continuously (an escape-time length over the
// bail-out radius, or a distance over a thickness); refining searches value = 1 on
// the edge. Inside/outside: the value is 0 (inside) or 1 (outside) alone; refining
// halves the edge by the inside test.
enum TFieldKind : std::uint8_t { fkContinuous, fkInsideOutside };

struct TFormula;

// The most steps one formula of a hybrid's cycle takes in a row.
constexpr int MaxHybridSteps = 1000;

// A formula of a hybrid's cycle: Steps steps of Formula's step function in a row,
// with Formula's own parameter values.
struct THybridPart {
    const TFormula *Formula = nullptr;
    int Steps = 1;
    std::vector<double> Numbers;
};

// The values a field is evaluated with: Numbers of the formula's parameters (see
// TFormulaParam), and for a hybrid the formulas of its cycle.
struct TFormulaValues {
    std::vector<double> Numbers;
    std::vector<THybridPart> Parts;
};

// What the grid may know of a field without evaluating it: squared distances from the
// origin between which every value is at least 1.0 (no such band while From is above
// To), and within which every value is below 1.0 (0: no such ball). Proven for every
// value of the parameters the bounds were made from, not guessed.
struct TFormulaBounds {
    double OutsideFromSquared = INFINITY, OutsideToSquared = 0;
    double InsideSquared = 0;
};

// The state one step of an iteration works on: the point Z, the corner the iteration
// started from (the constant c of the formulas of the Mandelbrot kind), and the
// running derivative of the formulas that scale (1 at the start).
struct TOrbit {
    T3DVector Z;
    T3DVector Corner;
    double Derivative = 1;
};

// The field at P (below 1.0 is inside, a NaN counts as inside). Values has as many
// numbers as the parameters take, each within its range. Called from many threads at
// once; Stop (when given) is asked within a long evaluation, a yes throws
// EOperationCancelled.
using TFormulaField = double (*)(const T3DVector &P, const TFormulaValues &Values, const TCancelCheck *Stop);
// One step z <- f(z, c) of the formula's iteration with its parameter numbers: what a
// hybrid cycles through. Leaves the escape test to the caller.
using TFormulaStep = void (*)(TOrbit &Orbit, const double *Numbers);
using TFormulaBoundsOf = TFormulaBounds (*)(const TFormulaValues &Values);
// An inside/outside field's value over a whole box of corners, proven without
// evaluating them: 1.0 when every point within Lo..Hi is outside, 0.0 when every one
// is inside, NaN when nothing is proven. The grid skips the corners of such blocks.
using TFormulaBlockValue = double (*)(const T3DVector &Lo, const T3DVector &Hi, const TFormulaValues &Values,
                                      const TCancelCheck *Stop);
// The field of Count corners at once, Values[i] the field at Positions[i] bit for bit,
// for fields that share work along a row of the grid or go through it side by side.
using TFormulaRows = void (*)(const T3DVector *Positions, double *Out, std::size_t Count,
                              const TFormulaValues &Values, const TCancelCheck *Stop);

// A hybrid's start cycle: formula names, their steps and their numbers (none: the
// formula's start values).
struct THybridStart {
    std::string Formula;
    int Steps = 1;
    std::vector<double> Numbers;
};

struct TFormula {
    std::string Name;        // as the command line takes it: "juliabulb"
    std::string Caption;     // "Juliabulb"
    std::string Description; // one line
    std::vector<TFormulaParam> Params;
    T3DVector Min, Max; // the box sampled at first
    int Grid = 150;
    TFieldKind Kind = fkContinuous;
    TFormulaField Field = nullptr;
    TFormulaBoundsOf Bounds = nullptr;   // none: nothing known
    TFormulaBlockValue Blocks = nullptr; // none: no block is proven
    TFormulaStep Step = nullptr;         // none: not a part of hybrids
    TFormulaRows Rows = nullptr;         // none: the grid asks Field corner by corner
    // An arithmetic failure while sampling (std::domain_error, std::range_error) keeps
    // the slices before it, finished like a whole surface.
    bool KeepsPartialSurface = false;
    // A hybrid: the most formulas of its cycle, and the cycle it starts with.
    int MaxParts = 0;
    std::vector<THybridStart> StartParts;
};

// How many numbers the parameters take (one for an int or a real, three for a vector).
int ParamNumbers(const TFormula &F);
// The index of parameter Name's first number, or -1 when F has no such parameter.
int ParamOffset(const TFormula &F, const std::string &Name);
// Every parameter at its start value; a hybrid's start cycle (its formulas looked up
// in the table) at their start values.
TFormulaValues StartValues(const TFormula &F);
// What is wrong with Values for F ("power is 1.5, not a whole number"), or "" when it
// can be evaluated: the count of numbers, the ranges, whole ints, a hybrid's parts
// (at most MaxParts, each a formula with a step, 1..MaxHybridSteps steps, values of
// its own).
std::string ValuesProblem(const TFormula &F, const TFormulaValues &Values);
// The field of F at P (F.Field), for callers that hold the formula.
inline double FormulaField(const TFormula &F, const T3DVector &P, const TFormulaValues &Values,
                           const TCancelCheck *Stop = nullptr)
{
    assert(int(Values.Numbers.size()) == ParamNumbers(F));
    return F.Field(P, Values, Stop);
}
