// The main window's controls with their start values and their layout: the tool and
// options rows, the four pages, the status panel with stopwatch and progress, and the
// status line.
#include "KestruneMain.h"

#include "Autobttn.h"
#include "CheckedGroup.h"
#include "Colorbar.h"
#include "FormulaPage.h"
#include "Fxcombo.h"
#include "GLViewer.h"
#include "HelpWindow.h"
#include "Realspin.h"
#include "VectorSpin.h"
#include "intspin.h"
#include "subtimer.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The Surface page's refining, kept in the user's settings.
const QString RefineKey = QStringLiteral("surface/refine");
// These strings are the names under which the values are stored. Renaming one makes the value a
// user saved earlier unreadable, and the page then falls back to the default given at the read.
const QString RefineStepsKey = QStringLiteral("surface/refineSteps");
// The Surface page's flat base.
const QString BaseKey = QStringLiteral("surface/base");
// True means the cut is found from the object itself, and the height stored under BaseHeightKey is
// then kept but not editable. Both are saved separately, so switching back brings the user's own
// height into use again.
const QString BaseLowestKey = QStringLiteral("surface/baseAtLowestTenth");
const QString BaseHeightKey = QStringLiteral("surface/baseHeight");

// The button has no parent here. It gets one, and with it an owner, when BuildToolRow adds it to
// the row's layout.
TAutoButton *MakeNavButton(const QString &Text, const QString &Hint)
{
    auto *b = new TAutoButton;
    b->setText(Text);
    b->setToolTip(Hint);
    b->SetDoRepeat(true);
    b->setMinimumWidth(30);
    return b;
}

// Takes the start value as an argument so that the tip can name what the spin really begins with:
// GridHint(26) ends in "26 at start". The caller must pass the same number it gave to MakeIntSpin.
// The limits come from the same constants as the spin's own, so those cannot drift apart.
QString GridHint(int Start)
{
    return QStringLiteral("Cubes along each axis of the box: finer surfaces, more triangles and a longer "
                          "build. From %1 to %2; %3 at start")
        .arg(MinGridSize)
        .arg(MaxGridSize)
        .arg(Start);
}

// The range is optional: with Min and Max left at 0 the test Max > Min fails and no limit is set,
// as for MakeIntSpin(8). MakeIntSpin(26, MinGridSize, MaxGridSize) gets both ends. A reversed or
// one-value range is likewise treated as no range.
TIntegerSpin *MakeIntSpin(std::int64_t Value, std::int64_t Min = 0, std::int64_t Max = 0)
{
    auto *s = new TIntegerSpin;
    if (Max > Min) {
        s->SetUseLimit(true);
        s->SetMinValue(Min);
        s->SetMaxValue(Max);
    }
    // Set after the limits, so that the start value meets the range already in force.
    s->SetValue(Value);
    s->setMinimumWidth(70);
    return s;
}

TRealSpin *MakeRealSpin(double Value, double Increment)
{
    auto *s = new TRealSpin;
    s->SetIncrement(Increment);
    s->SetValue(Value);
    s->setMinimumWidth(70);
    return s;
}

// V is both the start value and what the page's tips quote as "at start", so a change to one needs
// a change to the other.
TVectorSpin *MakeVectorSpin(const T3DVector &V)
{
    auto *s = new TVectorSpin;
    s->SetXCaption(QStringLiteral("X"));
    s->SetYCaption(QStringLiteral("Y"));
    s->SetZCaption(QStringLiteral("Z"));
    s->SetIncrement(0.1);
    s->SetSyncValues(true); // the three components move together until the lock is pressed
    s->SetVector(V);
    s->setMinimumSize(230, 48);
    return s;
}

QToolButton *MakeLockButton()
{
    auto *b = new QToolButton;
    b->setCheckable(true);
    b->setText(QStringLiteral("X|Y|Z"));
    b->setToolTip(QStringLiteral("Pressed: X, Y and Z are edited one by one"));
    return b;
}

// A labelled row: caption on the left, control on the right.
void AddRow(QGridLayout *Grid, int Row, const QString &Caption, QWidget *Control, QWidget *Extra = nullptr)
{
    // The caption goes in column 0, the control in column 1 and the optional third widget in
    // column 2. The grid may not belong to a widget yet; the controls get their parent once the
    // grid is added to a page's layout.
    Grid->addWidget(new QLabel(Caption), Row, 0);
    Grid->addWidget(Control, Row, 1);
    if (Extra)
        Grid->addWidget(Extra, Row, 2);
}

