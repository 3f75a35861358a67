#pragma once
// The "Formulas" page: the formula table as a list (each entry with its picture, its
// caption and its description), the chosen formula's parameters laid out from the
// table (a spin per number, with the parameter's range, start value and help), its
// box and grid, and the Generate button. The page reads itself into a build request
// and shows a request; the window adds the surface options and builds it.
#include "BuildRequest.h"
#include "Formula.h"

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QFormLayout;
class QLabel;
class QListWidget;
class QPushButton;
class TCustomSpin;
class TIntegerSpin;
class TVectorSpin;

class TFormulaPage : public QWidget {
  public:
    // Pictures: the folder the formula pictures are looked for in (NAME.png); empty
    // or missing pictures leave the entries without one.
    explicit TFormulaPage(const QString &Pictures, QWidget *Parent = nullptr);

    // The formula chosen, its values (every parameter by name), its box and grid; a
    // hybrid's cycle as the last request shown gave it (none: its start cycle).
    // The surface options stay at the request's defaults.
    TBuildRequest Request() const;
    // Chooses R's formula (one of the table; else nothing changes and false) and shows
    // its start values with R's named values over them, R's box and grid.
    bool ShowRequest(const TBuildRequest &R);
    // Chooses the formula at Row of the table at its start values, box and grid.
    void ChooseFormula(int Row);
    const TFormula &Chosen() const { return *FChosen; }

    QListWidget *List = nullptr;
    QPushButton *GenerateBtn = nullptr;
    TVectorSpin *MinSpin = nullptr, *MaxSpin = nullptr;
    TIntegerSpin *GridSpin = nullptr;
    // One spin per number of the chosen formula's parameters, in their order (three
    // for a vector: X, Y, Z).
    std::vector<TCustomSpin *> ValueSpins;
    QLabel *DescriptionDis = nullptr;
    // Any value, the box or the grid changed by the user (or another formula chosen,
    // without OnChoose).
    std::function<void()> OnChange;
    // A formula chosen in the list: the owner shows it (ShowRequest). Without it the
    // page shows the formula's start values.
    std::function<void(const std::string &Formula)> OnChoose;

  private:
    void LayOutParams();
    void Changed();
    const TFormula *FChosen = nullptr;
    std::vector<TRequestPart> FParts;
    QWidget *FParamsBox = nullptr;
    QFormLayout *FParamsForm = nullptr;
    bool FShowing = false;
};
