#pragma once
// The plain event shape of the program's controls: called with the control that fired.
#include <exception>
#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject *Sender)>;

// Fires Event(Sender) when it is assigned.
inline void FireNotify(const TNotifyEvent &Event, QObject *Sender)
{
    if (Event)
        Event(Sender);
}

// Where a failure raised by an event handler that a control runs on its own (a repeat
// tick, a click) ends up, since it must not pass through the event loop. By default it
// shows the message in an error box, as the main window does for its commands; tests
// replace it.
std::function<void(const std::exception &)> &ControlExceptionHandler();
void HandleControlException(const std::exception &E);
