// The "Formulas" page: the table's list, the chosen formula's parameters as spins, its
// box and grid, read into a build request and shown from one.
#include "FormulaPage.h"

#include "BuildLimits.h"
#include "FormulaTable.h"
#include "Realspin.h"
#include "RequestBuild.h"
#include "VectorSpin.h"
#include "intspin.h"

#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
constexpr int PictureSize = 48;

TVectorSpin *MakeBoxSpin()
{
    auto *s = new TVectorSpin;
    s->SetXCaption(QStringLiteral("X"));
    s->SetYCaption(QStringLiteral("Y"));
    s->SetZCaption(QStringLiteral("Z"));
    s->SetIncrement(0.1);
    s->SetSyncValues(false); // a formula's box is seldom a cube
    s->setMinimumSize(230, 48);
    return s;
}

// Shows up to ten significant digits without trailing zeros: limits 0.5 and 20 read "0.5 to 20".
QString RangeText(const TFormulaParam &P)
{
    const auto number = [](double V) { return QString::number(V, 'g', 10); };
    return QStringLiteral("%1 to %2").arg(number(P.Min), number(P.Max));
}
} // namespace

TFormulaPage::TFormulaPage(const QString &Pictures, QWidget *Parent) : QWidget(Parent)
{
    // The page scrolls rather than making the window taller than the other pages do.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *inner = new QWidget;
    auto *v = new QVBoxLayout(inner);
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    GenerateBtn = new QPushButton(QStringLiteral("Generate Formula"));
    GenerateBtn->setToolTip(QStringLiteral("Build the chosen formula's surface with the values below (F5)"));
    v->addWidget(GenerateBtn);

    List = new QListWidget;
    List->setIconSize(QSize(PictureSize, PictureSize));
    List->setSelectionMode(QAbstractItemView::SingleSelection);
    List->setWordWrap(true);
    // Items are added in table order, so a list row is also an index into FormulaTable(); the row
    // handler and ShowRequest both rely on that.
    for (const TFormula *f : FormulaTable()) {
        auto *item = new QListWidgetItem(QString::fromStdString(f->Caption) + QStringLiteral("\n") +
                                         QString::fromStdString(f->Description));
        item->setData(Qt::UserRole, QString::fromStdString(f->Name));
        item->setToolTip(QString::fromStdString(f->Description));
        const QString picture =
            QDir(Pictures).filePath(QString::fromStdString(f->Name) + QStringLiteral(".png"));
        QPixmap pixmap;
        // A picture that is missing or cannot be loaded just leaves the item without an icon.
        if (!Pictures.isEmpty() && QFileInfo(picture).isFile() && pixmap.load(picture))
            item->setIcon(QIcon(
                pixmap.scaled(PictureSize, PictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        List->addItem(item);
    }
    List->setMinimumHeight(3 * (PictureSize + 6));
    v->addWidget(List, 1);

    DescriptionDis = new QLabel;
    DescriptionDis->setWordWrap(true);
    v->addWidget(DescriptionDis);

    FParamsBox = new QGroupBox(QStringLiteral("Parameters"));
    FParamsForm = new QFormLayout(FParamsBox);
    v->addWidget(FParamsBox);

    auto *range = new QGroupBox(QStringLiteral("Range"));
    auto *rg = new QFormLayout(range);
    MaxSpin = MakeBoxSpin();
    MinSpin = MakeBoxSpin();
    MaxSpin->setToolTip(QStringLiteral("The largest corner of the sampled box"));
    MinSpin->setToolTip(QStringLiteral("The smallest corner of the sampled box"));
    rg->addRow(QStringLiteral("Max"), MaxSpin);
    rg->addRow(QStringLiteral("Min"), MinSpin);
    GridSpin = new TIntegerSpin;
    GridSpin->SetUseLimit(true);
    GridSpin->SetMinValue(MinGridSize);
    GridSpin->SetMaxValue(MaxGridSize);
    GridSpin->setMinimumWidth(70);
    GridSpin->setToolTip(QStringLiteral("Cubes along each axis of the box: finer surfaces, more triangles "
                                        "and a longer build. From %1 to %2")
                             .arg(MinGridSize)
                             .arg(MaxGridSize));
    rg->addRow(QStringLiteral("Grid"), GridSpin);
    v->addWidget(range);

    const TNotifyEvent changed = [this](QObject *) { Changed(); };
    MinSpin->OnChange = changed;
    MaxSpin->OnChange = changed;
    GridSpin->OnChange = changed;
    connect(List, &QListWidget::currentRowChanged, this, [this](int Row) {
        // ShowRequest moves the current row itself, and FShowing keeps that from counting as a
        // choice by the user. Row is -1 when the list has no current item.
        if (FShowing || Row < 0 || Row >= int(FormulaTable().size()))
            return;
        // With OnChoose set the page only passes the name on: the spins keep the previous formula
        // until ShowRequest is called.
        if (OnChoose)
            OnChoose(FormulaTable()[std::size_t(Row)]->Name);
        else
            ChooseFormula(Row);
    });
    // Comes last because it fills the list, the label and the spins made above. It also sets
    // FChosen, which Request uses without a null check.
    ChooseFormula(0);
}

// Passes a user's edit on to OnChange, but stays silent while ShowRequest is filling the controls.
void TFormulaPage::Changed()
{
    if (!FShowing && OnChange)
        OnChange();
}

// Rebuilds the parameter rows for FChosen. ValueSpins ends up as a flat list in parameter order, a
// vector taking three entries in a row and any other type one; ShowRequest and Request find the
// spins by that position, so the order must stay the same in all three.
void TFormulaPage::LayOutParams()
{
    // removeRow deletes the row's widgets, so the pointers in ValueSpins are dead from here and
    // are cleared before new ones are added.
    while (FParamsForm->rowCount() > 0)
        FParamsForm->removeRow(0);
    ValueSpins.clear();
    const TNotifyEvent changed = [this](QObject *) { Changed(); };
    for (const TFormulaParam &p : FChosen->Params) {
        const QString hint =
            QString::fromStdString(p.Help) + QStringLiteral(" (") + RangeText(p) + QStringLiteral(")");
        const int count = p.Type == ptVector ? 3 : 1;
        auto *row = new QWidget;
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < count; ++i) {
            TCustomSpin *spin;
            if (p.Type == ptInt) {
                auto *s = new TIntegerSpin;
                s->SetUseLimit(true);
                // The limits are rounded inwards, so no whole number outside the range can be
                // chosen: 0.5 to 7.5 becomes 1 to 7.
                s->SetMinValue(std::int64_t(std::ceil(p.Min)));
                s->SetMaxValue(std::int64_t(std::floor(p.Max)));
                s->OnChange = changed;
                spin = s;
            } else {
                auto *s = new TRealSpin;
                s->SetUseLimit(true);
                s->SetMinValue(p.Min);
                s->SetMaxValue(p.Max);
                // One step is a hundredth of the range, held between 0.001 and 0.1: a range of 4
                // steps by 0.04, a range of 50 would give 0.5 and gets 0.1.
                s->SetIncrement(std::clamp((p.Max - p.Min) / 100, 1e-3, 0.1));
                s->OnChange = changed;
                spin = s;
            }
            spin->setObjectName(QString::fromStdString(p.Name));
            spin->setToolTip(hint);
            spin->setMinimumWidth(count == 3 ? 60 : 70);
            h->addWidget(spin);
            ValueSpins.push_back(spin);
        }
        auto *label = new QLabel(QString::fromStdString(p.Name));
        label->setToolTip(hint);
        FParamsForm->addRow(label, row);
    }
    FParamsBox->setVisible(!FChosen->Params.empty());
}

// Puts the formula's start values on the page, replacing what was entered, even if that formula
// was already shown. Changed is called afterwards because ShowRequest suppresses the reports of
// the single controls; the listener so hears of one change.
void TFormulaPage::ChooseFormula(int Row)
{
    const auto &table = FormulaTable();
    if (Row < 0 || Row >= int(table.size()))
        return;
    ShowRequest(StartRequest(*table[std::size_t(Row)]));
    Changed();
}

// Shows R without reporting a change. An unknown formula returns false before anything on the page
// is touched.
bool TFormulaPage::ShowRequest(const TBuildRequest &R)
{
    const TFormula *f = FindFormula(R.Formula);
    if (!f)
        return false;
    // Must be set before setCurrentRow below, whose signal would otherwise choose the formula
    // afresh and put start values in place of R's.
    FShowing = true;
    const auto &table = FormulaTable();
    const int row = int(std::find(table.begin(), table.end(), f) - table.begin());
    // The spins are rebuilt only for a different formula; showing the same one again keeps the
    // existing widgets and just updates their values.
    if (f != FChosen) {
        FChosen = f;
        LayOutParams();
    }
    List->setCurrentRow(row);
    DescriptionDis->setText(QString::fromStdString(f->Description));
    // The start values with R's named values over them (a later one of a name wins).
    std::vector<double> numbers = StartValues(*f).Numbers;
    for (const TNamedValue &v : R.Values) {
        // The offset counts single numbers, not parameters: after a leading vector the next
        // parameter sits at 3. Names the formula does not have are skipped, which is also why the
        // search below can be dereferenced.
        const int at = ParamOffset(*f, v.Name);
        if (at < 0)
            continue;
        const TFormulaParam &p = *std::find_if(f->Params.begin(), f->Params.end(),
                                               [&](const TFormulaParam &P) { return P.Name == v.Name; });
        numbers[std::size_t(at)] = v.Value.X;
        if (p.Type == ptVector) {
            numbers[std::size_t(at) + 1] = v.Value.Y;
            numbers[std::size_t(at) + 2] = v.Value.Z;
        }
    }
    // Numbers and spins run in parallel, and the shorter list ends the loop. Integer parameters
    // are rounded to the nearest whole number, so 2.6 shows as 3.
    for (std::size_t i = 0; i < ValueSpins.size() && i < numbers.size(); ++i) {
        if (auto *s = dynamic_cast<TIntegerSpin *>(ValueSpins[i]))
            s->SetValueNoEvent(std::int64_t(std::llround(numbers[i])));
        else if (auto *r = dynamic_cast<TRealSpin *>(ValueSpins[i]))
            r->SetValueNoEvent(numbers[i]);
    }
    MinSpin->SetVector(R.Min);
    MaxSpin->SetVector(R.Max);
    GridSpin->SetValueNoEvent(R.Grid);
    // No control here edits the parts; they are kept so that Request can hand them back unchanged.
    FParts = R.Parts;
    FShowing = false;
    return true;
}

// The reverse of ShowRequest: reads the controls back into a request, naming every parameter of
// the formula, including those still at their start values.
TBuildRequest TFormulaPage::Request() const
{
    TBuildRequest r;
    r.Formula = FChosen->Name;
    std::size_t at = 0;
    // Each call reads one spin and moves on to the next, so the calls must follow the order
    // LayOutParams used. A position without a spin yields 0.
    const auto number = [&]() -> double {
        TCustomSpin *spin = at < ValueSpins.size() ? ValueSpins[at] : nullptr;
        ++at;
        if (auto *s = dynamic_cast<TIntegerSpin *>(spin))
            return double(s->Value());
        if (auto *s = dynamic_cast<TRealSpin *>(spin))
            return s->Value();
        return 0;
    };
    for (const TFormulaParam &p : FChosen->Params) {
        TNamedValue v{p.Name, {}};
        v.Value.X = number();
        // X, Y and Z are read in separate statements to fix their order, since each call advances
        // the position.
        if (p.Type == ptVector) {
            v.Value.Y = number();
            v.Value.Z = number();
        }
        r.Values.push_back(v);
    }
    r.Parts = FParts;
    r.Min = MinSpin->GetVector();
    r.Max = MaxSpin->GetVector();
    // Clamped while still 64 bits wide, so the narrowing to int cannot change the value.
    r.Grid = int(std::clamp<std::int64_t>(GridSpin->Value(), MinGridSize, MaxGridSize));
    return r;
}
