#pragma once
// The fractal part of a parameter file, shared by the window and kestrune-mesh: both
// fractals' parameters, boxes and grids, the formula built last (by its name in the
// formula table, with its values, box and grid when it is neither of the two), the
// winding and the printing options (closed surface, parts kept). Start values are the
// window's.
#include "FractalStreams.h"
#include "MeshParts.h"
#include "RequestBuild.h"

#include <QJsonObject>
#include <string>

struct TFractalSettings {
    // The formula built last, as the table names it.
    std::string Built = "mandelbulb";
    TMandelbulbParams Bulb;
    TMandelboxParams Box;
    bool Reverse = false;
    // Capped at the box, for printing (both fractals' Closed follow it).
    bool Closed = false;
    // Vertices searched on their edges in RefineSteps field evaluations (both
    // fractals' Refine follow it: RefineSteps when on, else 0).
    bool Refine = false;
    std::int32_t RefineSteps = DefaultRefineSteps;
    // The parts kept: all, the largest, or those of at least KeepTriangles triangles.
    enum TKeep { kpAll, kpLargest, kpAtLeast } Keep = kpAll;
    std::int64_t KeepTriangles = 100;
    // A flat base (both fractals' Base, BaseAtLowestTenth and BaseHeight follow it).
    bool Base = false;
    bool BaseAtLowestTenth = true;
    double BaseHeight = 0;

    TKeepParts KeepParts() const;
    void SetKeepParts(const TKeepParts &K);
    // The refine steps a build takes: RefineSteps when Refine is on, else 0.
    std::int32_t BuildRefine() const { return Refine ? RefineSteps : 0; }
    // Refine and RefineSteps from a build's steps (0 leaves RefineSteps as it is).
    void SetBuildRefine(std::int32_t Steps);
    // Bulb and Box with Closed, Refine and the base applied.
    TMandelbulbParams BulbParams() const;
    TMandelboxParams BoxParams() const;

    // Built's values, parts, box and grid when it is a formula of the table other than
    // the two above (their values are Bulb and Box).
    TBuildRequest FormulaRequest;
    // Built is the Mandelbulb or the Mandelbox, whose values Bulb and Box hold.
    bool BuiltIsBulbOrBox() const { return Built == "mandelbulb" || Built == "mandelbox"; }
};

// The parts a build keeps for a keep choice and its count of triangles.
TKeepParts KeepPartsOf(TFractalSettings::TKeep Keep, std::int64_t KeepTriangles);

// The build S describes: the formula built last with its values, box and grid, and the
// surface options.
TBuildRequest FractalRequest(const TFractalSettings &S);
// S with the build of R: its formula built last (the Mandelbulb's and the Mandelbox's
// values into their parts of S), its surface options (R.RefineSteps 0 leaves the steps).
void SetFractalRequest(TFractalSettings &S, const TBuildRequest &R);

// The largest value the window's keep spin takes.
constexpr std::int64_t MaxKeepTriangles = 2000000000;

// The keys "fractal", "mandelbulb", "mandelbox" and "surface" of a parameter file.
void WriteFractalSettings(const TFractalSettings &S, QJsonObject &Root);
// Reads those keys over S (missing keys leave S's values; grids are clamped to
// MinGridSize..MaxGridSize as the grid spins do, refine steps to MinRefineSteps..
// MaxRefineSteps as the window's steps spin does). Throws EParamsError.
void ReadFractalSettings(const QJsonObject &Root, TFractalSettings &S);
// A whole parameter file read for its fractal part (kestrune-mesh --params).
TFractalSettings ReadFractalSettingsFile(const std::string &FileName);
// A parameter file holding S and start values for the rest (--save-params).
void SaveFractalSettingsFile(const std::string &FileName, const TFractalSettings &S);
