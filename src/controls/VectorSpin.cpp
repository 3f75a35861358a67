/*
 * Shows three real spins side by side under their captions and presents them as one control.
 * Shared settings are written to each spin and read back from the first, while values and captions
 * are addressed one by one. A change in one of the spins arrives in SpinChanged, which can copy
 * the value to its neighbours before it raises the control's own OnChange. Fonts, sizes and
 * positions are applied together in ArrangeControls, which must run again whenever the size or one
 * of the stored fonts changes.
 */
#include "VectorSpin.h"

#include <QEvent>
#include <QLabel>
#include <cmath>

TVectorSpin::TVectorSpin(QWidget *Parent) : QFrame(Parent)
{
    FLabelFont = QFont(QStringLiteral("Arial"));
    FLabelFont.setPointSize(8);
    FSpinFont = font();
    const char *captions[3] = {"X", "Y", "Z"};
    for (int i = 0; i < 3; ++i) {
        FLabels[i] = new QLabel(QString::fromLatin1(captions[i]), this);
        FSpins[i] = new TRealSpin(this);
        FSpins[i]->SetDigits(1);
        TRealSpin *spin = FSpins[i];
        // The lambda keeps its own pointer to the spin, so SpinChanged knows which of the three
        // was the source.
        spin->OnChange = [this, spin](QObject *) { SpinChanged(spin); };
    }
    resize(240, 50);
    // A widget that is not yet shown gets its resize event only on showing, so the first layout is
    // done directly.
    ArrangeControls();
}

void TVectorSpin::SpinChanged(TRealSpin *Sender)
{
    // Copying comes before the notification, so a handler of OnChange already sees three equal
    // values. SetValueNoEvent keeps the copies from re-entering this method.
    if (FSyncValues)
        for (TRealSpin *spin : FSpins)
            if (spin != Sender)
                spin->SetValueNoEvent(Sender->Value());
    // The block silences only the outward event; the copying above still takes place.
    if (!FBlockChangeEvent)
        FireNotify(OnChange, this);
}

double TVectorSpin::XValue() const
{
    return FSpins[0]->Value();
}
double TVectorSpin::YValue() const
{
    return FSpins[1]->Value();
}
double TVectorSpin::ZValue() const
{
    return FSpins[2]->Value();
}

void TVectorSpin::SetSpinValue(TRealSpin *Spin, double V)
{
    if (Spin->Value() != V)
        Spin->SetValue(V);
}

void TVectorSpin::SetXValue(double V)
{
    SetSpinValue(FSpins[0], V);
}
void TVectorSpin::SetYValue(double V)
{
    SetSpinValue(FSpins[1], V);
}
void TVectorSpin::SetZValue(double V)
{
    SetSpinValue(FSpins[2], V);
}

T3DVector TVectorSpin::GetVector() const
{
    return MakeVector(XValue(), YValue(), ZValue());
}

void TVectorSpin::SetVector(const T3DVector &V)
{
    // Handlers run between these writes, so after the first one they can read the new X together
    // with the old Y and Z.
    FSpins[0]->SetValue(V.X);
    FSpins[1]->SetValue(V.Y);
    FSpins[2]->SetValue(V.Z);
}

