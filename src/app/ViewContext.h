#pragma once
// GL work a command does outside a paint (a transform reset reads the modelview
// matrix) goes to the view's context: it is made current for the guard's lifetime,
// and whatever was current before is current again afterwards.
#include "GLViewer.h"

class QOpenGLContext;
class QOpenGLWidget;
class QSurface;

class TViewContext {
  public:
    explicit TViewContext(TGLViewer &View);
    ~TViewContext();
    TViewContext(const TViewContext &) = delete;
    TViewContext &operator=(const TViewContext &) = delete;

  private:
    QOpenGLWidget *FSurface = nullptr; // null when nothing was made current
    QOpenGLContext *FOld = nullptr;
    QSurface *FOldSurface = nullptr;
};
