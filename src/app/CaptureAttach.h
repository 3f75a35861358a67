#pragma once
// Plugs the movie capture of the capture options dialog into the main window: its
// "&Arm Capture...", "&Capture Settings..." and "Start/Stop Capture" commands, every
// change of the view, and the window's closing.
class TCaptureDlg;
class TForm1;

// Dialog is made after the window, with the window as its parent; once it is gone
// the capture commands do nothing.
void AttachCapture(TForm1 &Window, TCaptureDlg &Dialog);