int TVectorSpin::Digits() const
{
    return FSpins[0]->Digits();
}
void TVectorSpin::SetDigits(int V)
{
    for (TRealSpin *s : FSpins)
        s->SetDigits(V);
}
TNumberFormat TVectorSpin::NumFormat() const
{
    return FSpins[0]->NumFormat();
}
void TVectorSpin::SetNumFormat(TNumberFormat V)
{
    for (TRealSpin *s : FSpins)
        s->SetNumFormat(V);
}
double TVectorSpin::MaxValue() const
{
    return FSpins[0]->MaxValue();
}
void TVectorSpin::SetMaxValue(double V)
{
    for (TRealSpin *s : FSpins)
        s->SetMaxValue(V);
}
double TVectorSpin::MinValue() const
{
    return FSpins[0]->MinValue();
}
void TVectorSpin::SetMinValue(double V)
{
    for (TRealSpin *s : FSpins)
        s->SetMinValue(V);
}
bool TVectorSpin::UseLimit() const
{
    return FSpins[0]->UseLimit();
}
void TVectorSpin::SetUseLimit(bool V)
{
    for (TRealSpin *s : FSpins)
        s->SetUseLimit(V);
}
bool TVectorSpin::Wrap() const
{
    return FSpins[0]->Wrap();
}
void TVectorSpin::SetWrap(bool V)
{
    for (TRealSpin *s : FSpins)
        s->SetWrap(V);
}
double TVectorSpin::Increment() const
{
    return FSpins[0]->Increment();
}
void TVectorSpin::SetIncrement(double V)
{
    for (TRealSpin *s : FSpins)
        s->SetIncrement(V);
}
Qt::Alignment TVectorSpin::Alignment() const
{
    return FSpins[0]->Alignment();
}
void TVectorSpin::SetAlignment(Qt::Alignment A)
{
    for (TRealSpin *s : FSpins)
        s->SetAlignment(A);
}
QString TVectorSpin::UnitsString() const
{
    return FSpins[0]->UnitsString();
}
void TVectorSpin::SetUnitsString(const QString &S)
{
    FSpins[0]->SetUnitsString(S);
}

QString TVectorSpin::XCaption() const
{
    return FLabels[0]->text();
}
void TVectorSpin::SetXCaption(const QString &S)
{
    FLabels[0]->setText(S);
}
QString TVectorSpin::YCaption() const
{
    return FLabels[1]->text();
}
void TVectorSpin::SetYCaption(const QString &S)
{
    FLabels[1]->setText(S);
}
QString TVectorSpin::ZCaption() const
{
    return FLabels[2]->text();
}
void TVectorSpin::SetZCaption(const QString &S)
{
    FLabels[2]->setText(S);
}

void TVectorSpin::SetSpinFont(const QFont &F)
{
    FSpinFont = F;
    // A new font can change the height of the spins, so the whole layout is redone, which also
    // hands the font to them.
    ArrangeControls();
}

void TVectorSpin::SetLabelFont(const QFont &F)
{
    FLabelFont = F;
    ArrangeControls();
}

void TVectorSpin::resizeEvent(QResizeEvent *Event)
{
    QFrame::resizeEvent(Event);
    ArrangeControls();
}

void TVectorSpin::changeEvent(QEvent *Event)
{
    QFrame::changeEvent(Event);
    // Enabling the panel enables the spins and labels with it.
    if (Event->type() == QEvent::FontChange)
        ArrangeControls();
}

// Each spin takes 30 percent of the width and the rest is split into four gaps. At width 240, w is
// 72 and g is 6, which puts the left edges at 7, 85 and 163.
void TVectorSpin::ArrangeControls()
{
    const int w = int(std::lround(width() * 30 / 100.0));
    const int g = (width() - 3 * w) / 4;
    const int lefts[3] = {g + 1, w + 2 * g + 1, 2 * w + 3 * g + 1};
    for (int i = 0; i < 3; ++i) {
        // Fonts go first, because the label sizes and the spin height measured below depend on
        // them.
        FSpins[i]->setFont(FSpinFont);
        FLabels[i]->setFont(FLabelFont);
        FLabels[i]->adjustSize();
    }
    const int spinHeight = std::max(FSpins[0]->minimumHeight(), FSpins[0]->sizeHint().height());
    // Three quarters of the spare height go above the spins: with height 50 and spins of 20, t is
    // 21.
    const int t = int(std::lround((height() - spinHeight - 2) * 75 / 100.0));
    for (int i = 0; i < 3; ++i) {
        FSpins[i]->setGeometry(lefts[i], t, w, spinHeight);
        // The height of the first label serves all three, so their tops stay in line.
        FLabels[i]->move(lefts[i], t - FLabels[0]->height());
    }
}
