// The window's controls and its model: every control that edits a build writes its value
// into the model when it changes and shows the model's value when a parameter file or a
// session wrote it. This is the one place where a control meets a parameter's name.
#include "FormulaPage.h"
#include "FormulaTable.h"
#include "KestruneMain.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "intspin.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {
// A spin's 64-bit value as the 32-bit number a build takes, held to that range.
std::int32_t ToInt32(std::int64_t V)
{
    return std::int32_t(std::clamp<std::int64_t>(V, INT32_MIN, INT32_MAX));
}

std::int64_t WholeNumber(double V)
{
    return std::isfinite(V) ? std::int64_t(std::llround(std::clamp(V, -9e18, 9e18))) : 0;
}

// Set while the model is shown: the controls' changes then write nothing back.
class TShowing {
  public:
    explicit TShowing(bool &Flag) : FFlag(Flag) { FFlag = true; }
    ~TShowing() { FFlag = false; }
    TShowing(const TShowing &) = delete;
    TShowing &operator=(const TShowing &) = delete;

  private:
    bool &FFlag;
};

// The three spins of a vector shown without linking them (a locked vector would take
// one value for all three), linked again as they were.
void ShowVector(TVectorSpin *Spin, const T3DVector &V)
{
    const bool linked = Spin->SyncValues();
    Spin->SetSyncValues(false);
    Spin->SetVector(V);
    Spin->SetSyncValues(linked);
}
} // namespace

void TForm1::LinkModel()
{
    FModelLinks.clear();
    const auto offset = [](const char *Formula, const char *Param) {
        const int at = ParamOffset(*FindFormula(Formula), Param);
        if (at < 0)
            throw std::logic_error(std::string(Formula) + " has no parameter " + Param);
        return at;
    };
    const auto whole = [&](TIntegerSpin *Spin, const char *Formula, const char *Param) {
        const int at = offset(Formula, Param);
        FModelLinks.push_back(
            {Spin, Formula,
             [this, Spin, Formula, at] { Model.SetNumber(Formula, at, ToInt32(Spin->Value())); },
             [this, Spin, Formula, at] {
                 Spin->SetValue(WholeNumber(Model.State(Formula).Numbers[std::size_t(at)]));
             }});
    };
    const auto real = [&](TRealSpin *Spin, const char *Formula, const char *Param) {
        const int at = offset(Formula, Param);
        FModelLinks.push_back(
            {Spin, Formula, [this, Spin, Formula, at] { Model.SetNumber(Formula, at, Spin->Value()); },
             [this, Spin, Formula, at] { Spin->SetValue(Model.State(Formula).Numbers[std::size_t(at)]); }});
    };
    const auto box = [&](TVectorSpin *Least, TVectorSpin *Greatest, TIntegerSpin *Grid, const char *Formula) {
        FModelLinks.push_back({Least, Formula,
                               [this, Least, Formula] { Model.SetMin(Formula, Least->GetVector()); },
                               [this, Least, Formula] { ShowVector(Least, Model.State(Formula).Min); }});
        FModelLinks.push_back(
            {Greatest, Formula, [this, Greatest, Formula] { Model.SetMax(Formula, Greatest->GetVector()); },
             [this, Greatest, Formula] { ShowVector(Greatest, Model.State(Formula).Max); }});
        FModelLinks.push_back({Grid, Formula,
                               [this, Grid, Formula] { Model.SetGrid(Formula, ToInt32(Grid->Value())); },
                               [this, Grid, Formula] { Grid->SetValue(Model.State(Formula).Grid); }});
    };
    whole(DegreeSpin, "mandelbulb", "power");
    whole(MandelIterSpin, "mandelbulb", "iterations");
    box(MandelMinSpin, MandelMaxSpin, MandelGridSpin, "mandelbulb");
    whole(BoxIterSpin, "mandelbox", "iterations");
    whole(EscapeSpin, "mandelbox", "escape");
    real(FSpin, "mandelbox", "max-radius");
    real(RSpin, "mandelbox", "min-radius");
    real(ScaleSpin, "mandelbox", "scale");
    box(BoxMinSpin, BoxMaxSpin, BoxGridSpin, "mandelbox");

    // The Surface page's options, for every formula.
    TSurfaceState &s = Model.Surface;
    const auto check = [&](QCheckBox *Box, bool &Value) {
        FModelLinks.push_back({Box,
                               {},
                               [Box, &Value] { Value = Box->isChecked(); },
                               [Box, &Value] { Box->setChecked(Value); }});
    };
    check(ReverseChk, s.Reverse);
    check(ClosedChk, s.Closed);
    FModelLinks.push_back(
        {KeepCombo,
         {},
         [this, &s] { s.Keep = TFractalSettings::TKeep(std::clamp(KeepCombo->currentIndex(), 0, 2)); },
         [this, &s] { KeepCombo->setCurrentIndex(int(s.Keep)); }});
    FModelLinks.push_back({KeepSpin,
                           {},
                           [this, &s] { s.KeepTriangles = KeepSpin->Value(); },
                           [this, &s] { KeepSpin->SetValue(s.KeepTriangles); }});
    check(RefineChk, s.Refine);
    FModelLinks.push_back({RefineSpin,
                           {},
                           [this, &s] { s.RefineSteps = ToInt32(RefineSpin->Value()); },
                           [this, &s] { RefineSpin->SetValue(s.RefineSteps); }});
    check(BaseChk, s.Base);
    check(BaseLowestChk, s.BaseAtLowestTenth);
    FModelLinks.push_back({BaseHeightSpin,
                           {},
                           [this, &s] { s.BaseHeight = BaseHeightSpin->Value(); },
                           [this, &s] { BaseHeightSpin->SetValue(s.BaseHeight); }});

    // Typed, stepped, set by a Reset or shown from a file: every change of the text (or
    // of a box or a choice) is taken.
    for (std::size_t i = 0; i < FModelLinks.size(); ++i) {
        const auto taken = [this, i] {
            if (FShowingModel)
                return;
            Guard([this, i] {
                FModelLinks[i].Take();
                ModelEdited(FModelLinks[i]);
            });
        };
        QWidget *c = FModelLinks[i].Control;
        if (auto *v = dynamic_cast<TVectorSpin *>(c))
            for (int k = 0; k < 3; ++k)
                connect(v->Spin(k), &QLineEdit::textChanged, this, taken);
        else if (auto *e = dynamic_cast<QLineEdit *>(c))
            connect(e, &QLineEdit::textChanged, this, taken);
        else if (auto *b = dynamic_cast<QCheckBox *>(c))
            connect(b, &QCheckBox::toggled, this, taken);
        else if (auto *k = dynamic_cast<QComboBox *>(c))
            connect(k, &QComboBox::currentIndexChanged, this, taken);
    }
    FormulaPage1->OnChange = [this] { Guard([this] { FormulaPageEdited(); }); };
    FormulaPage1->OnChoose = [this](const std::string &Name) {
        Guard([this, &Name] { FormulaPageChosen(Name); });
    };

    // What the controls show at the start is the model's start.
    Model.PageFormula = FormulaPage1->Chosen().Name;
    Model.SetFromRequest(FormulaPage1->Request());
    for (const TModelLink &l : FModelLinks)
        l.Take();
}