// Makes an empty read-out. The minimum width holds its place while there is no text and keeps the
// row from shifting with short values; it is no maximum, so a longer text still widens the field.
QLabel *MakeField(int MinWidth)
{
    auto *l = new QLabel;
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(MinWidth);
    return l;
}

QLabel *MakeCaptionPanel(const QString &Text)
{
    auto *l = new QLabel(Text);
    // A label normally lets its parent's background show through. Without this the dark blue set
    // below would not be painted, and the white text would stand on the window's own colour.
    l->setAutoFillBackground(true);
    // palette() and font() return the label's current settings, so changing a copy and setting it
    // back alters just the two colours and the weight and leaves the rest as the style has it.
    QPalette p = l->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 128));
    p.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(p);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setContentsMargins(2, 1, 4, 1);
    return l;
}

// A radio group: a titled box with one button per item, in Columns columns.
QGroupBox *MakeRadioGroup(const QString &Title, const QStringList &Items, int Columns, int Checked,
                          QButtonGroup *&Buttons)
{
    // Items must not be empty and Checked must be an index into it, since the button looked up at
    // the end is used without a test. The box owns the layout, the buttons and the QButtonGroup,
    // so the pointer handed back through Buttons is good for as long as the box lives.
    auto *box = new QGroupBox(Title);
    auto *grid = new QGridLayout(box);
    Buttons = new QButtonGroup(box);
    // Rounds up, so that a last, partly filled column still fits. Five items in 2 columns give (5
    // + 2 - 1) / 2 = 3 rows: items 0 to 2 stand in the first column, 3 and 4 in the second.
    const int rows = (int(Items.size()) + Columns - 1) / Columns;
    for (int i = 0; i < Items.size(); ++i) {
        auto *r = new QRadioButton(Items[i]);
        // The id is the item's index. Code that reads checkedId() therefore depends on the order
        // of Items: a new entry in the middle renumbers those after it.
        Buttons->addButton(r, i);
        // Filled column by column, as a radio group lays out its items.
        grid->addWidget(r, i % rows, i / rows);
    }
    // The ids were given in the loop above, so this can only follow it. Being checked before the
    // caller connects anything, the start choice sets off no handler.
    Buttons->button(Checked)->setChecked(true);
    return box;
}
} // namespace

// Builds the window from the top down and hangs it all under one widget that becomes the central
// widget last. The Build functions return parentless widgets and store the controls in members as
// they go, so those members are valid only after this has run. GLViewer1 is the exception: it is
// used here but not made here, so it must exist beforehand. Run it once, as a second call would
// repoint the members and replace the whole tree.
void TForm1::BuildLayout()
{
    auto *central = new QWidget;
    auto *outer = new QVBoxLayout(central);
    outer->setContentsMargins(4, 4, 4, 2);
    outer->setSpacing(4);
    outer->addWidget(BuildToolRow());
    outer->addWidget(BuildOptionsRow());

    auto *left = new QWidget;
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    PageControl1 = new QTabWidget;
    PageControl1->addTab(BuildMandelPage(), QStringLiteral("Mandelbrot"));
    PageControl1->addTab(BuildBoxPage(), QStringLiteral("Mandebox"));
    PageControl1->addTab(BuildColorsPage(), QStringLiteral("Colors"));
    PageControl1->addTab(BuildSurfacePage(), QStringLiteral("Surface"));
    // The formula pictures lie beside the help pages.
    const QString help = FindHelpPage();
    // The picture folder is the one holding the help page that was found; when none was found the
    // page is given an empty folder name.
    FormulaPage1 = new TFormulaPage(help.isEmpty() ? QString() : QFileInfo(help).absolutePath());
    PageControl1->addTab(FormulaPage1, QStringLiteral("Formulas"));
    // The stretch of 1 gives the tabs all spare height, so the preview box, status and progress
    // rows below keep their natural size.
    leftLayout->addWidget(PageControl1, 1);
    leftLayout->addWidget(BuildPreviewBox());

    auto *statusRow = new QHBoxLayout;
    StatusDis = new QLabel;
    StatusDis->setFrameShape(QFrame::Panel);
    StatusDis->setFrameShadow(QFrame::Sunken);
    QFont bold = StatusDis->font();
    bold.setBold(true);
    StatusDis->setFont(bold);
    StatusDis->setMinimumWidth(180);
    StatusDis->setWordWrap(true); // what a save wrote, where and how, may take two lines
    SubTimer1 = new TSubTimer;
    SubTimer1->SetResolution(rsAutoScale);
    SubTimer1->setFrameShape(QFrame::Panel);
    SubTimer1->setFrameShadow(QFrame::Sunken);
    SubTimer1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SubTimer1->setMinimumWidth(90);
    statusRow->addWidget(StatusDis, 1);
    statusRow->addWidget(SubTimer1);
    leftLayout->addLayout(statusRow);

    auto *progressRow = new QHBoxLayout;
    ProgressBar1 = new QProgressBar;
    // The bar counts in percent.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"));
    CancelBtn->setToolTip(QStringLiteral("Stop the build (Esc)"));
    // Nothing is being built while the window is put together, so there is nothing to cancel.
    CancelBtn->setEnabled(false);
    progressRow->addWidget(ProgressBar1, 1);
    progressRow->addWidget(CancelBtn);
    leftLayout->addLayout(progressRow);

    auto *splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(left);
    splitter->addWidget(GLViewer1);
    // The indexes follow the order of the addWidget calls above: 0 is the control panel, 1 the
    // viewer. When the window is widened the viewer takes the extra width, and it cannot be
    // dragged shut, whereas the panel can be collapsed to give the view the whole width. Swapping
    // the two widgets would mean swapping these numbers too.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setCollapsible(1, false);
    outer->addWidget(splitter, 1);
    outer->addWidget(BuildStatusLine());
    setCentralWidget(central);
}

