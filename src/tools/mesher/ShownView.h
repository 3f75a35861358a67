#pragma once
// The view a command-line job draws in (--snapshot, --movie): the application is made
// when there is none, the view is shown at a size whose device pixels cover the
// picture asked for (also on a scaled screen; a fractional scale may give a pixel
// more), and its OpenGL context is checked before anything is drawn.
#include "GLViewer.h"

#include <QString>

// Makes the one QApplication of a command-line program when there is none yet.
void EnsureApplication();

class TShownView {
  public:
    // Throws std::runtime_error when the view cannot be shown or has no usable context
    // (with the view's own message, "ChoosePixelFormat failed." and the like).
    TShownView(int Width, int Height);
    TGLViewer &View() { return FView; }

  private:
    // The view's failures are collected while it lives; the guard ends after the
    // view and puts the previous reporter back.
    QString FFailure;
    TScopedErrorReporter FCollect;
    TGLViewer FView;
};
