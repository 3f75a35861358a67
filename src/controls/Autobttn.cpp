#include "Autobttn.h"

#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>

std::function<void(const std::exception &)> &ControlExceptionHandler()
{
    static std::function<void(const std::exception &)> handler = [](const std::exception &E) {
        QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationName(),
                              QString::fromLocal8Bit(E.what()));
    };
    return handler;
}

void HandleControlException(const std::exception &E)
{
    if (ControlExceptionHandler())
        ControlExceptionHandler()(E);
}

TAutoButton::TAutoButton(QWidget *Parent) : QToolButton(Parent)
{
    setAutoRaise(false);
    connect(this, &QAbstractButton::clicked, this, [this] {
        try {
            Click();
        } catch (const std::exception &e) {
            HandleControlException(e);
        }
    });
}

void TAutoButton::Click()
{
    FireNotify(OnClick, this);
}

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
        // A failing click ends the repeating; the failure goes to the handler that
        // reports it, as the event loop cannot carry it.
        try {
            Click();
        } catch (const std::exception &e) {
            FTimer->stop();
            HandleControlException(e);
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