// Makes the navigation buttons, the increment list and the scale, animation and capture buttons,
// and also Timer1, which is not a visible part of the row.
QWidget *TForm1::BuildToolRow()
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    ZoomInBtn = MakeNavButton(QStringLiteral("+"), QStringLiteral("Zoom In"));
    ZoomOutBtn = MakeNavButton(QStringLiteral("\u2212"), QString());
    PanLeftBtn = MakeNavButton(QStringLiteral("\u2190"), QStringLiteral("Pan Left"));
    PanRightBtn = MakeNavButton(QStringLiteral("\u2192"), QStringLiteral("Pan Right"));
    PanUpBtn = MakeNavButton(QStringLiteral("\u2191"), QStringLiteral("Pan Up"));
    PanDownBtn = MakeNavButton(QStringLiteral("\u2193"), QStringLiteral("Pan Down"));
    PitchUpBtn = MakeNavButton(QStringLiteral("\u2934"), QStringLiteral("Pitch Up"));
    PitchDownBtn = MakeNavButton(QStringLiteral("\u2935"), QStringLiteral("Pitch Down"));
    YawRightBtn = MakeNavButton(QStringLiteral("\u21B7"), QStringLiteral("Yaw Right"));
    YawLeftBtn = MakeNavButton(QStringLiteral("\u21B6"), QStringLiteral("Yaw Left"));
    RollRightBtn = MakeNavButton(QStringLiteral("\u21BB"), QStringLiteral("Roll Right"));
    RollLeftBtn = MakeNavButton(QStringLiteral("\u21BA"), QStringLiteral("Roll Left"));
    for (QWidget *b : {static_cast<QWidget *>(ZoomInBtn), static_cast<QWidget *>(ZoomOutBtn)})
        l->addWidget(b);
    l->addSpacing(6);
    for (TAutoButton *b : {PanLeftBtn, PanRightBtn, PanUpBtn, PanDownBtn})
        l->addWidget(b);
    l->addSpacing(6);
    for (TAutoButton *b : {PitchUpBtn, PitchDownBtn, YawRightBtn, YawLeftBtn, RollRightBtn, RollLeftBtn})
        l->addWidget(b);
    l->addSpacing(10);
    l->addWidget(new QLabel(QStringLiteral("Increment")));
    IncCombo = new TFXCombo;
    IncCombo->setToolTip(QStringLiteral("Multiplier Setting"));
    IncCombo->addItems(
        {"0.0001", "0.0005", "0.001", "0.005", "0.01", "0.05", ".1", ".5", "1", "5", "10", "30", "45"});
    // The text must match an entry of the list above exactly for that entry to be the one
    // selected; "1.0" would not.
    IncCombo->setCurrentText(QStringLiteral("1"));
    // The list has 13 entries, so with room for 15 it opens in full without scrolling. More than
    // two additions would need a larger number.
    IncCombo->setMaxVisibleItems(15);
    l->addWidget(IncCombo);
    l->addSpacing(10);
    ResetBtn = new QPushButton(QStringLiteral("Reset Scale"));
    l->addWidget(ResetBtn);
    AnimateBtn = new QToolButton;
    AnimateBtn->setText(QStringLiteral("Animate"));
    AnimateBtn->setCheckable(true);
    l->addWidget(AnimateBtn);
    CaptureBtn = new QToolButton;
    CaptureBtn->setText(QStringLiteral("Start/Stop Capture"));
    CaptureBtn->setCheckable(true);
    CaptureBtn->setEnabled(false);
    l->addWidget(CaptureBtn);
    l->addStretch();
    // Belongs to the window and not to the row. It is only prepared here with an interval of 10
    // ms, at most 100 ticks a second, and is not started.
    Timer1 = new QTimer(this);
    Timer1->setInterval(10);
    return row;
}

