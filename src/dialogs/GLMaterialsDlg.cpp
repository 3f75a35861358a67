/*
 * Loads the controls from one scene object and writes each user edit to every checked renderer.
 * Controls are built first and bound to handlers afterwards, and filling goes through setters that
 * fire no events, so showing an object writes nothing back to it. A handler reads its controls,
 * fetches the checked renderers afresh through the view by list row, stores the values and asks
 * for a repaint. The view pointer is shared state: it must be set before the list is filled, and
 * the list must be filled before the controls. A single dialog instance is reused between shows.
 */
#include "GLMaterialsDlg.h"

#include "BitmapLib.h"
#include "CheckBoxExt.h"
#include "CheckedGroup.h"
#include "DialogKit.h"
#include "GLViewer.h"
#include "Realspin.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cmath>

// Computes Base^Fraction through base-2 logarithms, which gives a bar fine steps at the low end
// and coarse ones at the top. With Base 128, half way is 2^(0.5 * 7) - 1, about 10.3, and the full
// bar is 127. Base must be positive.
double TrackToLevel(double Base, double Fraction)
{
    return std::exp2(Fraction * std::log2(Base)) - 1.0;
}

// Level must be above -1 and Base must not be 1, whose logarithm would make the divisor zero. For
// example, Base 128 and Level 31 give 5 / 7, about 0.714.
double LevelToTrack(double Base, double Level)
{
    return std::log2(Level + 1.0) / std::log2(Base);
}

// The row index is also the radio button's id, so ApplyBlendFactors finds the factor by position.
// Caption and factor must move together when rows are reordered, and row 0 is the one checked at
// the start.
const std::array<TBlendChoice, 9> SourceBlendChoices{{
    {"Zero", GL_ZERO},
    {"One", GL_ONE},
    {"Dest Color", GL_DST_COLOR},
    {"Dest Color-1", GL_ONE_MINUS_DST_COLOR},
    {"Src Alpha", GL_SRC_ALPHA},
    {"Scrc Alpha-1", GL_ONE_MINUS_SRC_ALPHA},
    {"Dest Alpha", GL_DST_ALPHA},
    {"Dest Alpha-1", GL_ONE_MINUS_DST_ALPHA},
    {"Src  Alpha Sat", GL_SRC_ALPHA_SATURATE},
}};
// Indexed by button id like the source table, but the rows differ: the colour factors here are the
// source's, and there is no saturate entry, so an id from one table must not be used in the other.
const std::array<TBlendChoice, 8> DestBlendChoices{{
    {"Zero", GL_ZERO},
    {"One", GL_ONE},
    {"Src Color", GL_SRC_COLOR},
    {"Src Color-1", GL_ONE_MINUS_SRC_COLOR},
    {"Src Alpha", GL_SRC_ALPHA},
    {"Src Alpha-1", GL_ONE_MINUS_SRC_ALPHA},
    {"Dest Alpha", GL_DST_ALPHA},
    {"Dest Alpha-1", GL_ONE_MINUS_DST_ALPHA},
}};

namespace {

// Every bar runs from 0 to 100; the level handlers divide the position by 100 to get a fraction,
// while transparency uses it as it stands.
TTrackBarExt *Track(int TickInterval, int Position)
{
    auto *t = new TTrackBarExt;
    t->setRange(0, 100);
    t->setTickInterval(TickInterval);
    t->SetNoEventPosition(Position);
    return t;
}

// Read-only because the text is output alone: the bar beside it is the way to change the level.
QLineEdit *LevelEdit()
{
    auto *e = new QLineEdit;
    e->setReadOnly(true);
    e->setFixedWidth(50);
    return e;
}

// A group of radio buttons, one per choice in one column, item 0 checked.
template <std::size_t N>
QGroupBox *RadioGroup(const QString &Title, const std::array<TBlendChoice, N> &Choices,
                      QButtonGroup *&Buttons)
{
    // The box becomes the parent of the button group and the layout, so all of them go when the
    // box does. Buttons is handed back for reading the choice later.
    auto *group = new QGroupBox(Title);
    Buttons = new QButtonGroup(group);
    auto *column = new QVBoxLayout(group);
    column->setContentsMargins(6, 2, 6, 2);
    column->setSpacing(0);
    for (std::size_t i = 0; i < N; ++i) {
        auto *r = new QRadioButton(QString::fromLatin1(Choices[i].Caption));
        // The explicit id ties the button to its row in Choices; without it the group would assign
        // negative ids of its own.
        Buttons->addButton(r, int(i));
        column->addWidget(r);
    }
    // Done before BindHandlers connects idToggled, so this first check writes to no renderer. It
    // needs at least one choice.
    Buttons->button(0)->setChecked(true);
    return group;
}
} // namespace

