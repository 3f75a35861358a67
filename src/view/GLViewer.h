#pragma once
// The view: a widget showing the scene through a QOpenGLWidget with a
// compatibility-profile context (RGBA, 24-bit colour, 16-bit depth, double
// buffered). It owns the scene's lights, camera, fog, background image and root
// frame, renders the whole scene on every paint under a lock, times each frame, fits
// objects into the view and reads its picture back.
//
// Whether a suitable context can be had is tried before any OpenGL widget exists:
// a window holding an OpenGL widget whose context cannot be made does not survive
// its first paint. Without one the user is told once in a message box (the first
// time the view is shown) and the view stays an empty black area.
#include "GLFog.h"
#include "GLFrame.h"
#include "GLLights.h"
#include "GLTexture.h"
#include "GLWindow.h"

#include <QImage>
#include <QSurfaceFormat>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

enum TSceneType : std::uint8_t { stSoccerBall, stTorus };

// Raised by GrabBitmap when no picture can be had (no context, or a grab asked for
// from inside a render of the same view).
class EViewError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class QOpenGLWidget;
class TGLViewSurface;
class TGLViewer;

// Sends the views' failure messages to Reporter while the guard lives, then puts
// back the reporter that was there before (also when an exception passes). Declare
// it before the views it is meant for, so that they are gone before it ends.
class TScopedErrorReporter {
  public:
    explicit TScopedErrorReporter(std::function<void(QWidget *Owner, const QString &Text)> Reporter);
    ~TScopedErrorReporter();
    TScopedErrorReporter(const TScopedErrorReporter &) = delete;
    TScopedErrorReporter &operator=(const TScopedErrorReporter &) = delete;

  private:
    std::function<void(QWidget *, const QString &)> FPrevious;
};

class TGLViewer : public QWidget {
  public:
    using TNotifyEvent = std::function<void(TGLViewer *Sender)>;
    // Shows a failure to the user; the default is a modal error box captioned "Error".
    using TErrorReporter = std::function<void(QWidget *Owner, const QString &Text)>;

    explicit TGLViewer(QWidget *Parent = nullptr, const QSurfaceFormat &Format = RequestedFormat());
    ~TGLViewer() override;

    // The surface format every view asks for.
    static QSurfaceFormat RequestedFormat();
    // Empty when a context of Format can be made and draws fixed-function OpenGL,
    // else the text to show the user.
    static QString ProbeContext(const QSurfaceFormat &Format);
    static TErrorReporter &ErrorReporter();

    // Draws one frame into the view's buffer. Notify fires OnChange and
    // OnDisplayChange afterwards (outside the lock, so a handler may grab a picture).
    // Does nothing while the application is closing, without a usable context, or
    // when a render of this view is already running on this thread.
    void Render(bool Notify);
    // Renders a frame without events and reads it back: a 32-bit image of the view's
    // device pixels, top row first, carrying the device pixel ratio (on a screen
    // scaled by 200 % a 300 x 200 view gives 600 x 400 pixels: the picture as sharp
    // as the screen shows it; saved, it has that many pixels). Raises EViewError
    // without a context or when asked from inside a render of this view; from another
    // thread the grab runs on the GUI thread between paints.
    QImage GrabBitmap();
    void CopyToClipboard();
    // Runs Work on the GUI thread with the view's context current and its render lock
    // held, then sets the view's own viewport again: for drawing the scene into a
    // framebuffer of another size (an off-screen picture). Raises EViewError without
    // a usable context or when asked from inside a render of this view.
    void WithContext(const std::function<void()> &Work);
    // Draws the scene into the framebuffer bound now, over Width x Height device
    // pixels whose frustum reaches TanX across and TanY up at distance 1 (the
    // tangents of its half angles; near and far planes as the view's). Only inside
    // WithContext.
    void DrawSceneInto(int Width, int Height, double TanX, double TanY);
    // The same for the Rows rows from Row up (OpenGL's bottom row 0) only: the rest of
    // the framebuffer is left as it was, and the rows show what they show in the whole.
    void DrawSceneRows(int Width, int Height, int Row, int Rows, double TanX, double TanY);