QWidget *TForm1::BuildOptionsRow()
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    TwoSidedChk = new QCheckBox(QStringLiteral("Two Sided"));
    TwoSidedChk->setChecked(true);
    FrontBackChk = new QCheckBox(QStringLiteral("Front/Back Color"));
    BackCullChk = new QCheckBox(QStringLiteral("Cull Back Faces"));
    BackCullChk->setChecked(true);
    ReverseChk = new QCheckBox(QStringLiteral("Reverse Winding"));
    AutoColorChk = new QCheckBox(QStringLiteral("Auto-Color"));
    AutoColorChk->setChecked(true);
    BackColorBtn = new QPushButton(QStringLiteral("Background Color"));
    // The casts are needed because a braced list in a for loop must have a single element type,
    // and the check boxes and the push button differ. The order in the list is the order on
    // screen.
    for (QWidget *w : {static_cast<QWidget *>(TwoSidedChk), static_cast<QWidget *>(FrontBackChk),
                       static_cast<QWidget *>(BackCullChk), static_cast<QWidget *>(ReverseChk),
                       static_cast<QWidget *>(AutoColorChk), static_cast<QWidget *>(BackColorBtn)})
        l->addWidget(w);
    // Three items in 3 columns give a single row. The start choice 2 is "Smooth", and the ids 0, 1
    // and 2 stand for wire, flat and smooth.
    RadioGroup1 = MakeRadioGroup(QStringLiteral("Shading"), {"Wire", "Flat", "Smooth"}, 3, 2, ShadingButtons);
    l->addWidget(RadioGroup1);
    l->addStretch();
    return row;
}

// The start values here are repeated in the tips as "at start", so change both together. At the
// start the box runs from -1.2 to 1.2, which 26 cubes divide into edges of 2.4 / 26, about 0.092,
// for 17,576 cubes in all.
QWidget *TForm1::BuildMandelPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    GenMandelBtn = new QPushButton(QStringLiteral("Generate 3D Mandelbrot"));
    v->addWidget(GenMandelBtn);
    auto *grid = new QGridLayout;
    DegreeSpin = MakeIntSpin(8);
    MandelIterSpin = MakeIntSpin(2);
    DegreeSpin->setToolTip(
        QStringLiteral("The power n of the formula z \u2192 z^n + c: the number of lobes grows "
                       "with it. A whole number; 8 at start"));
    MandelIterSpin->setToolTip(
        QStringLiteral("How many times the formula is applied before a point counts as "
                       "inside: more give finer detail and a slower build. A whole "
                       "number from 1; 2 at start"));
    AddRow(grid, 0, QStringLiteral("Degree"), DegreeSpin);
    AddRow(grid, 1, QStringLiteral("Iterations"), MandelIterSpin);
    v->addLayout(grid);

    auto *range = new QGroupBox(QStringLiteral("Range"));
    auto *rg = new QGridLayout(range);
    MandelMaxSpin = MakeVectorSpin({1.2, 1.2, 1.2});
    MandelMinSpin = MakeVectorSpin({-1.2, -1.2, -1.2});
    MaxLockBtn = MakeLockButton();
    MinLockBtn = MakeLockButton();
    MandelGridSpin = MakeIntSpin(26, MinGridSize, MaxGridSize);
    MandelResetBtn = new QPushButton(QStringLiteral("Reset"));
    MandelMaxSpin->setToolTip(QStringLiteral("The far corner of the sampled box (X, Y, Z); above the "
                                             "minimum on every axis. (1.2, 1.2, 1.2) at start"));
    MandelMinSpin->setToolTip(QStringLiteral("The near corner of the sampled box (X, Y, Z); below the "
                                             "maximum on every axis. (-1.2, -1.2, -1.2) at start"));
    MandelGridSpin->setToolTip(GridHint(26));
    AddRow(rg, 0, QStringLiteral("Maximum"), MandelMaxSpin, MaxLockBtn);
    AddRow(rg, 1, QStringLiteral("Minimum"), MandelMinSpin, MinLockBtn);
    AddRow(rg, 2, QStringLiteral("Grid"), MandelGridSpin);
    // Aligned left so that the button keeps its own width instead of filling the column, which the
    // vector spins make wide.
    rg->addWidget(MandelResetBtn, 3, 1, Qt::AlignLeft);
    v->addWidget(range);
    // Takes up the spare height, so the controls stay together at the top when the page is taller
    // than they need.
    v->addStretch();
    return page;
}

