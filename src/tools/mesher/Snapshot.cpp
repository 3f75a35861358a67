/*
 * Reads the picture options of the command line, tests whether a display can be reached, and draws
 * a mesh in a shown view to get a picture file or a PNG in memory. SaveSnapshot and ThumbnailPng
 * take the same path: a TShownView, the mesh handed to ShowBuiltFractal, then the grabbed bitmap
 * cropped to the exact size. They differ on failure, where the first throws and the second returns
 * an empty string. SnapshotDisplayProblem has to be asked before a view is made; ThumbnailPng does
 * so itself, while SaveSnapshot leaves it to its caller.
 */
#include "Snapshot.h"

#include "DepthPaint.h"
#include "GLViewer.h"
#include "OutputFiles.h"
#include "ShownView.h"
#include "StreamIO.h"
#include "UsageError.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QWindow>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <dlfcn.h>
#include <utility>

bool IsSnapshotOption(const std::string &Option)
{
    // The same names as the branches of ParseSnapshotOption; a change to one list belongs in the
    // other.
    return Option == "--snapshot" || Option == "--size" || Option == "--shade" || Option == "--mirror";
}

bool ParseSnapshotOption(const std::string &Option, const std::string &Value, TSnapshotOptions &Options)
{
    if (Option == "--snapshot") {
        if (Value.empty())
            throw EUsageError("--snapshot needs a file name");
        if (!IsPictureFileName(Value))
            throw EUsageError("--snapshot: " + Quoted(Value) +
                              " must end in the extension of a picture format (" + PictureFileExtensions() +
                              ")");
        Options.File = Value;
    } else if (Option == "--size") {
        const std::size_t x = Value.find('x');
        int w = 0, h = 0;
        // The whole text must be the number: from_chars reports overflow in ec, and the end test
        // refuses "600x2", which is what "800x600x2" leaves after the first x.
        const auto num = [](const std::string &s, int &v) {
            const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
            return !s.empty() && r.ec == std::errc() && r.ptr == s.data() + s.size();
        };
        // The npos test comes first, because npos + 1 would wrap to 0 and read the whole text as
        // the height.
        if (x == std::string::npos || !num(Value.substr(0, x), w) || !num(Value.substr(x + 1), h) || w < 16 ||
            h < 16 || w > 8192 || h > 8192)
            throw EUsageError("--size: \"" + Value + "\" is not WIDTHxHEIGHT with sides 16..8192");
        // Stored only after both sides pass, so a refused value leaves the earlier size in place.
        Options.Width = w;
        Options.Height = h;
    } else if (Option == "--shade") {
        if (Value == "wire")
            Options.Look.Shade = smWire;
        else if (Value == "flat")
            Options.Look.Shade = smFlat;
        else if (Value == "smooth")
            Options.Look.Shade = smSmooth;
        else
            throw EUsageError("--shade: \"" + Value + "\" is not wire, flat or smooth");
    } else if (Option == "--mirror") {
        if (Value == "dark")
            Options.Look.MirrorLook = mlDark;
        else if (Value == "medium")
            Options.Look.MirrorLook = mlMedium;
        else if (Value == "light")
            Options.Look.MirrorLook = mlLight;
        else
            throw EUsageError("--mirror: \"" + Value + "\" is not dark, medium or light");
        // Naming a look is also what switches the mirror on.
        Options.Look.Mirror = true;
    } else
        return false;
    return true;
}

std::string SnapshotUsage()
{
    return "Picture (needs a display; on a server run under xvfb-run):\n"
           "  --snapshot FILE     draw the mesh in the view as the window does and save it\n"
           "                      in the format of its extension (" +
           PictureFileExtensions() +
           ")\n"
           "  --size WxH          picture size [800x600]\n"
           "  --shade MODE        wire, flat or smooth [smooth]\n"
           "  --mirror LOOK       mirror surface: dark, medium or light [off]\n"
           "  --autocolor         colour the surface in depth bands as the window does\n";
}

