/*
 * Shows a scene of meshes, strings and lines in a Qt widget through an OpenGL surface nested in
 * it. The constructor first probes whether a usable context can be had; the surface exists only if
 * so, and InitializeGL then attaches the context and, the first time, builds the base scene.
 * Paints, grabs and outside drawing work share FLock and FLockOwner, and all end in
 * DrawSceneContent, with the projection set beforehand. FUsable tells whether GL may be called: it
 * is set once a context is attached and cleared when that context is about to go. Setters store a
 * value and ask for a repaint, so the GL state follows at the next frame.
 */
#include "GLViewer.h"

#include "GLShapes.h"
#include "OpenGL15.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>
#include <QTimer>
#include <exception>
#include <vector>

namespace {
// Holds the view's render lock for one render and remembers which thread has it,
// so that a render asked for from inside a render of the same thread is refused
// instead of deadlocking or drawing into the middle of the frame.
class TRenderLock {
  public:
    // A thread that already owns the lock leaves with FHeld false, so callers must ask Held();
    // another thread waits. The owner can be compared without the mutex because a thread's own id
    // is stored there by that thread alone.
    TRenderLock(std::mutex &M, std::atomic<std::thread::id> &Owner) : FMutex(M), FOwner(Owner)
    {
        if (FOwner.load() == std::this_thread::get_id())
            return;
        FMutex.lock();
        FOwner = std::this_thread::get_id();
        FHeld = true;
    }
    ~TRenderLock() { Release(); }
    // Can be called early; the destructor then finds FHeld false and does nothing.
    void Release()
    {
        if (!FHeld)
            return;
        // Cleared before the unlock: afterwards another thread could already have stored its id,
        // which this line would wipe out.
        FOwner = std::thread::id();
        FMutex.unlock();
        FHeld = false;
    }
    bool Held() const { return FHeld; }

  private:
    std::mutex &FMutex;
    std::atomic<std::thread::id> &FOwner;
    bool FHeld = false;
};
} // namespace

// The OpenGL widget inside the view: its context's life and paints go to the view.
class TGLViewSurface : public QOpenGLWidget {
  public:
    explicit TGLViewSurface(TGLViewer *Viewer) : QOpenGLWidget(Viewer), FViewer(Viewer)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        // Mouse and key events are the view's: they pass through to it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }

  protected:
    void initializeGL() override { FViewer->InitializeGL(); }
    void resizeGL(int W, int H) override { FViewer->ResizeGL(W, H); }
    void paintGL() override { FViewer->PaintGL(); }

  private:
    // The parent widget, not owned.
    TGLViewer *FViewer;
};

TGLViewer::TGLViewer(QWidget *Parent, const QSurfaceFormat &Format)
    : QWidget(Parent), FFrame(std::make_unique<TGLBaseFrame>()), FLights(std::make_unique<TGLLightArray>()),
      FBackTexture(std::make_unique<TGLBackTexture>()), FCamera(std::make_unique<TGLCamera>())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Probed before the surface is made: on failure no QOpenGLWidget is created, and the view
    // lives on as a black area that reports the reason when shown.
    FProbeFailure = ProbeContext(Format);
    if (FProbeFailure.isEmpty()) {
        FSurface = new TGLViewSurface(this);
        // Qt wants the format set before the widget makes its context, thus before it is first
        // shown.
        FSurface->setFormat(Format);
    }
    FLights->Sources(0).FEnabled = true;
    FCamera->Reset();
    FFrame->SetName("BaseFrame");
    FScreenColor = clBlack;
    FEnabled = true;
    FCullBackFaces = true;
    FWireFrameAmbient = {1, 1, 1, 1};
    FSceneType = stSoccerBall;
    FPickList.reserve(5);
}

TGLViewer::~TGLViewer()
{
    // The handler captures this view, so it is taken off before the scene is torn down.
    FFrame->FOnChange = nullptr;
    // The surface is a child widget, deleted by the base class after this destructor has run. Its
    // dying context would otherwise call ContextAboutToGo on members that are gone.
    disconnect(FContextGone);
    // GL objects of the scene are freed in the view's context while it still exists.
    if (FUsable && FSurface && FSurface->context()) {
        FSurface->makeCurrent();
        if (FWindow)
            FWindow->Activate();
        FFrame.reset();
        FBackTexture.reset();
        FSurface->doneCurrent();
    }
    if (FWindow)
        FWindow->DetachContext();
}