// Laid out like the Mandelbrot page, with its own spins, locks and reset button, so the two ranges
// and grids are independent. The start box is 6 wide and 50 cubes along each axis, which gives
// edges of 0.12 and 125,000 cubes, about seven times the other page's count.
QWidget *TForm1::BuildBoxPage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    GenBoxBtn = new QPushButton(QStringLiteral("Generate 3D Mandelbox"));
    v->addWidget(GenBoxBtn);
    auto *grid = new QGridLayout;
    BoxIterSpin = MakeIntSpin(4);
    EscapeSpin = MakeIntSpin(4);
    // The two radii depend on each other: as the tips tell the user, the maximum must stay above
    // the minimum, which must itself be above 0. The start values 1 and 0.5 keep to that.
    FSpin = MakeRealSpin(1, 0.1);
    RSpin = MakeRealSpin(0.5, 0.1);
    ScaleSpin = MakeRealSpin(2, 0.1);
    BoxIterSpin->setToolTip(QStringLiteral("How many times the folds and the scaling are applied to a "
                                           "point. A whole number from 1; 4 at start"));
    EscapeSpin->setToolTip(QStringLiteral("A point whose distance from the origin passes this radius "
                                          "counts as outside. A whole number above 0; 4 at start"));
    FSpin->setToolTip(QStringLiteral("The sphere fold's outer radius: points inside it are turned inside "
                                     "out. Above the minimum radius; 1 at start"));
    RSpin->setToolTip(QStringLiteral("The sphere fold's inner radius: points inside it are scaled up "
                                     "alike. Above 0 and below the maximum radius; 0.5 at start"));
    ScaleSpin->setToolTip(QStringLiteral("The factor every point is scaled by after the folds; negative "
                                         "values give other shapes. 2 at start"));
    AddRow(grid, 0, QStringLiteral("Iterations"), BoxIterSpin);
    AddRow(grid, 1, QStringLiteral("Escape"), EscapeSpin);
    AddRow(grid, 2, QStringLiteral("Max Radius"), FSpin);
    AddRow(grid, 3, QStringLiteral("Min Radius"), RSpin);
    AddRow(grid, 4, QStringLiteral("Scale"), ScaleSpin);
    v->addLayout(grid);

    auto *range = new QGroupBox(QStringLiteral("Range"));
    auto *rg = new QGridLayout(range);
    BoxMaxSpin = MakeVectorSpin({3, 3, 3});
    BoxMinSpin = MakeVectorSpin({-3, -3, -3});
    BoxMaxLockBtn = MakeLockButton();
    BoxMinLockBtn = MakeLockButton();
    BoxGridSpin = MakeIntSpin(50, MinGridSize, MaxGridSize);
    BoxRestBtn = new QPushButton(QStringLiteral("Reset"));
    BoxMaxSpin->setToolTip(QStringLiteral("The far corner of the sampled box (X, Y, Z); above the minimum "
                                          "on every axis. (3, 3, 3) at start"));
    BoxMinSpin->setToolTip(QStringLiteral("The near corner of the sampled box (X, Y, Z); below the maximum "
                                          "on every axis. (-3, -3, -3) at start"));
    BoxGridSpin->setToolTip(GridHint(50));
    AddRow(rg, 0, QStringLiteral("Maximum"), BoxMaxSpin, BoxMaxLockBtn);
    AddRow(rg, 1, QStringLiteral("Minimum"), BoxMinSpin, BoxMinLockBtn);
    AddRow(rg, 2, QStringLiteral("Grid"), BoxGridSpin);
    rg->addWidget(BoxRestBtn, 3, 1, Qt::AlignLeft);
    v->addWidget(range);
    v->addStretch();
    return page;
}

