#pragma once
// A check box and a track bar whose state can be set from code without firing their
// events, so that a dialog filling them from its data does not write back into it.
#include "NotifyEvent.h"

#include <QCheckBox>
#include <QSlider>

class TCheckBoxExt : public QCheckBox {
  public:
    explicit TCheckBoxExt(QWidget *Parent = nullptr);
    explicit TCheckBoxExt(const QString &Text, QWidget *Parent = nullptr);

    // Every change of the checked state, by the user or through SetChecked.
    TNotifyEvent OnClick;

    bool Checked() const { return isChecked(); }
    void SetChecked(bool V) { setChecked(V); }
    bool NoEventChecked() const { return isChecked(); }
    // Sets the state without firing OnClick.
    void SetNoEventChecked(bool V);

  private:
    bool FClicksDisabled = false;
};

class TTrackBarExt : public QSlider {
  public:
    explicit TTrackBarExt(QWidget *Parent = nullptr);

    // Every position change while events are enabled, by the user or by code.
    TNotifyEvent OnChange;

    int Position() const { return value(); }
    void SetPosition(int V) { setValue(V); }
    int NoEventPosition() const { return value(); }
    // Moves the bar without firing OnChange.
    void SetNoEventPosition(int V);
    // A fractional position: the bar shows it rounded (half to even) and RealPos keeps
    // the fraction until the position changes by other means.
    double RealPos() const { return FRealPos; }
    void SetRealPos(double X);

  private:
    bool FEventsEnabled = true;
    double FRealPos = 0;
};
