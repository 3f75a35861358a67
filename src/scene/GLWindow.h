#pragma once
// The context side of a view: which OpenGL context the scene talks to, and the
// viewport with its projection. TGLCamera is the fixed look-at camera.
#include "Vectors.h"

class QOpenGLContext;

class TGLWindow {
  public:
    TGLWindow(int Width, int Height) { SetViewport(Width, Height); }
    ~TGLWindow() { DetachContext(); }
    TGLWindow(const TGLWindow &) = delete;
    TGLWindow &operator=(const TGLWindow &) = delete;

    // Viewport (0, 0, W, H) and a perspective frustum that shows 1000 pixels per unit
    // at distance 1 (near 1, far 100000): objects keep their size in pixels when the
    // window is resized. Leaves the matrix mode at the modelview.
    void SetViewport(int Width, int Height);

    // Makes Context the one every scene GL call goes to. The scene resolves entry
    // points through it; with a null context every GL call does nothing.
    void AttachContext(QOpenGLContext *Context);
    // Forgets the context (when it is about to be destroyed).
    void DetachContext();
    // Points the scene's GL calls at this window's context again (another view may
    // have taken them); cheap when it already is.
    void Activate();
    bool HasContext() const { return FRC != nullptr; }

    double FWidthUnits = 0, FHeightUnits = 0;
    QOpenGLContext *FRC = nullptr;
};

class TGLCamera {
  public:
    TGLCamera() { Reset(); }
    // Eye (0, 0, 10), centre (0, 0, 0), up (0, 1, 0).
    void Reset();
    // Multiplies the current matrix by the look-at matrix.
    void Apply() const;

    T3DVector FEye, FCentre, FUp;
};