QWidget *TForm1::BuildColorsPage()
{
    auto *page = new QWidget;
    auto *h = new QHBoxLayout(page);
    ColorBar = new TColorBar;
    // Must agree with the radio button checked below: index 4 of that list is "32". If the two
    // differed, the page would open showing a bar that does not match the chosen count.
    ColorBar->SetColorCount(dc32);
    ColorBar->SetScaleFactor(1);
    ColorBar->setMinimumWidth(48);
    h->addWidget(ColorBar);

    auto *v = new QVBoxLayout;
    ApplyColorBtn = new QPushButton(QStringLiteral("Apply Color"));
    v->addWidget(ApplyColorBtn);
    ColorRadio = MakeRadioGroup(QStringLiteral("Color Count"), {"12", "20", "24", "30", "32"}, 2, 4,
                                ColorCountButtons);
    v->addWidget(ColorRadio);
    DepthGradientBtn = new QPushButton(QStringLiteral("Color Gradient"));
    HueBtn = new QPushButton(QStringLiteral("Hue Gradient"));
    v->addWidget(DepthGradientBtn);
    v->addWidget(HueBtn);

    auto *adjust = new QGroupBox(QStringLiteral("Adjust Band"));
    auto *ag = new QGridLayout(adjust);
    // Bands are counted from 1 for the user, and 32 is the largest colour count offered above.
    // Offering a larger count means raising this limit as well.
    DepthBandSpin = MakeIntSpin(1, 1, 32);
    DisDepthColor = new QFrame;
    DisDepthColor->setFrameShape(QFrame::Panel);
    DisDepthColor->setFrameShadow(QFrame::Sunken);
    // Lets the frame paint its palette's window colour, so it can serve as a colour sample;
    // otherwise the colour behind it would show.
    DisDepthColor->setAutoFillBackground(true);
    DisDepthColor->setMinimumSize(40, 22);
    GetDepthColorBtn = new QPushButton(QStringLiteral("Change Color"));
    DepthBandSpin->setToolTip(QStringLiteral("The band whose colour Change Color sets, as the bar shows them "
                                             "in order. From 1 to the colour count"));
    AddRow(ag, 0, QStringLiteral("Band"), DepthBandSpin, DisDepthColor);
    // Spans the three columns of the row above: caption, spin and colour sample.
    ag->addWidget(GetDepthColorBtn, 1, 0, 1, 3);
    v->addWidget(adjust);

    auto *hue = new QGridLayout;
    HueSpin = MakeIntSpin(0);
    HueSpin->setToolTip(QStringLiteral("Turns every band's hue by this many degrees (a whole number; "
                                       "360 is a whole turn); 0 at start"));
    AddRow(hue, 0, QStringLiteral("Hue Offset"), HueSpin);
    v->addLayout(hue);
    v->addStretch();
    h->addLayout(v, 1);
    return page;
}

