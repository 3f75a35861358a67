#include "Autobttn.h"

#include <QMouseEvent>
#include <QTimer>

TAutoButton::TAutoButton(QWidget *Parent) : QToolButton(Parent)
{
    setAutoRaise(false);
    connect(this, &QAbstractButton::clicked, this, [this] { Click(); });
}

void TAutoButton::Click() { FireNotify(OnClick, this); }

void TAutoButton::mousePressEvent(QMouseEvent *Event)
{
    FMouseIsDown = Event->button() == Qt::LeftButton;
    QToolButton::mousePressEvent(Event);
    if (FDoRepeat && FMouseIsDown) {
        if (!FTimer) {
            FTimer = new QTimer(this);
            // Precise: a coarse timer may fire up to 5 % early.
            FTimer->setTimerType(Qt::PreciseTimer);
            connect(FTimer, &QTimer::timeout, this, [this] { TimerExpired(); });
        }
        FTimer->setInterval(FInitialDelay);
        FTimer->start();
    }
}

void TAutoButton::TimerExpired()
{
    FTimer->setInterval(FRepeatDelay);
    // The button shows pressed only while the held pointer is over it.
    if (isDown() && FMouseIsDown) {
        try {
            Click();
        } catch (...) {
            FTimer->stop();
            throw;
        }
    }
}

void TAutoButton::mouseReleaseEvent(QMouseEvent *Event)
{
    if (Event->button() == Qt::LeftButton)
        FMouseIsDown = false;
    if (FTimer)
        FTimer->stop();
    QToolButton::mouseReleaseEvent(Event);
    FireNotify(OnMouseUp, this);
}