// Asks for the compatibility profile because the scene uses the fixed-function pipeline.
// ProbeContext takes the 16 depth bits as a minimum, so a context with 24 passes.
QSurfaceFormat TGLViewer::RequestedFormat()
{
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setVersion(2, 1);
    f.setRedBufferSize(8);
    f.setGreenBufferSize(8);
    f.setBlueBufferSize(8);
    f.setDepthBufferSize(16);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    return f;
}

// One reporter shared by all views, returned by reference so that it can be replaced; an empty one
// silences reports. The default opens a modal box and returns when it is closed.
TGLViewer::TErrorReporter &TGLViewer::ErrorReporter()
{
    static TErrorReporter r = [](QWidget *Owner, const QString &Text) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), Text, QMessageBox::Ok, Owner);
        box.exec();
    };
    return r;
}

// Moves the current reporter aside and puts it back on destruction. Nested scopes must therefore
// end in reverse order, as local variables do.
TScopedErrorReporter::TScopedErrorReporter(std::function<void(QWidget *, const QString &)> Reporter)
    : FPrevious(std::move(TGLViewer::ErrorReporter()))
{
    TGLViewer::ErrorReporter() = std::move(Reporter);
}

TScopedErrorReporter::~TScopedErrorReporter()
{
    TGLViewer::ErrorReporter() = std::move(FPrevious);
}

void TGLViewer::ReportFailure(const QString &Text)
{
    if (FFailureReported)
        return;
    // Set before the reporter runs: a modal box keeps handling events, and a second failure
    // arriving meanwhile must not open another box.
    FFailureReported = true;
    if (ErrorReporter())
        ErrorReporter()(this, Text);
}

// Tries the format on a throwaway context and returns an empty string on success, otherwise the
// text to report.
QString TGLViewer::ProbeContext(const QSurfaceFormat &Format)
{
    QOpenGLContext probe;
    probe.setFormat(Format);
    if (!probe.create())
        return QStringLiteral("ChoosePixelFormat failed.");
    QOffscreenSurface surface;
    // Uses the format the context really got, which may differ from the one asked for; the two
    // must be compatible for makeCurrent to work.
    surface.setFormat(probe.format());
    surface.create();
    if (!surface.isValid() || !probe.makeCurrent(&surface))
        return QStringLiteral("SetPixelFormat failed.");
    const QSurfaceFormat got = probe.format();
    // The surface is destroyed before the context, being declared later, so the context lets go of
    // it first.
    probe.doneCurrent();
    // The scene draws with the fixed-function pipeline: a core-profile context or
    // one without a depth buffer cannot show it.
    if (got.profile() == QSurfaceFormat::CoreProfile || got.majorVersion() < 1 ||
        (Format.depthBufferSize() > 0 && got.depthBufferSize() < Format.depthBufferSize()))
        return QStringLiteral("SetPixelFormat failed.");
    return {};
}

QOpenGLWidget *TGLViewer::Surface() const
{
    return FSurface;
}

void TGLViewer::showEvent(QShowEvent *E)
{
    QWidget::showEvent(E);
    if (FSurface)
        FSurface->setGeometry(rect());
    // Posted so that the message comes after the show event is over. Showing the view again posts
    // it again, but ReportFailure lets just the first through.
    if (!FProbeFailure.isEmpty())
        QTimer::singleShot(0, this, [this] { ReportFailure(FProbeFailure); });
}

void TGLViewer::resizeEvent(QResizeEvent *E)
{
    QWidget::resizeEvent(E);
    // No layout manages the surface, so its geometry follows the view's by hand here and in
    // showEvent.
    if (FSurface)
        FSurface->setGeometry(rect());
}

void TGLViewer::paintEvent(QPaintEvent *)
{
    // Only seen without an OpenGL surface: the view stays an empty black area.
    if (!FSurface)
        QPainter(this).fillRect(rect(), Qt::black);
}

void TGLViewer::Invalidate()
{
    // Without an OpenGL surface the view paints itself (an empty black area).
    if (FSurface)
        FSurface->update();
    else
        update();
}