// Holds the mirror look and the choices that the next build takes up. The flat base and refining
// choices follow one pattern: make the controls, load the saved values, set which are enabled, and
// only then connect the handlers that save. Keep that order when adding one, or loading would
// itself write to the settings. The parts choice is not saved by this page and starts at "All".
QWidget *TForm1::BuildSurfacePage()
{
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    ReflectiveChk = new TCheckedGroup(QStringLiteral("Mirror Surface"));
    ReflectiveChk->SetEnableChildren(true);
    auto *g = new QVBoxLayout(ReflectiveChk);
    g->setContentsMargins(8, 24, 8, 8);
    MirrorRadio = MakeRadioGroup(QStringLiteral("Look"), {"Dark", "Medium", "Light"}, 3, 0, MirrorButtons);
    HighlightChk = new QCheckBox(QStringLiteral("Highlight"));
    g->addWidget(MirrorRadio);
    g->addWidget(HighlightChk);
    ReflectiveChk->SetNoEventChecked(false);
    v->addWidget(ReflectiveChk);

    // What a print needs; a build takes these as it takes its range and grid, so the
    // view shows what will be printed.
    auto *printing = new QGroupBox(QStringLiteral("Printing (applied at the next Generate)"));
    auto *p = new QGridLayout(printing);
    ClosedChk = new QCheckBox(QStringLiteral("Closed for printing"));
    ClosedChk->setToolTip(QStringLiteral("Cap the surface where it meets the range's box: every part "
                                         "watertight, facing outward"));
    p->addWidget(ClosedChk, 0, 0, 1, 3);
    p->addWidget(new QLabel(QStringLiteral("Keep parts")), 1, 0);
    KeepCombo = new QComboBox;
    KeepCombo->addItems(
        {QStringLiteral("All"), QStringLiteral("The largest"), QStringLiteral("Of at least")});
    KeepCombo->setToolTip(QStringLiteral("Connected parts kept: all of them, the one of the most triangles, "
                                         "or those of at least so many triangles"));
    p->addWidget(KeepCombo, 1, 1);
    // The upper limit of 2,000,000,000 still fits a signed 32-bit number, whose largest value is
    // 2,147,483,647.
    KeepSpin = MakeIntSpin(100, 0, 2000000000);
    KeepSpin->setToolTip(QStringLiteral("Keep parts of at least this many triangles (0 keeps all)"));
    // The list already stands at its first entry, "All", and the handler below is not connected
    // yet, so the start state has to be set by hand.
    KeepSpin->setEnabled(false);
    p->addWidget(KeepSpin, 1, 2);
    p->addWidget(new QLabel(QStringLiteral("triangles")), 1, 3);
    // Index 2 is "Of at least", the one choice that uses the number. Inserting or reordering
    // entries in the list means changing this index as well.
    connect(KeepCombo, &QComboBox::currentIndexChanged, KeepSpin,
            [this](int Index) { KeepSpin->setEnabled(Index == 2); });
    BaseChk = new QCheckBox(QStringLiteral("Flat base"));
    BaseChk->setToolTip(QStringLiteral("Cut the object at a height along z and cap the cut flat, so that "
                                       "it stands on a printer's bed; below the cut nothing is kept"));
    p->addWidget(BaseChk, 2, 0);
    BaseHeightSpin = MakeRealSpin(0, 0.1);
    // The same limits are used when the saved height is read below; change them in both places.
    BaseHeightSpin->SetMinValue(-1e6);
    BaseHeightSpin->SetMaxValue(1e6);
    BaseHeightSpin->setToolTip(QStringLiteral("The height of the cut along z, in the range's own units "
                                              "(within the range's Z)"));
    p->addWidget(BaseHeightSpin, 2, 1);
    BaseLowestChk = new QCheckBox(QStringLiteral("At the lowest tenth"));
    BaseLowestChk->setToolTip(QStringLiteral("Cut at a tenth of the object's height above its lowest point, "
                                             "found before the build"));
    p->addWidget(BaseLowestChk, 2, 2, 1, 2);
    {
        // One settings object serves the three reads and is released at the end of the block. With
        // nothing saved yet, the base is off, the lowest tenth is chosen and the height is 0.
        const std::unique_ptr<QSettings> settings = Settings();
        BaseChk->setChecked(settings->value(BaseKey, false).toBool());
        BaseLowestChk->setChecked(settings->value(BaseLowestKey, true).toBool());
        // A stored value may lie outside the spin's range, for instance after the settings were
        // edited by hand: 5e7 comes back as 1e6. Text that is no number reads as 0.
        BaseHeightSpin->SetValue(std::clamp(settings->value(BaseHeightKey, 0.0).toDouble(), -1e6, 1e6));
    }
    // With the base off, both controls are greyed. With it on, the lowest-tenth box is free, and
    // the height is free only while that box is unticked, since a height found from the object
    // leaves nothing to type. The handlers below keep their own copies of this lambda, so it may
    // go out of scope when the function returns.
    const auto enableBase = [this] {
        BaseLowestChk->setEnabled(BaseChk->isChecked());
        BaseHeightSpin->setEnabled(BaseChk->isChecked() && !BaseLowestChk->isChecked());
    };
    // Needed because the values were loaded before the handlers were connected, so no signal has
    // set the enabled states yet.
    enableBase();
    // The choice is saved at once, not when the window closes. The settings object is a temporary,
    // and its change is written out when it is destroyed at the end of the statement.
    connect(BaseChk, &QCheckBox::toggled, this, [enableBase](bool On) {
        enableBase();
        Settings()->setValue(BaseKey, On);
    });
    connect(BaseLowestChk, &QCheckBox::toggled, this, [enableBase](bool On) {
        enableBase();
        Settings()->setValue(BaseLowestKey, On);
    });
    // Assigned after the saved height was put in, so loading does not write it back.
    BaseHeightSpin->OnChange = [this](QObject *) {
        Settings()->setValue(BaseHeightKey, BaseHeightSpin->Value());
    };
    v->addWidget(printing);

    // Off at the first start; from then on the window starts as the user left it.
    auto *vertices = new QGroupBox(QStringLiteral("Vertices (applied at the next Generate)"));
    auto *r = new QGridLayout(vertices);
    RefineChk = new QCheckBox(QStringLiteral("Refined on the surface"));
    RefineChk->setToolTip(QStringLiteral("Place every vertex on the surface along its grid edge by "
                                         "searching the field there, instead of interpolating: the same "
                                         "triangles, closer to the fractal"));
    r->addWidget(RefineChk, 0, 0);
    RefineSpin = MakeIntSpin(DefaultRefineSteps, MinRefineSteps, MaxRefineSteps);
    RefineSpin->setToolTip(QStringLiteral("Field evaluations per vertex: each halves the distance the "
                                          "vertex may lie from the surface (%1 to %2)")
                               .arg(MinRefineSteps)
                               .arg(MaxRefineSteps));
    r->addWidget(RefineSpin, 0, 1);
    r->addWidget(new QLabel(QStringLiteral("steps")), 0, 2);
    // Column 3 is empty and takes the spare width, which keeps the check box, spin and caption
    // close together on the left.
    r->setColumnStretch(3, 1);
    {
        const std::unique_ptr<QSettings> settings = Settings();
        RefineChk->setChecked(settings->value(RefineKey, false).toBool());
        // The clamp names its type because the stored number is a qlonglong and the limits may be
        // of another integer type, from which the compiler could not deduce one. Text that is no
        // number reads as 0 and is then brought into the range like any other value.
        RefineSpin->SetValue(
            std::clamp<std::int64_t>(settings->value(RefineStepsKey, DefaultRefineSteps).toLongLong(),
                                     MinRefineSteps, MaxRefineSteps));
    }
    // Set by hand for the same reason as the base controls: the handler that does this on a click
    // is connected only on the next line.
    RefineSpin->setEnabled(RefineChk->isChecked());
    connect(RefineChk, &QCheckBox::toggled, this, [this](bool On) {
        RefineSpin->setEnabled(On);
        Settings()->setValue(RefineKey, On);
    });
    RefineSpin->OnChange = [this](QObject *) {
        // The cast picks one QVariant constructor. Where std::int64_t is a long, passing it as it
        // stands would be ambiguous.
        Settings()->setValue(RefineStepsKey, qlonglong(RefineSpin->Value()));
    };
    v->addWidget(vertices);
    v->addStretch();
    return page;
}

