#pragma once
// Where the movie capture plugs into the main window. The window owns the menu
// entries "&Arm Capture..." and "&Capture Settings..." and the "Start/Stop Capture"
// toggle; it calls these members and keeps the entries disabled until Arm is set.
// Every member runs on the GUI thread; a member may throw, the window then shows the
// message in an error box.
#include <QString>
#include <functional>

class TGLViewer;

struct TCaptureHooks {
    // The user chose FileName in the "Save AVI File" dialog: remember it. The
    // "Start/Stop Capture" button is enabled afterwards.
    std::function<void(const QString &FileName)> Arm;
    // The button went down: start writing the armed movie.
    std::function<void()> Start;
    // The button came up: close the movie if one is being written. The button then
    // disables itself until the next Arm.
    std::function<void()> Stop;
    // After every status-line update (each rendered frame): take a frame when a movie
    // is being written and the frame interval has passed.
    std::function<void(TGLViewer &View)> Frame;
    // "&Capture Settings...": the capture options dialog, modal.
    std::function<void()> Settings;
    // The window is closing: finish any movie being written.
    std::function<void()> Close;
};
