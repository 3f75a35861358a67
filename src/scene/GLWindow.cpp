/*
 * Routes the scene's GL calls to one window's context at a time and sets up the viewport,
 * projection and look-at matrix. A pointer shared by all windows records whose context the
 * installed resolver uses, so changing views replaces the resolver only when the context differs.
 */
#include "GLWindow.h"

#include "GLU.h"
#include "OpenGL15.h"

#include <QOpenGLContext>
#include <cmath>

namespace {
// The context the scene's GL calls currently resolve through.
QOpenGLContext *ActiveContext = nullptr;
} // namespace

int TGLWindow::DevicePixels(int Size, double PixelRatio)
{
    return int(std::lround(Size * PixelRatio));
}

void TGLWindow::SetViewport(int Width, int Height, double PixelRatio)
{
    FWidthUnits = Width / 100.0;
    FHeightUnits = Height / 100.0;
    // An 800 by 600 view gives w = 0.8 and h = 0.6, so the near plane spans -0.4..0.4 by
    // -0.3..0.3; PixelRatio affects only the viewport.
    const double w = Width / 1000.0, h = Height / 1000.0;
    GL::glViewport(0, 0, DevicePixels(Width, PixelRatio), DevicePixels(Height, PixelRatio));
    GL::glMatrixMode(GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glFrustum(-w / 2, w / 2, -h / 2, h / 2, 1.0, 100000.0);
    GL::glMatrixMode(GL_MODELVIEW);
}

void TGLWindow::AttachContext(QOpenGLContext *Context)
{
    FRC = Context;
    Activate();
}

void TGLWindow::Activate()
{
    if (!FRC || ActiveContext == FRC)
        return;
    ActiveContext = FRC;
    QOpenGLContext *c = FRC;
    GL::SetProcResolver(
        [c](const char *Name) -> void * { return reinterpret_cast<void *>(c->getProcAddress(Name)); });
}

void TGLWindow::DetachContext()
{
    // Another window's resolver stays installed when this one is not active.
    if (FRC && ActiveContext == FRC) {
        GL::SetProcResolver(nullptr);
        ActiveContext = nullptr;
    }
    FRC = nullptr;
}

void TGLCamera::Reset()
{
    FEye = {0, 0, 10};
    FCentre = {0, 0, 0};
    FUp = {0, 1, 0};
}

void TGLCamera::Apply() const
{
    GLU::gluLookAt(FEye.X, FEye.Y, FEye.Z, FCentre.X, FCentre.Y, FCentre.Z, FUp.X, FUp.Y, FUp.Z);
}