// Captions and read-outs stand in fixed groups: triangles, position, rotation, TPS and FPS. The
// fields are made empty, and their members are what other code writes to, so nothing is shown
// until the first value arrives.
QWidget *TForm1::BuildStatusLine()
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    TrianglesDis = MakeField(80);
    DisPosX = MakeField(60);
    DisPosY = MakeField(60);
    DisPosZ = MakeField(60);
    YawDis = MakeField(55);
    PitchDis = MakeField(55);
    RollDis = MakeField(55);
    TPSDis = MakeField(100);
    FPSDis = MakeField(50);
    l->addWidget(MakeCaptionPanel(QStringLiteral(" Tris:")));
    l->addWidget(TrianglesDis);
    l->addSpacing(6);
    l->addWidget(MakeCaptionPanel(QStringLiteral(" Position:")));
    for (QLabel *f : {DisPosX, DisPosY, DisPosZ})
        l->addWidget(f);
    l->addSpacing(6);
    l->addWidget(MakeCaptionPanel(QStringLiteral(" Rotation:")));
    // The order on screen is yaw, pitch, roll, with no caption for each field, so changing this
    // list changes what a reader takes each number for.
    for (QLabel *f : {YawDis, PitchDis, RollDis})
        l->addWidget(f);
    l->addSpacing(6);
    l->addWidget(MakeCaptionPanel(QStringLiteral(" TPS:")));
    l->addWidget(TPSDis);
    l->addSpacing(6);
    l->addWidget(MakeCaptionPanel(QStringLiteral(" FPS:")));
    l->addWidget(FPSDis);
    l->addStretch();
    return row;
}
