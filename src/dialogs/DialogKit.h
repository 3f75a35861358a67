#pragma once
// What the editing dialogs share: the window they belong to, repainting the view they
// edit, cutting their controls loose when they go, running a handler so that no
// failure leaves it through the event loop, and the rounding they fill with.
#include "NotifyEvent.h"

#include <exception>

#include <initializer_list>

class QDialog;
class QPushButton;
class QString;
class QTabWidget;
class QWidget;
class TGLViewer;

// A push button for an editing dialog. None of them is a default button, so Enter in
// a spin never presses "Reset" or "Close".
QPushButton *DialogButton(const QString &Caption);

// Lays Dialog out as its page control over a row of Buttons at the right, page 0 shown.
void LayOutPagesOverButtons(QDialog &Dialog, QTabWidget *Pages, std::initializer_list<QPushButton *> Buttons);

// Asks View to draw again with what the dialog has just written; nothing when the
// view is gone.
void RepaintView(TGLViewer *View);

// The window an editing dialog for View belongs to: View's top-level window, or none
// when View is a window of its own (a dialog inside the view would see the view's
// teardown half done).
QWidget *DialogOwner(TGLViewer &View);

// Cuts every control of Dialog off from its handlers: no signal and no control event
// reaches the dialog any more. A dialog calls it first thing in its destructor, since
// hiding and deleting its controls afterwards still moves the focus and normalises
// spin texts.
void DetachControlEvents(QWidget *Dialog);

// Runs Handler; a failure it raises is shown like any failure of a control's event
// (HandleControlException) and ends the handler, never the program.
template <class F> void Guarded(F &&Handler)
{
    try {
        Handler();
    } catch (const std::exception &E) {
        HandleControlException(E);
    }
}

// X rounded to the nearest integer, halves to the even neighbour (2.5 gives 2); NaN
// gives 0 and values beyond an int its nearest limit.
int RoundHalfEven(double X);