std::string SnapshotDisplayProblem()
{
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && std::string(platform) != "xcb")
        return {}; // another platform is asked for; Qt will say what it misses
    // A Wayland session without DISPLAY has no X server to try, so the test below does not apply.
    if (std::getenv("WAYLAND_DISPLAY") && !std::getenv("DISPLAY"))
        return {};
    if (!std::getenv("DISPLAY") || !*std::getenv("DISPLAY"))
        return "--snapshot needs a display (DISPLAY is not set); run it under xvfb-run";
    // Qt gives up on a display it cannot reach by ending the process: try it first.
    void *xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    // Without the library the connection cannot be tried, and an empty result then means only that
    // no problem was found.
    if (!xcb)
        return {};
    using Connect = void *(*)(const char *, int *);
    using HasError = int (*)(void *);
    using Disconnect = void (*)(void *);
    const auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    const auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    std::string problem;
    if (connect && hasError && disconnect) {
        // A null name makes xcb read DISPLAY. xcb_connect returns an object even when it fails, so
        // the error is asked for separately and the object is released either way.
        void *c = connect(nullptr, nullptr);
        if (hasError(c))
            problem = std::string("--snapshot cannot reach the display \"") + std::getenv("DISPLAY") +
                      "\"; run it under xvfb-run";
        disconnect(c);
    }
    dlclose(xcb);
    return problem;
}

TSnapshotResult SaveSnapshot(TGLMesh &Mesh, const TSnapshotOptions &Options)
{
    TShownView shown(Options.Width, Options.Height);
    TGLViewer &view = shown.View();

    // From here on the geometry is reached through the returned reference, as Mesh has been
    // emptied: colouring and the triangle count both use it.
    TGLMesh &fractal = ShowBuiltFractal(view, std::move(Mesh), Options.Look);
    // Must come before the grab, or the picture would lack the bands.
    if (Options.AutoColor)
        ApplyDepthColors(fractal);
    QImage picture = view.GrabBitmap();
    if (picture.width() < Options.Width || picture.height() < Options.Height)
        throw std::runtime_error("the view gave a picture of " + std::to_string(picture.width()) + "x" +
                                 std::to_string(picture.height()) + " pixels");
    picture = picture.copy(0, 0, Options.Width, Options.Height);
    // The copy keeps the view's pixel ratio; 1 makes its logical size equal its size in pixels.
    picture.setDevicePixelRatio(1);
    // The first frame also builds the culling grid and uploads textures: time a few more.
    double best = view.FrameTime();
    for (int i = 0; i < 3; ++i) {
        view.Render(false);
        // The minimum is kept because other work on the machine can only lengthen a frame.
        best = std::min(best, view.FrameTime());
    }
    SavePictureFile(Options.File, picture);
    TSnapshotResult r;
    r.FrameSeconds = best;
    // A million triangles in 0.004 s give 250 million per second; a time of 0 gives 0 instead of a
    // division by zero.
    r.TrianglesPerSecond = best > 0 ? fractal.TriangleCount() / best : 0;
    return r;
}

std::string ThumbnailPng(const TGLMesh &Mesh, const TFractalLook &Look)
{
    if (!SnapshotDisplayProblem().empty())
        return {};
    try {
        TShownView shown(ThumbnailSide, ThumbnailSide);
        TGLViewer &view = shown.View();
        ShowBuiltFractal(view, Mesh, Look);
        QImage picture = view.GrabBitmap();
        if (picture.width() < ThumbnailSide || picture.height() < ThumbnailSide)
            return {};
        picture = picture.copy(0, 0, ThumbnailSide, ThumbnailSide);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG"))
            return {};
        // Copied by length, so the zero bytes inside a PNG survive.
        return png.toStdString();
    } catch (const std::exception &) {
        return {}; // no usable OpenGL here: no thumbnail
    }
}
