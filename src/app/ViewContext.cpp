/*
 * Switches to the view's context only when that is usable and not current already; FSurface, set
 * only after a switch, tells the destructor whether there is anything to undo.
 */
#include "ViewContext.h"

#include "GLWindow.h"

#include <QOpenGLContext>
#include <QOpenGLWidget>

TViewContext::TViewContext(TGLViewer &View)
{
    QOpenGLWidget *surface = View.Surface();
    if (!surface || !surface->context() || !View.HasUsableContext())
        return;
    FOld = QOpenGLContext::currentContext();
    if (FOld == surface->context())
        return; // already current (inside a paint)
    FOldSurface = FOld ? FOld->surface() : nullptr;
    surface->makeCurrent();
    FSurface = surface;
    if (View.FWindow)
        View.FWindow->Activate();
}

TViewContext::~TViewContext()
{
    if (!FSurface)
        return;
    // Without an earlier context and surface to return to, the view's context is just released.
    if (FOld && FOldSurface)
        FOld->makeCurrent(FOldSurface);
    else
        FSurface->doneCurrent();
}
