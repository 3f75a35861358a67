/*
 * A modeless window that edits the eight light sources and the ambient level of one viewer at a
 * time. Choosing a row in the light list copies that light into the controls; a control's event
 * writes its whole group back into the light and asks the view to repaint. Handlers look the light
 * up afresh through SelectedLight, so they change no light once the view is gone. A single
 * instance is kept and pointed at another view by ShowFor, which has to set the view before the
 * controls are filled.
 */
#include "GLLightingDlg.h"

#include "CheckBoxExt.h"
#include "Compass.h"
#include "DialogKit.h"
#include "GLViewer.h"
#include "Graphbox.h"
#include "Realspin.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Mirrors a direction between the compass controls and the lights, whose X axes run opposite ways
// here. It is its own inverse, so the same call serves for loading and storing: (1, 2, 3) becomes
// (-1, 2, 3) and back.
T3DVector FlipX(const T3DVector &V)
{
    return MakeVector(-V.X, V.Y, V.Z);
}

namespace {
// The number of list rows and also the bound for indexes into the view's light sources;
// SelectedLight and the loops over the lights rely on both being the same.
constexpr int LightCount = 8;

// Min and Max are handed on even when UseLimit is false; the position spins pass 0 and 0 that way
// and are not held to them.
TRealSpin *MakeSpin(double Min, double Max, bool UseLimit, double Increment, TNumberFormat Format, int Digits,
                    double Initial)
{
    auto *s = new TRealSpin;
    s->SetMinValue(Min);
    s->SetMaxValue(Max);
    s->SetUseLimit(UseLimit);
    s->SetIncrement(Increment);
    s->SetNumFormat(Format);
    s->SetDigits(Digits);
    s->SetValueNoEvent(Initial);
    s->setFixedWidth(62);
    return s;
}

// One colour component, from 0 to 1 in steps of 0.1.
TRealSpin *ColourSpin()
{
    return MakeSpin(0, 1, true, 0.1, nfFixed, 2, 0);
}

// Captions in one row over their spins in the next.
QGroupBox *SpinGroup(const QString &Title, const QStringList &Captions, const std::vector<TRealSpin *> &Spins)
{
    // Captions is indexed along with Spins, so it needs at least as many entries.
    auto *group = new QGroupBox(Title);
    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(1);
    for (int i = 0; i < int(Spins.size()); ++i) {
        grid->addWidget(new QLabel(Captions[i]), 0, i);
        grid->addWidget(Spins[std::size_t(i)], 1, i);
    }
    // The empty column after the last spin takes the spare width, which keeps the spins together
    // at the left.
    grid->setColumnStretch(int(Spins.size()), 1);
    return group;
}

// YMin may be greater than YMax, which turns the vertical axis over; the X/Z graph is made that
// way.
TGraphBox *PositionGraph(double YMin, double YMax)
{
    auto *g = new TGraphBox;
    g->setFixedSize(129, 121);
    g->SetDefaultData(false);
    g->SetXAxis(4, -50, 50);
    g->SetYAxis(4, YMin, YMax);
    g->XAxis().SetShowLabels(true);
    g->YAxis().SetShowLabels(true);
    g->Title().SetShowCaption(false);
    g->SetColor(clWhite);
    g->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return g;
}

// The 45 degree angles are only a starting picture; FillLightControls replaces them with the
// selected light's direction.
TCompass *DirectionCompass()
{
    auto *c = new TCompass;
    c->setFixedSize(121, 113);
    c->SetYaw(45);
    c->SetPitch(45);
    c->SetLineWidth(2);
    return c;
}
} // namespace

TLightingDlg::TLightingDlg(QWidget *Parent) : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Lighting"));
    setModal(false);

    PageControl1 = new QTabWidget;
    PageControl1->addTab(BuildIndividualPage(), QStringLiteral("Individual"));
    PageControl1->addTab(BuildAmbientPage(), QStringLiteral("Ambient"));

    ResetPointLightBtn = DialogButton(QStringLiteral("Reset All"));
    CancelBtn = DialogButton(QStringLiteral("Close"));
    LayOutPagesOverButtons(*this, PageControl1, {ResetPointLightBtn, CancelBtn});

    // Bound last: the handlers are attached to controls the page builders create, and the starting
    // values set while building must not run any handler.
    BindHandlers();
    // The size is fixed at what the layout asks for, but at least 393 by 349.
    setFixedSize(sizeHint().expandedTo(QSize(393, 349)));
}

