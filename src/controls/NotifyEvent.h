#pragma once
// The plain event shape of the program's controls: called with the control that fired.
#include <functional>

class QObject;

using TNotifyEvent = std::function<void(QObject *Sender)>;

// Fires Event(Sender) when it is assigned.
inline void FireNotify(const TNotifyEvent &Event, QObject *Sender)
{
    if (Event)
        Event(Sender);
}