// The pages and buttons must exist before BindHandlers runs, since it dereferences their pointers.
// The size is fixed last, once the layouts can report what they need, and is never below 285 by
// 345.
TMaterialsDlg::TMaterialsDlg(QWidget *Parent) : QDialog(Parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Materials"));
    setModal(false);

    PageControl1 = new QTabWidget;
    PageControl1->addTab(BuildPropertiesPage(), QStringLiteral("Object Properties"));
    PageControl1->addTab(BuildTransparencyPage(), QStringLiteral("Transparency"));

    ResetBtn = DialogButton(QStringLiteral("Reset"));
    CancelBtn = DialogButton(QStringLiteral("Close"));
    LayOutPagesOverButtons(*this, PageControl1, {ResetBtn, CancelBtn});

    BindHandlers();
    setFixedSize(sizeHint().expandedTo(QSize(285, 345)));
}

QWidget *TMaterialsDlg::BuildPropertiesPage()
{
    auto *page = new QWidget;
    ObjectList = new QListWidget;
    ObjectList->setMinimumHeight(80);

    EmisXSpin = new TRealSpin, EmisYSpin = new TRealSpin, EmisZSpin = new TRealSpin;
    auto *emission = new QGroupBox(QStringLiteral("Emission"));
    auto *emissionGrid = new QGridLayout(emission);
    emissionGrid->setContentsMargins(6, 2, 6, 4);
    emissionGrid->setVerticalSpacing(1);
    const QString rgb[] = {QStringLiteral("Red"), QStringLiteral("Green"), QStringLiteral("Blue")};
    int column = 0;
    // The three components share one set-up: limited to 0 through 1 in steps of 0.1, shown with
    // two decimals. The order of the list matches the captions in rgb.
    for (TRealSpin *s : {EmisXSpin, EmisYSpin, EmisZSpin}) {
        s->SetMinValue(0);
        s->SetMaxValue(1);
        s->SetUseLimit(true);
        s->SetIncrement(0.1);
        s->SetNumFormat(nfFixed);
        s->SetDigits(2);
        s->SetValueNoEvent(0);
        s->setFixedWidth(62);
        emissionGrid->addWidget(new QLabel(rgb[column]), 0, column);
        emissionGrid->addWidget(s, 1, column);
        ++column;
    }

    ColorDis = new QFrame;
    ColorDis->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ColorDis->setFixedSize(48, 23);
    ColorDis->setAutoFillBackground(true);
    // ColorDis must already exist here, because the call reads and replaces its palette.
    SetDisplayedColor(clWhite);
    ColorBtn = DialogButton(QStringLiteral("Change"));
    auto *colour = new QGroupBox(QStringLiteral("Color"));
    auto *colourRow = new QHBoxLayout(colour);
    colourRow->setContentsMargins(6, 2, 6, 4);
    colourRow->addWidget(ColorDis);
    colourRow->addWidget(ColorBtn);

    ShineEdit = LevelEdit();
    ShineTrack = Track(25, 0);
    auto *shine = new QGroupBox(QStringLiteral("Shininess"));
    auto *shineRow = new QHBoxLayout(shine);
    shineRow->setContentsMargins(6, 2, 6, 2);
    shineRow->addWidget(ShineEdit);
    shineRow->addWidget(ShineTrack, 1);

    SpecEdit = LevelEdit();
    SpecTrack = Track(25, 0);
    auto *spec = new QGroupBox(QStringLiteral("Specular"));
    auto *specRow = new QHBoxLayout(spec);
    specRow->setContentsMargins(6, 2, 6, 2);
    specRow->addWidget(SpecEdit);
    specRow->addWidget(SpecTrack, 1);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(3);
    layout->addWidget(new QLabel(QStringLiteral("Select Object")));
    layout->addWidget(ObjectList, 1);
    auto *row = new QHBoxLayout;
    row->addWidget(emission);
    row->addWidget(colour);
    layout->addLayout(row);
    layout->addWidget(shine);
    layout->addWidget(spec);
    return page;
}

