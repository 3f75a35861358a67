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

    // Width and Height are the view's size in the user's pixels; PixelRatio is the
    // number of device pixels to one of them (2 on a screen scaled by 200 %). The
    // viewport covers all device pixels, (0, 0, W x ratio, H x ratio), and the
    // perspective frustum shows 1000 user pixels per unit at distance 1 (near 1, far
    // 100000): objects keep their size when the window is resized, and a scaled
    // screen shows the same picture with more pixels. FWidthUnits and FHeightUnits
    // are W / 100 and H / 100. Leaves the matrix mode at the modelview.
    void SetViewport(int Width, int Height, double PixelRatio = 1.0);
    // The device pixels of a side of Size user pixels (rounded as Qt sizes its
    // framebuffers).
    static int DevicePixels(int Size, double PixelRatio);

    // Makes Context the one every scene GL call goes to. The scene resolves entry
    // points through it; with a null context every GL call does nothing.
    void AttachContext(QOpenGLContext *Context);
    // Forgets the context (when it is about to be destroyed).
    void DetachContext();
    // Points the scene's GL calls at this window's context again (another view may
    // have taken them); cheap when it already is.
    void Activate();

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
