#pragma once
// Three real spins for X, Y and Z under three captions, as one control.
#include "NotifyEvent.h"
#include "Realspin.h"
#include "Vectors.h"

#include <QFont>
#include <QFrame>

class QLabel;

class TVectorSpin : public QFrame {
  public:
    explicit TVectorSpin(QWidget *Parent = nullptr);

    // Any of the three values changed (once per user change, also with SyncValues).
    TNotifyEvent OnChange;

    double XValue() const;
    double YValue() const;
    double ZValue() const;
    // Each write sets the spin only when the value differs from the stored one.
    void SetXValue(double V);
    void SetYValue(double V);
    void SetZValue(double V);
    T3DVector GetVector() const;
    // X, then Y, then Z, each with events.
    void SetVector(const T3DVector &V);

    // When on, a change of one value is copied into the other two without their events.
    bool SyncValues() const { return FSyncValues; }
    void SetSyncValues(bool V) { FSyncValues = V; }
    bool BlockChangeEvent() const { return FBlockChangeEvent; }
    void SetBlockChangeEvent(bool V) { FBlockChangeEvent = V; }
    bool Locked() const { return FLocked; }
    void SetLocked(bool V) { FLocked = V; }

    // Written to all three spins, read from the X spin.
    int Digits() const;
    void SetDigits(int V);
    TNumberFormat NumFormat() const;
    void SetNumFormat(TNumberFormat V);
    double MaxValue() const;
    void SetMaxValue(double V);
    double MinValue() const;
    void SetMinValue(double V);
    bool UseLimit() const;
    void SetUseLimit(bool V);
    bool Wrap() const;
    void SetWrap(bool V);
    double Increment() const;
    void SetIncrement(double V);
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment A);
    // The X spin's units only.
    QString UnitsString() const;
    void SetUnitsString(const QString &S);

    QString XCaption() const;
    void SetXCaption(const QString &S);
    QString YCaption() const;
    void SetYCaption(const QString &S);
    QString ZCaption() const;
    void SetZCaption(const QString &S);

    QFont SpinFont() const { return FSpinFont; }
    void SetSpinFont(const QFont &F);
    QFont LabelFont() const { return FLabelFont; }
    void SetLabelFont(const QFont &F);

    TRealSpin *Spin(int I) const { return FSpins[I]; }
    QLabel *Label(int I) const { return FLabels[I]; }

    QSize sizeHint() const override { return QSize(240, 50); }

  protected:
    void resizeEvent(QResizeEvent *Event) override;
    void changeEvent(QEvent *Event) override;

  private:
    void SpinChanged(TRealSpin *Sender);
    void SetSpinValue(TRealSpin *Spin, double V);
    void ArrangeControls();

    TRealSpin *FSpins[3];
    QLabel *FLabels[3];
    QFont FSpinFont;
    QFont FLabelFont;
    bool FSyncValues = false;
    bool FBlockChangeEvent = false;
    bool FLocked = false;
};