    void ResetLights();
    void ApplyAmbient();
    // Rebuilds the base mesh: the soccer ball or the torus when ShowDefaultScene is
    // on, else empty; then resets its transform.
    void ResetScene();
    void SetShowDefaultScene(bool B);
    bool ShowDefaultScene() const { return FShowDefaultScene; }
    void SetSceneType(TSceneType T);
    TSceneType SceneType() const { return FSceneType; }
    void SetScreenColor(TColor C);
    TColor ScreenColor() const { return FScreenColor; }
    void SetWireFrameLight(bool B);
    bool WireFrameLight() const { return FWireFrameLight; }
    void SetCullBackFaces(bool B);
    bool CullBackFaces() const { return FCullBackFaces; }
    // Painting is suspended while false (e.g. while a scene file is read).
    void SetDrawingEnabled(bool B) { FEnabled = B; }
    bool DrawingEnabled() const { return FEnabled; }

    TGLObject *SceneObjects(int I) const { return FFrame->FAllObjects->Item(I); }
    int SceneObjectCount() const { return FFrame->FAllObjects->Count(); }
    T3DVector SceneMin() const;
    T3DVector SceneMax() const;
    // The tangents of half the angles the view shows across (X) and up (Y): its
    // frustum spans 1/1000 of a unit per user pixel at distance 1 (TGLWindow), so a
    // wide view sees wider than it sees high.
    void FieldTangents(double &X, double &Y) const;
    void FitAll();
    void ObjectChanged();
    // Asks for a repaint (of the empty area when there is no OpenGL surface).
    void Invalidate();

    double FrameTime() const { return FFrameTime; }
    double FramesPerSecond() const { return FFramesPerSecond; }
    // True once a context exists that the scene can draw with.
    bool HasUsableContext() const { return FUsable; }

    TNotifyEvent OnPaint, OnChange, OnDisplayChanging, OnCreateWindow, OnDisplayChange, OnObjectChange;

    bool FShowDefaultScene = false;
    std::uint32_t FRenderStart = 0, FRenderEnd = 0;
    TColor FScreenColor = clBlack;
    bool FEnabled = true;
    bool FCullBackFaces = true;
    TGLVector4 FWireFrameAmbient{1, 1, 1, 1};
    bool FWireFrameLight = false;
    TSceneType FSceneType = stSoccerBall;
    std::unique_ptr<TGLWindow> FWindow;
    std::unique_ptr<TGLBaseFrame> FFrame;
    TPickList FPickList;
    double FFrameTime = 0;
    double FFramesPerSecond = 0;
    std::unique_ptr<TGLLightArray> FLights;
    TGLVector4 FAmbient{0.1f, 0.1f, 0.1f, 0.1f};
    std::unique_ptr<TGLBackTexture> FBackTexture;
    std::unique_ptr<TGLCamera> FCamera;
    std::unique_ptr<TGLFog> FFog;

    // The OpenGL widget that shows the frames; null without a usable context.
    QOpenGLWidget *Surface() const;

  protected:
    void showEvent(QShowEvent *E) override;
    void paintEvent(QPaintEvent *E) override;
    void resizeEvent(QResizeEvent *E) override;

  private:
    friend class TGLViewSurface;
    TGLViewSurface *FSurface = nullptr;
    QString FProbeFailure;
    void InitializeGL();
    void ResizeGL(int W, int H);
    void PaintGL();
    std::mutex FLock;
    std::atomic<std::thread::id> FLockOwner{};
    bool FBaseObjectsMade = false;
    bool FUsable = false;
    bool FFailureReported = false;
    QMetaObject::Connection FContextGone;

    void ContextAboutToGo();
    // The view's size in the user's pixels, and device pixels per user pixel.
    int ClientWidth() const;
    int ClientHeight() const;
    double PixelRatio() const;
    void ReportFailure(const QString &Text);
    // The drawing part of a render: everything between taking the lock and the swap.
    void DrawScene();
    // The same after the viewport and the projection are set.
    void DrawSceneContent();
    bool MakeContextCurrent();
};