QWidget *TLightingDlg::BuildIndividualPage()
{
    auto *page = new QWidget;
    LightList = new QListWidget;
    for (int i = 0; i < LightCount; ++i) {
        auto *item = new QListWidgetItem(QStringLiteral("Light-%1").arg(i), LightList);
        // A row carries two separate things: its selection says which light the controls edit, its
        // check mark whether that light is enabled.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    LightList->setFixedWidth(84);

    PageControl2 = new QTabWidget;
    PageControl2->addTab(BuildTypePage(), QStringLiteral("Type"));
    PageControl2->addTab(BuildPositionPage(), QStringLiteral("Position"));
    PageControl2->addTab(BuildColorPage(), QStringLiteral("Color"));
    // The Color page is the one shown at first.
    PageControl2->setCurrentIndex(2);

    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(LightList);
    row->addWidget(PageControl2, 1);
    return page;
}

QWidget *TLightingDlg::BuildTypePage()
{
    auto *page = new QWidget;
    TypeRadio = new QGroupBox(QStringLiteral("Light Type"));
    TypeButtons = new QButtonGroup(TypeRadio);
    auto *radios = new QHBoxLayout(TypeRadio);
    radios->setContentsMargins(6, 2, 6, 2);
    const QString captions[] = {QStringLiteral("Point"), QStringLiteral("Spot"),
                                QStringLiteral("Directional")};
    for (int i = 0; i < 3; ++i) {
        auto *r = new QRadioButton(captions[i]);
        // The button ids 0, 1 and 2 follow the order of the captions. FillLightControls and
        // TypeRadioClick translate light types by these numbers, so a new or moved caption needs
        // both changed.
        TypeButtons->addButton(r, i);
        radios->addWidget(r);
    }
    TypeButtons->button(0)->setChecked(true);

    SpotCompass = DirectionCompass();
    SpotCutoffSpin = MakeSpin(0, 180, true, 0.1, nfStandard, 5, 15);
    auto *spot = new QGroupBox(QStringLiteral("Spot Parameters"));
    auto *spotLayout = new QGridLayout(spot);
    spotLayout->setContentsMargins(4, 2, 4, 4);
    spotLayout->setVerticalSpacing(1);
    spotLayout->addWidget(new QLabel(QStringLiteral("Direction")), 0, 0);
    spotLayout->addWidget(SpotCompass, 1, 0);
    auto *cutoff = new QHBoxLayout;
    cutoff->addWidget(new QLabel(QStringLiteral("Cutoff")));
    cutoff->addWidget(SpotCutoffSpin);
    cutoff->addStretch();
    spotLayout->addLayout(cutoff, 2, 0);

    DirCompass = DirectionCompass();
    auto *dir = new QGroupBox(QStringLiteral("Directional Params"));
    auto *dirLayout = new QGridLayout(dir);
    dirLayout->setContentsMargins(4, 2, 4, 4);
    dirLayout->setVerticalSpacing(1);
    dirLayout->addWidget(new QLabel(QStringLiteral("Direction")), 0, 0);
    dirLayout->addWidget(DirCompass, 1, 0);
    dirLayout->setRowStretch(2, 1);

    auto *groups = new QHBoxLayout;
    groups->addWidget(spot);
    groups->addWidget(dir);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(4, 4, 4, 4);
    column->addWidget(TypeRadio);
    column->addLayout(groups);
    column->addStretch();
    return page;
}

QWidget *TLightingDlg::BuildPositionPage()
{
    auto *page = new QWidget;
    PositionGraphXY = PositionGraph(-50, 50);
    // Z runs from 50 at the bottom to -50 at the top: seen from above, the viewer
    // stands at the bottom edge.
    PositionGraphXZ = PositionGraph(50, -50);
    // The graphs' mouse events come to this dialog's eventFilter, which turns a press or drag into
    // a new light position.
    PositionGraphXY->installEventFilter(this);
    PositionGraphXZ->installEventFilter(this);

    // Without limits, a light can be typed in at a place beyond the 50 units the graphs show.
    LightXSpin = MakeSpin(0, 0, false, 0.5, nfFixed, 2, 0);
    LightYSpin = MakeSpin(0, 0, false, 0.5, nfFixed, 2, 0);
    LightZSpin = MakeSpin(0, 0, false, 0.5, nfFixed, 2, 0);

    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setVerticalSpacing(2);
    grid->addWidget(new QLabel(QStringLiteral("Position X/Y (Front)")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Position X/Z (Above)")), 0, 1);
    grid->addWidget(PositionGraphXY, 1, 0);
    grid->addWidget(PositionGraphXZ, 1, 1);
    grid->addWidget(SpinGroup(QStringLiteral("Light Position"),
                              {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")},
                              {LightXSpin, LightYSpin, LightZSpin}),
                    2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget *TLightingDlg::BuildColorPage()
{
    auto *page = new QWidget;
    const QStringList rgba{QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue"),
                           QStringLiteral("Alpha")};
    DiffRedSpin = ColourSpin(), DiffGreenSpin = ColourSpin(), DiffBlueSpin = ColourSpin(),
    DiffAlphaSpin = ColourSpin();
    AmbRedSpin = ColourSpin(), AmbGreenSpin = ColourSpin(), AmbBlueSpin = ColourSpin(),
    AmbAlphaSpin = ColourSpin();
    SpecRedSpin = ColourSpin(), SpecGreenSpin = ColourSpin(), SpecBlueSpin = ColourSpin(),
    SpecAlphaSpin = ColourSpin();
    // The starting factors 1, 0 and 0 mean no falloff with distance. The steps get finer with the
    // power of the distance, and the quadratic spin shows three decimals so that a single step of
    // 0.001 is visible.
    ConstAttenSpin = MakeSpin(0, 100, true, 0.1, nfFixed, 2, 1);
    LinearAttenSpin = MakeSpin(0, 100, true, 0.01, nfFixed, 2, 0);
    QuadAttenSpin = MakeSpin(0, 100, true, 0.001, nfFixed, 3, 0);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(4, 2, 4, 2);
    column->setSpacing(2);
    column->addWidget(SpinGroup(QStringLiteral("Diffuse"), rgba,
                                {DiffRedSpin, DiffGreenSpin, DiffBlueSpin, DiffAlphaSpin}));
    column->addWidget(
        SpinGroup(QStringLiteral("Ambient"), rgba, {AmbRedSpin, AmbGreenSpin, AmbBlueSpin, AmbAlphaSpin}));
    column->addWidget(SpinGroup(QStringLiteral("Specular"), rgba,
                                {SpecRedSpin, SpecGreenSpin, SpecBlueSpin, SpecAlphaSpin}));
    column->addWidget(
        SpinGroup(QStringLiteral("Attenuation"),
                  {QStringLiteral("Constant"), QStringLiteral("Linear"), QStringLiteral("Quadratic")},
                  {ConstAttenSpin, LinearAttenSpin, QuadAttenSpin}));
    column->addStretch();
    return page;
}

QWidget *TLightingDlg::BuildAmbientPage()
{
    auto *page = new QWidget;
    AmbEdit = new QLineEdit;
    AmbEdit->setReadOnly(true);
    AmbEdit->setFixedWidth(50);
    AmbTrack = new TTrackBarExt;
    AmbTrack->setRange(0, 100);
    AmbTrack->setTickInterval(25);
    AmbTrack->SetNoEventPosition(50);
    // The text is written by hand because the track's handler is not bound yet. Positions 0 to 100
    // stand for levels -2 to 2, so the starting 50 shows 0.0.
    AmbEdit->setText(QString::fromStdString(FloatToFixed(AmbTrack->Position() / 25.0 - 2, 1)));
    ResetAmbientBtn = DialogButton(QStringLiteral("Reset"));

    auto *group = new QGroupBox(QStringLiteral("Ambient"));
    auto *row = new QHBoxLayout(group);
    row->addWidget(AmbEdit);
    row->addWidget(AmbTrack, 1);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(8, 8, 8, 8);
    column->addWidget(group);
    auto *reset = new QHBoxLayout;
    reset->addStretch();
    reset->addWidget(ResetAmbientBtn);
    column->addLayout(reset);
    column->addStretch();
    return page;
}

void TLightingDlg::BindHandlers()
{
    // Every handler runs guarded: nothing it raises leaves through the event loop.
    const auto bind = [this](void (TLightingDlg::*Handler)()) {
        // The returned handler holds its own copies of the dialog pointer and the member pointer,
        // so it stays valid after BindHandlers and this local helper are gone.
        return [this, Handler](QObject *) { Guarded([this, Handler] { (this->*Handler)(); }); };
    };
    connect(LightList, &QListWidget::currentRowChanged, this,
            [this](int) { Guarded([this] { LightListClick(); }); });
    connect(LightList, &QListWidget::itemChanged, this,
            [this](QListWidgetItem *) { Guarded([this] { LightListClickCheck(); }); });
    // Moving the choice toggles two buttons, the one released and the one pressed; acting only on
    // the checked one runs the handler once.
    connect(TypeButtons, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
        if (Checked)
            Guarded([this] { TypeRadioClick(); });
    });
    SpotCompass->OnChanging = bind(&TLightingDlg::SpotCompassChanging);
    DirCompass->OnChanging = bind(&TLightingDlg::DirCompassChanging);
    SpotCutoffSpin->OnChange = bind(&TLightingDlg::SpotCutoffSpinChange);
    // The spins of a group share one handler, since it writes the whole vector whichever of them
    // changed.
    for (TRealSpin *s : {LightXSpin, LightYSpin, LightZSpin})
        s->OnChange = bind(&TLightingDlg::LightXSpinChange);
    for (TRealSpin *s : {DiffRedSpin, DiffGreenSpin, DiffBlueSpin, DiffAlphaSpin})
        s->OnChange = bind(&TLightingDlg::DiffRedSpinChange);
    for (TRealSpin *s : {AmbRedSpin, AmbGreenSpin, AmbBlueSpin, AmbAlphaSpin})
        s->OnChange = bind(&TLightingDlg::AmbRedSpinChange);
    for (TRealSpin *s : {SpecRedSpin, SpecGreenSpin, SpecBlueSpin, SpecAlphaSpin})
        s->OnChange = bind(&TLightingDlg::SpecRedSpinChange);
    for (TRealSpin *s : {ConstAttenSpin, LinearAttenSpin, QuadAttenSpin})
        s->OnChange = bind(&TLightingDlg::ConstAttenSpinChange);
    PositionGraphXY->OnPaint = bind(&TLightingDlg::PositionGraphXYPaint);
    PositionGraphXZ->OnPaint = bind(&TLightingDlg::PositionGraphXZPaint);
    AmbTrack->OnChange = bind(&TLightingDlg::AmbTrackChange);
    connect(ResetAmbientBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { ResetAmbientBtnClick(); }); });
    connect(ResetPointLightBtn, &QPushButton::clicked, this,
            [this] { Guarded([this] { ResetPointLightBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

// Detaching has to happen here, while this class's members still exist. The base destructors
// delete the controls later, and an event from one of them would then run a handler on a dialog
// already partly destroyed.
TLightingDlg::~TLightingDlg()
{
    DetachControlEvents(this);
}

void TLightingDlg::ShowFor(TGLViewer &View)
{
    if (FView != &View) {
        // Drops the link to the previous view; otherwise its destruction would clear FView and
        // hide the dialog while it edits another view.
        disconnect(FViewGone);
        // A dialog outliving its view forgets it at once (the view's destructor has
        // already run), then hides; its handlers find no view from then on.
        FViewGone = connect(&View, &QObject::destroyed, this, [this] {
            FView = nullptr;
            hide();
        });
    }
    FView = &View;
    {
        // Blocked so that the controls are not filled from the selection signal as well. The
        // explicit fill below is needed anyway, because no signal comes when row 0 was already
        // current.
        const QSignalBlocker block(LightList);
        LightList->setCurrentRow(0);
    }
    LoadLightChecks();
    FillLightControls();
    show();
    raise();
    activateWindow();
}

// Gives -1 when no row is current.
int TLightingDlg::SelectedLightIndex() const
{
    return LightList->currentRow();
}

// Returns a pointer straight to the view's own light, so writing through it changes the scene's
// data at once. The result is null without a view or with a row outside 0 to 7, and callers test
// for that.
TGLLightSource *TLightingDlg::SelectedLight() const
{
    const int i = SelectedLightIndex();
    if (!FView || i < 0 || i >= LightCount)
        return nullptr;
    return &FView->FLights->Sources(i);
}

void TLightingDlg::Repaint()
{
    // May pass null after the view has gone, which RepaintView accepts.
    RepaintView(FView.data());
}

void TLightingDlg::RepaintGraphs()
{
    PositionGraphXY->update();
    PositionGraphXZ->update();
}

void TLightingDlg::LoadLightChecks()
{
    if (!FView)
        return;
    // Without the block, ticking row 0 would run StoreLightChecks, which writes all eight rows
    // back, and lights 1 to 7 would take over the stale marks before their own state was read.
    const QSignalBlocker block(LightList);
    for (int i = 0; i < LightCount; ++i)
        LightList->item(i)->setCheckState(FView->FLights->Sources(i).FEnabled ? Qt::Checked : Qt::Unchecked);
}

// Stores every row, not just the one that changed, so the list must already match the view when
// this runs.
void TLightingDlg::StoreLightChecks()
{
    if (!FView)
        return;
    for (int i = 0; i < LightCount; ++i)
        FView->FLights->Sources(i).FEnabled = LightList->item(i)->checkState() == Qt::Checked;
}

// Loads the selected light into the controls with their handlers still active. The ambient track
// is set here too, so without a selected light it also stays as it was.
void TLightingDlg::FillLightControls()
{
    TGLLightSource *light = SelectedLight();
    if (!light)
        return;
    // Setting a spin writes its whole group back into the light, partly from spins
    // not yet set; working from a copy keeps every value the light's own.
    const TGLLightSource l = *light;
    LightXSpin->SetValue(l.FLightPosition.X);
    LightYSpin->SetValue(l.FLightPosition.Y);
    LightZSpin->SetValue(l.FLightPosition.Z);
    AmbRedSpin->SetValue(l.FAmbientColor.X);
    AmbGreenSpin->SetValue(l.FAmbientColor.Y);
    AmbBlueSpin->SetValue(l.FAmbientColor.Z);
    AmbAlphaSpin->SetValue(l.FAmbientColor.W);
    DiffRedSpin->SetValue(l.FDiffuseColor.X);
    DiffGreenSpin->SetValue(l.FDiffuseColor.Y);
    DiffBlueSpin->SetValue(l.FDiffuseColor.Z);
    DiffAlphaSpin->SetValue(l.FDiffuseColor.W);
    SpecRedSpin->SetValue(l.FSpecularColor.X);
    SpecGreenSpin->SetValue(l.FSpecularColor.Y);
    SpecBlueSpin->SetValue(l.FSpecularColor.Z);
    SpecAlphaSpin->SetValue(l.FSpecularColor.W);
    // Maps the light type to its radio button id; a type that is neither spot nor directional
    // shows as Point.
    const int type = l.FLightType == ltSpot ? 1 : l.FLightType == ltDirectional ? 2 : 0;
    TypeButtons->button(type)->setChecked(true);
    SpotCutoffSpin->SetValue(l.FSpotCutoff);
    ConstAttenSpin->SetValue(l.FConstantAttenuation);
    LinearAttenSpin->SetValue(l.FLinearAttenuation);
    QuadAttenSpin->SetValue(l.FQuadraticAttenuation);
    // The directions are mirrored on the way in, and the compass handlers mirror them again on the
    // way out, so a direction that is loaded and stored keeps its sign.
    SpotCompass->SetDirection(FlipX(GLVector3ToVector(l.FSpotDirection)));
    DirCompass->SetDirection(FlipX(MakeVector(l.FDirection.X, l.FDirection.Y, l.FDirection.Z)));
    // The inverse of the formula in AmbTrackChange: a level of 1 gives (1 + 2) * 25 = 75. Only X
    // is read, since the track writes the same level to all four components.
    AmbTrack->SetPosition(RoundHalfEven((double(FView->FAmbient.X) + 2.0) * 25.0));
    RepaintGraphs();
}

void TLightingDlg::LightListClick()
{
    FillLightControls();
}

void TLightingDlg::LightListClickCheck()
{
    // The signal's item is not passed on, so all eight enabled flags are rewritten from the list.
    StoreLightChecks();
    Repaint();
}

void TLightingDlg::TypeRadioClick()
{
    if (TGLLightSource *l = SelectedLight()) {
        const int i = TypeButtons->checkedId();
        // Uses the ids given in BuildTypePage; any id other than 1 or 2 makes a point light.
        l->FLightType = i == 1 ? ltSpot : i == 2 ? ltDirectional : ltPoint;
        Repaint();
    }
}

void TLightingDlg::SpotCompassChanging()
{
    if (TGLLightSource *l = SelectedLight()) {
        T3DVector a, b;
        // Two vectors come back and only the second is stored, mirrored to undo the flip made when
        // the compass was loaded.
        SpotCompass->GetDirectionVectors(a, b);
        l->FSpotDirection = VectorToGLVector3(FlipX(b));
        Repaint();
    }
}

void TLightingDlg::DirCompassChanging()
{
    if (TGLLightSource *l = SelectedLight()) {
        T3DVector a, b;
        DirCompass->GetDirectionVectors(a, b);
        const T3DVector v = FlipX(b);
        // W is 0 because this is a direction, not a place; LightXSpinChange stores a position with
        // W 1.
        l->FDirection = MakeGLVector4(v.X, v.Y, v.Z, 0.0);
        Repaint();
    }
}

void TLightingDlg::SpotCutoffSpinChange()
{
    if (TGLLightSource *l = SelectedLight()) {
        l->FSpotCutoff = float(SpotCutoffSpin->Value());
        Repaint();
    }
}

// Serves all three position spins. The graphs are repainted along with the view because their
// markers are drawn from the position written here.
void TLightingDlg::LightXSpinChange()
{
    if (TGLLightSource *l = SelectedLight()) {
        l->FLightPosition = MakeGLVector4(LightXSpin->Value(), LightYSpin->Value(), LightZSpin->Value(), 1.0);
        Repaint();
        RepaintGraphs();
    }
}

// Runs for any of the four diffuse spins and rebuilds the whole colour from them; the ambient and
// specular handlers work the same way. During a fill the spins not yet set still hold the former
// light's values, which is why FillLightControls works from a copy.
void TLightingDlg::DiffRedSpinChange()
{
    if (TGLLightSource *l = SelectedLight()) {
        l->FDiffuseColor = MakeGLVector4(DiffRedSpin->Value(), DiffGreenSpin->Value(), DiffBlueSpin->Value(),
                                         DiffAlphaSpin->Value());
        Repaint();
    }
}

void TLightingDlg::AmbRedSpinChange()
{
    if (TGLLightSource *l = SelectedLight()) {
        l->FAmbientColor = MakeGLVector4(AmbRedSpin->Value(), AmbGreenSpin->Value(), AmbBlueSpin->Value(),
                                         AmbAlphaSpin->Value());
        Repaint();
    }
}

void TLightingDlg::SpecRedSpinChange()
{
    if (TGLLightSource *l = SelectedLight()) {
        l->FSpecularColor = MakeGLVector4(SpecRedSpin->Value(), SpecGreenSpin->Value(), SpecBlueSpin->Value(),
                                          SpecAlphaSpin->Value());
        Repaint();
    }
}

void TLightingDlg::ConstAttenSpinChange()
{
    if (TGLLightSource *l = SelectedLight()) {
        // All three factors are written, whichever spin changed.
        l->FConstantAttenuation = float(ConstAttenSpin->Value());
        l->FLinearAttenuation = float(LinearAttenSpin->Value());
        l->FQuadraticAttenuation = float(QuadAttenSpin->Value());
        Repaint();
    }
}

// Does not touch the light itself. Setting the spins runs LightXSpinChange, which stores the
// position and repaints, so dragging and typing take the same path.
void TLightingDlg::PositionGraphXYMouseMove(int X, int Y)
{
    double h, v;
    PositionGraphXY->PixelToValue(X, Y, h, v);
    LightXSpin->SetValue(h);
    LightYSpin->SetValue(v);
}

void TLightingDlg::PositionGraphXZMouseMove(int X, int Y)
{
    double h, v;
    PositionGraphXZ->PixelToValue(X, Y, h, v);
    LightXSpin->SetValue(h);
    // The graph's vertical axis is Z here, so the light's height in Y is left alone.
    LightZSpin->SetValue(v);
}

// Called while Graph paints itself. It reads the stored light rather than the spins, and draws no
// marker when no light is selected.
void TLightingDlg::MarkPosition(TGraphBox *Graph, bool Above)
{
    if (TGLLightSource *l = SelectedLight())
        Graph->PlotMarker(l->FLightPosition.X, Above ? l->FLightPosition.Z : l->FLightPosition.Y, 4, clBlack,
                          clRed);
}

void TLightingDlg::PositionGraphXYPaint()
{
    MarkPosition(PositionGraphXY, false);
}

void TLightingDlg::PositionGraphXZPaint()
{
    MarkPosition(PositionGraphXZ, true);
}

void TLightingDlg::AmbTrackChange()
{
    // Position 0 gives -2, 55 gives 0.2 and 100 gives 2.
    const double level = AmbTrack->Position() / 25.0 - 2.0;
    if (FView) {
        const float f = float(level);
        FView->FAmbient = {f, f, f, f};
    }
    // The text follows the track even when there is no view to write to.
    AmbEdit->setText(QString::fromStdString(FloatToFixed(level, 1)));
    Repaint();
}

void TLightingDlg::ResetAmbientBtnClick()
{
    if (FView)
        FView->FAmbient = {0.1f, 0.1f, 0.1f, 0.1f};
    FillLightControls();
    Repaint();
}

// Resets just the lights that are enabled in the view; a light switched off keeps its settings.
// The controls are filled afterwards so that they show the values after the reset.
void TLightingDlg::ResetPointLightBtnClick()
{
    if (FView)
        for (int i = 0; i < LightCount; ++i)
            if (FView->FLights->Sources(i).FEnabled)
                FView->FLights->Sources(i).Reset();
    FillLightControls();
    Repaint();
    RepaintGraphs();
}

void TLightingDlg::CancelBtnClick()
{
    // The dialog is only hidden, so the next ShowLightingDialog finds the same instance again.
    hide();
}

bool TLightingDlg::eventFilter(QObject *Watched, QEvent *Event)
{
    const bool xy = Watched == PositionGraphXY, xz = Watched == PositionGraphXZ;
    if ((xy || xz) && (Event->type() == QEvent::MouseMove || Event->type() == QEvent::MouseButtonPress)) {
        const auto *m = static_cast<QMouseEvent *>(Event);
        // The held buttons are tested because a move event names no button of its own; this way
        // one test covers both the first press and the drag.
        if (m->buttons() & Qt::LeftButton) {
            const QPoint p = m->position().toPoint();
            Guarded([&] {
                if (xy)
                    PositionGraphXYMouseMove(p.x(), p.y());
                else
                    PositionGraphXZMouseMove(p.x(), p.y());
            });
        }
    }
    // The event is passed on in every case, so the graph still gets its own mouse handling.
    return QDialog::eventFilter(Watched, Event);
}

namespace {
// The guarded pointer turns null by itself when the dialog is deleted, for instance together with
// its owner window, so a stale pointer is never handed out.
QPointer<TLightingDlg> &Instance()
{
    static QPointer<TLightingDlg> dlg;
    return dlg;
}
} // namespace

// Null until the dialog has first been shown, and again after it has been deleted.
TLightingDlg *LightingDlg()
{
    return Instance().data();
}

TLightingDlg &ShowLightingDialog(TGLViewer &View)
{
    QWidget *owner = DialogOwner(View);
    QPointer<TLightingDlg> &dlg = Instance();
    // An existing dialog moves to the new view's window when that differs. The window flags are
    // passed along because setParent would otherwise turn the dialog into a plain child widget; it
    // also hides the dialog, and ShowFor shows it again.
    if (!dlg)
        dlg = new TLightingDlg(owner);
    else if (dlg->parentWidget() != owner)
        dlg->setParent(owner, dlg->windowFlags());
    dlg->ShowFor(View);
    return *dlg;
}
