/*
 * Mutes the notification with a flag while code sets the state; Qt's own signals still go out, so
 * other connections see the change.
 */
#include "CheckBoxExt.h"

#include <cmath>

TCheckBoxExt::TCheckBoxExt(QWidget *Parent) : TCheckBoxExt(QString(), Parent) {}

TCheckBoxExt::TCheckBoxExt(const QString &Text, QWidget *Parent) : QCheckBox(Text, Parent)
{
    connect(this, &QCheckBox::toggled, this, [this] {
        if (!FClicksDisabled)
            FireNotify(OnClick, this);
    });
}

void TCheckBoxExt::SetNoEventChecked(bool V)
{
    FClicksDisabled = true;
    try {
        setChecked(V);
    } catch (...) {
        // Lowered on a throw too, or later clicks would stay silent.
        FClicksDisabled = false;
        throw;
    }
    FClicksDisabled = false;
}

TTrackBarExt::TTrackBarExt(QWidget *Parent) : QSlider(Qt::Horizontal, Parent)
{
    setTickPosition(QSlider::TicksBelow);
    connect(this, &QSlider::valueChanged, this, [this](int V) {
        if (FEventsEnabled)
            FireNotify(OnChange, this);
        FRealPos = V;
    });
}

void TTrackBarExt::SetNoEventPosition(int V)
{
    FEventsEnabled = false;
    try {
        if (V != value())
            setValue(V);
    } catch (...) {
        FEventsEnabled = true;
        throw;
    }
    FEventsEnabled = true;
}

void TTrackBarExt::SetRealPos(double X)
{
    if (X < minimum())
        X = minimum();
    else if (X > maximum())
        X = maximum();
    // NaN passes both comparisons above unchanged.
    if (std::isnan(X))
        X = minimum();
    setValue(int(std::nearbyint(X)));
    // Stored last, because valueChanged overwrites FRealPos with the whole number: 2.5 shows as 2
    // and is kept as 2.5.
    FRealPos = X;
}