// Width and height are in Qt's device-independent units; PixelRatio turns them into framebuffer
// pixels.
int TGLViewer::ClientWidth() const
{
    return FSurface ? FSurface->width() : width();
}
int TGLViewer::ClientHeight() const
{
    return FSurface ? FSurface->height() : height();
}
double TGLViewer::PixelRatio() const
{
    return FSurface ? FSurface->devicePixelRatioF() : devicePixelRatioF();
}

// Qt calls this again for each new context, for instance after the view moves to another window.
// FWindow, the fog and the scene are kept, and only what belongs to the context is set up anew.
void TGLViewer::InitializeGL()
{
    QOpenGLContext *ctx = FSurface->context();
    const QSurfaceFormat got = ctx ? ctx->format() : QSurfaceFormat();
    if (!ctx || got.profile() == QSurfaceFormat::CoreProfile) {
        FUsable = false;
        // Posted, so that a modal box does not open in the middle of Qt's context set-up.
        QTimer::singleShot(0, this, [this] { ReportFailure(QStringLiteral("SetPixelFormat failed.")); });
        return;
    }
    if (!FWindow)
        FWindow = std::make_unique<TGLWindow>(ClientWidth(), ClientHeight());
    FWindow->AttachContext(ctx);
    FWindow->SetViewport(ClientWidth(), ClientHeight(), PixelRatio());
    FUsable = true;
    // A context that goes away takes its textures and display lists with it.
    disconnect(FContextGone);
    // Must be a direct connection: the handler has to finish inside the signal, while the context
    // still exists.
    FContextGone = connect(
        ctx, &QOpenGLContext::aboutToBeDestroyed, this, [this] { ContextAboutToGo(); }, Qt::DirectConnection);
    // A new context starts from GL's default state, so fog kept from an earlier one has to be
    // applied again.
    if (!FFog)
        FFog = std::make_unique<TGLFog>();
    else
        FFog->Apply();
    if (!FBaseObjectsMade) {
        // Made once: a context made again later (the widget moved to another window)
        // keeps the scene it had.
        FBaseObjectsMade = true;
        FFrame->FStrings->AddString()->SetName("BaseString");
        FFrame->FMeshes->AddMesh()->SetName("BaseMesh");
        FFrame->FLines->AddLines()->SetName("BaseLines");
        // Connected after the base objects are added, so making them does not reach ObjectChanged.
        FFrame->FOnChange = [this](TGLObject *) { ObjectChanged(); };
        ResetLights();
        // Relies on FUsable being set and on the base mesh existing; without a mesh it would
        // return at once.
        ResetScene();
        if (OnCreateWindow)
            OnCreateWindow(this);
    }
}

void TGLViewer::ContextAboutToGo()
{
    // Every GL name of the scene belongs to the dying context: forget them all so
    // the next context makes its own and no stale name is ever deleted there.
    FFrame->ForgetGLNames();
    FBackTexture->ForgetGLNames();
    // Blocks rendering and grabbing until InitializeGL has attached another context.
    FUsable = false;
    if (FWindow)
        FWindow->DetachContext();
}

void TGLViewer::ResizeGL(int W, int H)
{
    if (FWindow && FUsable) {
        FWindow->Activate();
        FWindow->SetViewport(W, H, PixelRatio());
    }
}

// Runs inside Qt's paint. OnPaint comes before the lock is taken, so its handler may still change
// the scene for this frame.
void TGLViewer::PaintGL()
{
    if (!FEnabled)
        return;
    try {
        if (OnPaint)
            OnPaint(this);
        GL::glRenderMode(GL_RENDER);
        Render(true);
    } catch (const std::exception &e) {
        // Never out of a paint: the message is shown once the paint is over.
        const QString text = QString::fromUtf8(e.what());
        // The text is copied into the lambda since the exception is gone by the time it runs.
        // ReportFailure is bypassed, so each failed paint is reported, not just the first.
        QTimer::singleShot(0, this, [this, text] {
            if (ErrorReporter())
                ErrorReporter()(this, text);
        });
    }
}

// False means that no GL call may follow. FUsable is set only after FWindow is made, so FWindow
// needs no test of its own here.
bool TGLViewer::MakeContextCurrent()
{
    if (!FUsable || !FSurface || !FSurface->context())
        return false;
    if (QOpenGLContext::currentContext() != FSurface->context())
        FSurface->makeCurrent();
    FWindow->Activate();
    return true;
}