QWidget *TMaterialsDlg::BuildTransparencyPage()
{
    auto *page = new QWidget;
    TransparentChk = new TCheckedGroup(QStringLiteral("Transparent"));
    TransparentChk->SetEnableChildren(true);
    TransparentTrack = Track(10, 50);
    InternalReflectChk = new TCheckBoxExt(QStringLiteral("Blend Background"));
    DepthCheckChk = new TCheckBoxExt(QStringLiteral("Depth Check"));
    UserBlendChk = new TCheckBoxExt(QStringLiteral("User"));
    SourceRadio = RadioGroup(QStringLiteral("Source Pixels"), SourceBlendChoices, SourceButtons);
    DestRadio = RadioGroup(QStringLiteral("Destination Pixels"), DestBlendChoices, DestButtons);

    auto *layout = new QGridLayout(TransparentChk);
    layout->setContentsMargins(8, 22, 8, 6);
    layout->setVerticalSpacing(2);
    layout->addWidget(new QLabel(QStringLiteral("Transparency")), 0, 0, 1, 2);
    auto *track = new QHBoxLayout;
    track->addWidget(new QLabel(QStringLiteral("0")));
    track->addWidget(TransparentTrack, 1);
    track->addWidget(new QLabel(QStringLiteral("100%")));
    layout->addLayout(track, 1, 0, 1, 2);
    layout->addWidget(InternalReflectChk, 2, 0);
    layout->addWidget(DepthCheckChk, 2, 1);
    layout->addWidget(UserBlendChk, 3, 0);
    layout->addWidget(SourceRadio, 4, 0);
    // The destination group has one button fewer than the source group, so it is held to the top
    // of its cell instead of being spread over the full height.
    layout->addWidget(DestRadio, 4, 1, Qt::AlignTop);
    // Everything inside follows the box, which starts unchecked.
    TransparentChk->SetNoEventChecked(false);

    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(6, 6, 6, 6);
    column->addWidget(TransparentChk);
    column->addStretch();
    return page;
}

