#pragma once
// A tool button that keeps clicking while it is held down: the first repeat comes
// InitialDelay ms after the press, then one every RepeatDelay ms, and the release over
// the button clicks once more. Ticks while the pointer is off the button click nothing.
#include "NotifyEvent.h"

#include <QToolButton>

class QTimer;

class TAutoButton : public QToolButton {
  public:
    explicit TAutoButton(QWidget *Parent = nullptr);

    bool DoRepeat() const { return FDoRepeat; }
    void SetDoRepeat(bool V) { FDoRepeat = V; }
    int InitialDelay() const { return FInitialDelay; }
    void SetInitialDelay(int Ms) { FInitialDelay = Ms; }
    int RepeatDelay() const { return FRepeatDelay; }
    void SetRepeatDelay(int Ms) { FRepeatDelay = Ms; }
    bool MouseIsDown() const { return FMouseIsDown; }

    // One click: the release over the button, a repeat tick, or click() from code.
    TNotifyEvent OnClick;
    // After the button is released.
    TNotifyEvent OnMouseUp;

    // Fires OnClick; the repeat timer and the button's own clicks come through here.
    virtual void Click();

  protected:
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

  private:
    void TimerExpired();

    bool FDoRepeat = false;
    int FInitialDelay = 400;
    int FRepeatDelay = 100;
    bool FMouseIsDown = false;
    QTimer *FTimer = nullptr; // created on the first press with DoRepeat on
};