// Draws one frame and times it. Notify is false for a grab, whose extra frame should not look like
// a change to the handlers.
void TGLViewer::Render(bool Notify)
{
    if (QCoreApplication::closingDown())
        return;
    TRenderLock lock(FLock, FLockOwner);
    if (!lock.Held())
        return; // a render of this view is already under way on this thread
    if (!MakeContextCurrent())
        return;
    FRenderStart = MicroSeconds();
    DrawScene();
    // The frame is complete when the renderer has finished it, not when it was queued.
    GL::glFinish();
    FRenderEnd = MicroSeconds();
    // The difference is cut to 32 bits, enough for about 71 minutes. A frame of 20000 microseconds
    // gives 0.02 s and 50 frames per second.
    FFrameTime = double(std::uint32_t(FRenderEnd - FRenderStart)) / 1000000.0;
    FFramesPerSecond = 1.0 / FFrameTime;
    // Let go before the handlers run, so that they can grab or render this view themselves; under
    // the lock a grab would throw and a render would be refused.
    lock.Release();
    if (Notify) {
        if (OnChange)
            OnChange(this);
        if (OnDisplayChange)
            OnDisplayChange(this);
    }
}

void TGLViewer::DrawScene()
{
    FWindow->SetViewport(ClientWidth(), ClientHeight(), PixelRatio());
    DrawSceneContent();
}

