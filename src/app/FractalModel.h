#pragma once
// What the window builds, without its widgets: every formula's values, box and grid as
// the pages edit them (the Mandelbulb's page, the Mandelbox's page and the Formulas page
// edit the one state of their formula), the formula the Formulas page shows, the Surface
// page's options and the formula built last. The widgets show the model and write each
// change into it; every build of the window, its parameter files, its session and its
// previews take their request from it.
#include "BuildRequest.h"
#include "FractalSettings.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// One formula as the pages edit it.
struct TFormulaState {
    // The numbers of every parameter, in the table's order (see TFormulaParam).
    std::vector<double> Numbers;
    // A hybrid's cycle (none: its start cycle).
    std::vector<TRequestPart> Parts;
    T3DVector Min, Max;
    int Grid = 0;
};

// The Surface page: winding, closed, parts kept, refined vertices and a flat base.
struct TSurfaceState {
    bool Reverse = false;
    bool Closed = false;
    TFractalSettings::TKeep Keep = TFractalSettings::kpAll;
    std::int64_t KeepTriangles = 100;
    bool Refine = false;
    std::int32_t RefineSteps = DefaultRefineSteps;
    bool Base = false;
    bool BaseAtLowestTenth = true;
    double BaseHeight = 0;

    TKeepParts KeepParts() const;
    // The steps a build takes: RefineSteps when Refine is on, else 0.
    std::int32_t BuildRefine() const { return Refine ? RefineSteps : 0; }
};

class TFractalModel {
  public:
    // Every formula at the table's start values, the Formulas page on the table's first.
    TFractalModel();

    // Formula's state: its start values, box and grid until it is edited. Throws
    // std::invalid_argument for a name the table does not have.
    const TFormulaState &State(const std::string &Formula) const;
    void SetState(const std::string &Formula, const TFormulaState &State);
    // Number Index of Formula's parameters (ParamOffset and the components after it).
    void SetNumber(const std::string &Formula, int Index, double Value);
    void SetMin(const std::string &Formula, const T3DVector &Min);
    void SetMax(const std::string &Formula, const T3DVector &Max);
    void SetGrid(const std::string &Formula, int Grid);
    // R's formula takes R's values over its start values, R's cycle, box and grid.
    void SetFromRequest(const TBuildRequest &R);

    TSurfaceState Surface;
    // The formula the Formulas page shows, and the formula built last (or previewed
    // last: what a parameter file saved now names).
    std::string PageFormula;
    std::string Built = "mandelbulb";

    // The build of Formula: its values (every parameter by name), cycle, box and grid,
    // the grid held to MaxGrid when that is above 0, and the surface options.
    TBuildRequest Request(const std::string &Formula, int MaxGrid = 0) const;

    // What a parameter file keeps: the Mandelbulb's and the Mandelbox's values, the
    // formula built last with its own, the surface options.
    TFractalSettings Settings() const;
    // The model as S describes it (the other formulas keep their states); the Formulas
    // page turns to S's formula when it is neither of the two.
    void SetSettings(const TFractalSettings &S);

  private:
    TFormulaState &Edit(const std::string &Formula);
    mutable std::map<std::string, TFormulaState> FStates;
};