void TForm1::ShowModel()
{
    {
        const TShowing showing(FShowingModel);
        for (const TModelLink &l : FModelLinks)
            l.Show();
        FormulaPage1->ShowRequest(Model.Request(Model.PageFormula));
    }
    // What builds is what the controls show, held to their ranges and digits; where two
    // pages show one formula, its own page's controls have the last word.
    Model.SetFromRequest(FormulaPage1->Request());
    for (const TModelLink &l : FModelLinks)
        l.Take();
}

void TForm1::ModelEdited(const TModelLink &Link)
{
    if (Link.Formula.empty())
        return; // the surface options show on their page alone
    if (Link.Formula == Model.PageFormula) {
        const TShowing showing(FShowingModel);
        FormulaPage1->ShowRequest(Model.Request(Link.Formula));
    }
    PreviewParameterChanged(Link.Formula);
}

void TForm1::FormulaPageEdited()
{
    Model.PageFormula = FormulaPage1->Chosen().Name;
    Model.SetFromRequest(FormulaPage1->Request());
    {
        const TShowing showing(FShowingModel);
        for (const TModelLink &l : FModelLinks)
            if (l.Formula == Model.PageFormula)
                l.Show();
    }
    PreviewParameterChanged(Model.PageFormula);
}

void TForm1::FormulaPageChosen(const std::string &Formula)
{
    // The formula as the model holds it: as last edited, on whichever page.
    Model.PageFormula = Formula;
    FormulaPage1->ShowRequest(Model.Request(Formula));
    PreviewParameterChanged(Formula);
}