// Draws into whatever framebuffer is bound, without taking the lock or making the context current,
// so call it from work run by WithContext, which also puts the viewport back. The near plane lies
// at distance 1, so the tangents serve directly as its half width and half height.
void TGLViewer::DrawSceneInto(int Width, int Height, double TanX, double TanY)
{
    GL::glViewport(0, 0, Width, Height);
    GL::glMatrixMode(GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glFrustum(-TanX, TanX, -TanY, TanY, 1.0, 100000.0);
    DrawSceneContent();
}

// Draws a strip of a larger picture, with rows counted from the bottom. With Height 1000, TanY
// 0.5, Row 250 and Rows 250 the strip spans -0.25 to 0 of the full -0.5 to 0.5, so adjoining
// strips meet exactly.
void TGLViewer::DrawSceneRows(int Width, int Height, int Row, int Rows, double TanX, double TanY)
{
    // The rows' part of the whole frustum, drawn into their part of the framebuffer;
    // the scissor keeps the clear to them too.
    const double bottom = -TanY + 2 * TanY * Row / Height, top = -TanY + 2 * TanY * (Row + Rows) / Height;
    QOpenGLFunctions *f = QOpenGLContext::currentContext()->functions();
    f->glScissor(0, Row, Width, Rows);
    f->glEnable(GL_SCISSOR_TEST);
    GL::glViewport(0, Row, Width, Rows);
    GL::glMatrixMode(GL_PROJECTION);
    GL::glLoadIdentity();
    GL::glFrustum(-TanX, TanX, bottom, top, 1.0, 100000.0);
    DrawSceneContent();
    // Left on, the scissor would confine the clear of later frames to these rows.
    f->glDisable(GL_SCISSOR_TEST);
}

// Runs Work on the view's own thread with the lock held and the context current. Exceptions from
// Work reach the caller, also across threads.
void TGLViewer::WithContext(const std::function<void()> &Work)
{
    if (QThread::currentThread() != thread()) {
        std::exception_ptr failure;
        // The calling thread blocks until the view's thread has run the lambda, which keeps the
        // captured references valid. That thread must be handling events, or the call does not
        // return.
        QMetaObject::invokeMethod(
            this,
            [&] {
                try {
                    WithContext(Work);
                } catch (...) {
                    // An exception must not pass through Qt's event loop, so it is carried back
                    // and thrown again in the calling thread.
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    // Tested ahead of the lock, which would merely stay unheld, and Work would then draw into the
    // middle of a frame.
    if (FLockOwner.load() == std::this_thread::get_id())
        throw EViewError("The view cannot draw a picture while it is drawing");
    TRenderLock lock(FLock, FLockOwner);
    if (!MakeContextCurrent())
        throw EViewError("The view has no OpenGL context");
    // Declared after the lock and so destroyed before it: the viewport is restored while the lock
    // is still held, even when Work throws.
    struct TViewportBack {
        TGLViewer &V;
        ~TViewportBack() { V.FWindow->SetViewport(V.ClientWidth(), V.ClientHeight(), V.PixelRatio()); }
    } back{*this};
    Work();
}

// Expects the viewport and projection to be set by the caller; this split lets the window, whole
// pictures and strips share the same drawing steps.
void TGLViewer::DrawSceneContent()
{
    GL::glMatrixMode(GL_MODELVIEW);
    float r, g, b;
    ColorToGL(FScreenColor, r, g, b);
    GL::glClearColor(r, g, b, 1.0f);
    GL::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Meshes are scaled through the modelview matrix, which would change the length of their
    // normals and with it the lighting; GL brings them back to unit length.
    GL::glEnable(GL_NORMALIZE);
    GL::glCullFace(GL_BACK);
    if (FCullBackFaces)
        GL::glEnable(GL_CULL_FACE);
    else
        GL::glDisable(GL_CULL_FACE);
    // Lets the colours given with the vertices act as material colours while lighting is on.
    GL::glEnable(GL_COLOR_MATERIAL);
    GL::glEnable(GL_LIGHTING);
    ApplyAmbient();
    FLights->ApplyAll();
    // The handler runs under the lock, after the lights are applied and before anything is drawn.
    // Asking for a render here does nothing, and a grab throws.
    if (OnDisplayChanging)
        OnDisplayChanging(this);
    if (FBackTexture->FEnabled)
        FBackTexture->DrawBackground();
    // Picking data is rebuilt with every frame. The pushed 0 gives the name stack an entry,
    // without which glLoadName is an error.
    FPickList.clear();
    GL::glInitNames();
    GL::glPushName(0);
    GL::glLoadIdentity();
    // Applied to a fresh identity matrix and ahead of the frame, so that the whole scene is seen
    // through the camera.
    FCamera->Apply();
    FFrame->RenderFrame(FPickList);
}

// Draws a fresh frame and reads it back, since a framebuffer's old content cannot be relied on
// between paints. Works from any thread; off the view's thread it waits as WithContext does.
QImage TGLViewer::GrabBitmap()
{
    if (QThread::currentThread() != thread()) {
        // GL belongs to the GUI thread: the grab is carried out there, between paints.
        QImage result;
        std::exception_ptr failure;
        QMetaObject::invokeMethod(
            this,
            [&] {
                try {
                    result = GrabBitmap();
                } catch (...) {
                    failure = std::current_exception();
                }
            },
            Qt::BlockingQueuedConnection);
        if (failure)
            std::rethrow_exception(failure);
        return result;
    }
    // Render would quietly refuse in this case and the pixels read would be those of a half-drawn
    // frame, so the call fails loudly.
    if (FLockOwner.load() == std::this_thread::get_id())
        throw EViewError("The view cannot be read while it is drawing");
    if (!FUsable || !FSurface || !FSurface->context())
        throw EViewError("The view has no OpenGL context");
    // The frame fills the device pixels of the widget's framebuffer.
    const double ratio = PixelRatio();
    const int w = TGLWindow::DevicePixels(ClientWidth(), ratio),
              h = TGLWindow::DevicePixels(ClientHeight(), ratio);
    QImage bitmap(w, h, QImage::Format_RGB32);
    bitmap.setDevicePixelRatio(ratio);
    // A view without area yields an empty image before any GL call is made.
    if (w <= 0 || h <= 0)
        return bitmap;
    // Widened to size_t before multiplying, so that the byte count of a large view does not
    // overflow int.
    std::vector<std::uint8_t> buffer(std::size_t(w) * std::size_t(h) * 4);
    MakeContextCurrent();
    // Rows must arrive tightly packed at the start of the buffer, as the copy below assumes.
    // Drawing code may have left other pack settings behind.
    GL::glPixelStorei(GL_PACK_ALIGNMENT, 4);
    GL::glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    GL::glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    GL::glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    Render(false);
    // The widget draws into its own framebuffer object; read where the frame went.
    GL::glReadBuffer(FSurface->defaultFramebufferObject() ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    GL::glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, buffer.data());
    // OpenGL's first row is the bottom one.
    for (int k = 0; k < h; ++k)
        std::memcpy(bitmap.scanLine(h - 1 - k), buffer.data() + std::size_t(k) * std::size_t(w) * 4,
                    std::size_t(w) * 4);
    return bitmap;
}

// An EViewError from the grab goes on to the caller, and the clipboard then keeps what it had.
void TGLViewer::CopyToClipboard()
{
    const QImage bitmap = GrabBitmap();
    if (QClipboard *c = QGuiApplication::clipboard())
        c->setImage(bitmap);
}

// Asks for no repaint; the ambient colour reaches GL when DrawSceneContent next applies it.
void TGLViewer::ResetLights()
{
    FLights->ResetAll();
    FAmbient = {0.1f, 0.1f, 0.1f, 0.1f};
}

// The wire-frame colour has a field of its own, so switching it off brings the ordinary ambient
// light back unchanged.
void TGLViewer::ApplyAmbient()
{
    GL::glLightModelfv(GL_LIGHT_MODEL_AMBIENT, FWireFrameLight ? FWireFrameAmbient.data() : FAmbient.data());
}

// Refills the first mesh with the default shape or leaves it empty. Before InitializeGL has made
// that mesh it does nothing, so choices made earlier are merely stored and take effect there.
void TGLViewer::ResetScene()
{
    if (!FFrame || FFrame->FMeshes->Count() == 0)
        return;
    // Without a usable context just the GL settings are skipped; the geometry below is still
    // rebuilt.
    if (MakeContextCurrent()) {
        FWindow->SetViewport(ClientWidth(), ClientHeight(), PixelRatio());
        GL::glMatrixMode(GL_MODELVIEW);
        GL::glEnable(GL_DEPTH_TEST);
    }
    TGLMesh *M = FFrame->FMeshes->Items(0);
    if (FShowDefaultScene) {
        M->Clear();
        if (FFrame->FStrings->Count() > 0)
            FFrame->FStrings->Items(0)->Clear();
        if (FSceneType == stSoccerBall)
            AddSoccerBall(*M, {1, 1, 1}, clBlack, clWhite);
        else
            AddTorus(*M, 11, 11, nullptr);
    } else
        M->Clear();
    M->ResetTransform();
}

void TGLViewer::SetShowDefaultScene(bool B)
{
    // The comparison matters beyond saving a repaint: ResetScene discards whatever the first mesh
    // holds, and setting the same value again must not do that. SetSceneType follows the same
    // rule.
    if (B != FShowDefaultScene) {
        FShowDefaultScene = B;
        ResetScene();
        Invalidate();
    }
}

void TGLViewer::SetSceneType(TSceneType T)
{
    if (T != FSceneType) {
        FSceneType = T;
        ResetScene();
        Invalidate();
    }
}

void TGLViewer::SetScreenColor(TColor C)
{
    if (C != FScreenColor) {
        FScreenColor = C;
        Invalidate();
    }
}

void TGLViewer::SetWireFrameLight(bool B)
{
    if (B != FWireFrameLight) {
        FWireFrameLight = B;
        Invalidate();
    }
}

void TGLViewer::SetCullBackFaces(bool B)
{
    if (B != FCullBackFaces) {
        FCullBackFaces = B;
        Invalidate();
    }
}

T3DVector TGLViewer::SceneMin() const
{
    // The leading :: picks the free function; without it the member's own name would hide it.
    return ::SceneMin(*FFrame);
}
T3DVector TGLViewer::SceneMax() const
{
    return ::SceneMax(*FFrame);
}

// Tangents of the half angles, proportional to the view's size: 400 by 300 gives 0.2 and 0.15.
// Enlarging the view thus widens the field instead of magnifying the scene.
void TGLViewer::FieldTangents(double &X, double &Y) const
{
    X = ClientWidth() / 2000.0;
    Y = ClientHeight() / 2000.0;
}

// Before the first context there is no FWindow, and the width comes from the widget instead: 800
// gives 8 units. No repaint is requested here.
void TGLViewer::FitAll()
{
    ::FitAll(*FFrame, FWindow ? FWindow->FWidthUnits : ClientWidth() / 100.0, FCamera->FEye.Z);
}

// Called for changes to the frame's objects. OnChange also fires after each notifying render, so
// OnObjectChange is the one that tells the two apart.
void TGLViewer::ObjectChanged()
{
    if (OnObjectChange)
        OnObjectChange(this);
    if (OnChange)
        OnChange(this);
}