void TMaterialsDlg::BindHandlers()
{
    // Turns a member function into the callback form the custom controls take, ignoring the
    // sender. Handler is captured by value, so the callback stays valid after this method returns;
    // it also holds this, so it must not run once the dialog is destroyed.
    const auto guarded = [this](void (TMaterialsDlg::*Handler)()) {
        return [this, Handler](QObject *) { Guarded([this, Handler] { (this->*Handler)(); }); };
    };
    // A click on the item already selected fills the controls again too.
    connect(ObjectList, &QListWidget::currentRowChanged, this,
            [this](int) { Guarded([this] { ObjectListClick(); }); });
    connect(ObjectList, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *) { Guarded([this] { ObjectListClick(); }); });
    // One handler serves all three spins, since it reads the whole emission colour each time.
    for (TRealSpin *s : {EmisXSpin, EmisYSpin, EmisZSpin})
        s->OnChange = guarded(&TMaterialsDlg::EmisXSpinChange);
    ShineTrack->OnChange = guarded(&TMaterialsDlg::ShineTrackChange);
    SpecTrack->OnChange = guarded(&TMaterialsDlg::SpecTrackChange);
    connect(ColorBtn, &QPushButton::clicked, this, [this] { Guarded([this] { ColorBtnClick(); }); });
    TransparentChk->OnCheckClick = guarded(&TMaterialsDlg::TransparentChkCheckClick);
    TransparentTrack->OnChange = guarded(&TMaterialsDlg::TransparentChkCheckClick);
    for (TCheckBoxExt *c : {InternalReflectChk, DepthCheckChk, UserBlendChk})
        c->OnClick = guarded(&TMaterialsDlg::TransparentChkCheckClick);
    for (QButtonGroup *g : {SourceButtons, DestButtons})
        connect(g, &QButtonGroup::idToggled, this, [this](int, bool Checked) {
            // An exclusive group reports two toggles for one choice, the button going off and the
            // one coming on. Acting on the second alone applies the settings once, when checkedId
            // already names the new choice.
            if (Checked)
                Guarded([this] { TransparentChkCheckClick(); });
        });
    connect(ResetBtn, &QPushButton::clicked, this, [this] { Guarded([this] { ResetBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { CancelBtnClick(); });
}

// Runs while the dialog's own members still exist; the child controls are destroyed later, by the
// base class, when a handler could no longer use those members.
TMaterialsDlg::~TMaterialsDlg()
{
    DetachControlEvents(this);
}

void TMaterialsDlg::ShowFor(TGLViewer &View)
{
    // The connection is renewed only for a different view, so showing the same view repeatedly
    // does not pile up connections, and the old view's end no longer hides the dialog.
    if (FView != &View) {
        disconnect(FViewGone);
        // A dialog outliving its view forgets it at once (the view's destructor has
        // already run), then hides; its handlers find no view from then on.
        FViewGone = connect(&View, &QObject::destroyed, this, [this] {
            FView = nullptr;
            hide();
        });
    }
    FView = &View;
    // The list comes first: it sets the current row, from which FillMaterialControls picks the
    // renderer to show.
    FillObjectList();
    FillMaterialControls();
    show();
    raise();
    activateWindow();
}

void TMaterialsDlg::Repaint()
{
    RepaintView(FView.data());
}

// Keeps the colour twice: FDisColor is the value ColorBtnClick offers as the starting colour, and
// the palette is what the sample paints.
void TMaterialsDlg::SetDisplayedColor(TColor Color)
{
    FDisColor = Color;
    QPalette p = ColorDis->palette();
    p.setColor(QPalette::Window, ColorToQColor(Color));
    ColorDis->setPalette(p);
}

void TMaterialsDlg::FillObjectList()
{
    // Clearing the list and selecting a row would otherwise run ObjectListClick in the middle of
    // the rebuild. The caller fills the controls itself afterwards.
    const QSignalBlocker block(ObjectList);
    ObjectList->clear();
    if (!FView)
        return;
    // Every scene object gets a row, renderer or not, so that row i stays scene index i.
    // SelectedRenderer and CheckedRenderers depend on this; skipping an object here would shift
    // their lookups.
    for (int i = 0; i < FView->SceneObjectCount(); ++i) {
        const TGLObject *o = FView->SceneObjects(i);
        auto *item = new QListWidgetItem(QString::fromStdString(o->Name()), ObjectList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(o->Selected() ? Qt::Checked : Qt::Unchecked);
    }
    ObjectList->setCurrentRow(ObjectList->count() > 0 ? 0 : -1);
}

TGLRenderer *TMaterialsDlg::SelectedRenderer() const
{
    const int i = ObjectList->currentRow();
    // The list mirrors the scene as it was when the dialog was shown; an index the
    // scene no longer has is no object.
    if (!FView || i < 0 || i >= FView->SceneObjectCount())
        return nullptr;
    // The list also holds objects that are not renderers; for those the cast gives null and the
    // controls keep what they show.
    return dynamic_cast<TGLRenderer *>(FView->SceneObjects(i));
}

std::vector<TGLRenderer *> TMaterialsDlg::CheckedRenderers() const
{
    std::vector<TGLRenderer *> r;
    if (!FView)
        return r;
    // Rows and scene may have drifted apart since the list was filled. With 5 rows and 3 objects
    // left, rows 0 to 2 are looked at and the others are ignored.
    const int n = std::min(ObjectList->count(), FView->SceneObjectCount());
    for (int i = 0; i < n; ++i)
        if (ObjectList->item(i)->checkState() == Qt::Checked)
            if (auto *renderer = dynamic_cast<TGLRenderer *>(FView->SceneObjects(i)))
                r.push_back(renderer);
    return r;
}

void TMaterialsDlg::FillMaterialControls()
{
    const TGLRenderer *r = SelectedRenderer();
    if (!r)
        return;
    EmisXSpin->SetValueNoEvent(r->FEmission.X);
    EmisYSpin->SetValueNoEvent(r->FEmission.Y);
    EmisZSpin->SetValueNoEvent(r->FEmission.Z);
    SpecTrack->SetNoEventPosition(RoundHalfEven(100.0 * LevelToTrack(128, r->FSpecular.X)));
    // Maps the level back to a whole bar position: a shininess of 31 gives 100 * 5 / 7, so 71.
    // Position 71 itself stands for about 30.3, which is why the readout is taken from the
    // renderer and not from the bar.
    ShineTrack->SetNoEventPosition(RoundHalfEven(100.0 * LevelToTrack(128, r->FShininess)));
    TransparentChk->SetNoEventChecked(r->FTransparent);
    InternalReflectChk->SetNoEventChecked(r->FBlendBackground);
    DepthCheckChk->SetNoEventChecked(r->FDepthCheck);
    TransparentTrack->SetNoEventPosition(RoundHalfEven(r->FTransparency));
    SetDisplayedColor(r->GetColor());
    // The readouts show the levels the renderer has, as the bars' moves write them.
    ShineEdit->setText(QString::fromStdString(FloatToFixed(r->FShininess, 1)));
    SpecEdit->setText(QString::fromStdString(FloatToFixed(r->FSpecular.X, 1)));
}

// The factors are stored whether or not the user box is checked. checkedId is -1 when no button is
// checked, and the range tests then leave the renderer's factor as it was.
void TMaterialsDlg::ApplyBlendFactors(TGLRenderer &R)
{
    R.FUserBlend = UserBlendChk->isChecked();
    const int s = SourceButtons->checkedId(), d = DestButtons->checkedId();
    if (s >= 0 && s < int(SourceBlendChoices.size()))
        R.FBlendSource = SourceBlendChoices[std::size_t(s)].Factor;
    if (d >= 0 && d < int(DestBlendChoices.size()))
        R.FBlendDest = DestBlendChoices[std::size_t(d)].Factor;
}

// Position is stored as a percentage, 0 to 100. All the settings travel together, so a change to
// one control also writes the others, as the dialog shows them, to every checked renderer.
void TMaterialsDlg::ApplyTransparency(int Position, bool Transparent, bool BlendBackground, bool DepthCheck)
{
    for (TGLRenderer *r : CheckedRenderers()) {
        r->FTransparency = Position;
        r->FTransparent = Transparent;
        r->FDepthCheck = DepthCheck;
        r->FBlendBackground = BlendBackground;
        ApplyBlendFactors(*r);
    }
}

void TMaterialsDlg::ResetCheckedMaterials()
{
    for (TGLRenderer *r : CheckedRenderers())
        r->ResetMaterial();
    Repaint();
}

// The sample takes the colour even when no renderer is checked.
void TMaterialsDlg::ApplyColor(TColor Color)
{
    SetDisplayedColor(Color);
    for (TGLRenderer *r : CheckedRenderers())
        r->SetColor(Color);
    Repaint();
}

void TMaterialsDlg::ObjectListClick()
{
    FillMaterialControls();
}

void TMaterialsDlg::EmisXSpinChange()
{
    // Emission's fourth component is not editable and is always written as 1.
    const TGLVector4 e = MakeGLVector4(EmisXSpin->Value(), EmisYSpin->Value(), EmisZSpin->Value(), 1.0);
    for (TGLRenderer *r : CheckedRenderers())
        r->FEmission = e;
    Repaint();
}

void TMaterialsDlg::ShineTrackChange()
{
    // Dividing by 100.0 keeps the fraction; an integer division would give 0 for every position
    // below 100. Position 50 becomes a shininess of about 10.3.
    const float level = float(TrackToLevel(128, ShineTrack->Position() / 100.0));
    for (TGLRenderer *r : CheckedRenderers()) {
        r->FShininess = level;
        // Written inside the loop, so the readout keeps its text while no renderer is checked.
        ShineEdit->setText(QString::fromStdString(FloatToFixed(level, 1)));
    }
    Repaint();
}

void TMaterialsDlg::SpecTrackChange()
{
    const float s = float(TrackToLevel(256, SpecTrack->Position() / 100.0));
    for (TGLRenderer *r : CheckedRenderers()) {
        // All four components get the same level, which is why filling the controls looks at X
        // alone.
        r->FSpecular = {s, s, s, s};
        SpecEdit->setText(QString::fromStdString(FloatToFixed(s, 1)));
    }
    Repaint();
}

void TMaterialsDlg::ColorBtnClick()
{
    // Blocks until the colour dialog closes; cancelling it returns an invalid colour, and nothing
    // changes. The checked renderers are looked up afterwards, in ApplyColor.
    const QColor chosen = QColorDialog::getColor(ColorToQColor(FDisColor), this);
    if (chosen.isValid())
        ApplyColor(QColorToColor(chosen));
}

// Shared by the transparency box, its bar, the three check boxes and both radio groups; it reads
// them all anew, whichever one changed.
void TMaterialsDlg::TransparentChkCheckClick()
{
    ApplyTransparency(TransparentTrack->Position(), TransparentChk->Checked(),
                      InternalReflectChk->isChecked(), DepthCheckChk->isChecked());
    Repaint();
}

void TMaterialsDlg::ResetBtnClick()
{
    // The lights belong to the view, so they are reset whatever is checked in the list.
    if (FView)
        FView->ResetLights();
    ResetCheckedMaterials();
    // Must follow the reset, so the controls show the selected renderer's values as they are now.
    FillMaterialControls();
    Repaint();
}

// Hides without destroying, so the next show finds the same instance.
void TMaterialsDlg::CancelBtnClick()
{
    hide();
}

namespace {
// A QPointer turns null when the owner window deletes the dialog, so the next show builds a new
// one instead of using a dead pointer.
QPointer<TMaterialsDlg> &Instance()
{
    static QPointer<TMaterialsDlg> dlg;
    return dlg;
}
} // namespace

TMaterialsDlg *MaterialsDlg()
{
    return Instance().data();
}

TMaterialsDlg &ShowMaterialsDialog(TGLViewer &View)
{
    QWidget *owner = DialogOwner(View);
    QPointer<TMaterialsDlg> &dlg = Instance();
    // An existing dialog moves to the new view's owner. Passing its current flags keeps it a
    // window, as setParent without flags would embed it in the owner; setParent also hides it, and
    // ShowFor shows it again.
    if (!dlg)
        dlg = new TMaterialsDlg(owner);
    else if (dlg->parentWidget() != owner)
        dlg->setParent(owner, dlg->windowFlags());
    dlg->ShowFor(View);
    return *dlg;
}
