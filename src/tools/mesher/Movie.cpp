/*
 * Reads the turntable options into a TMovieOptions and records the movie they describe.
 * ParseMovieOption checks one option and its value at a time, so RecordMovie relies on the ranges
 * enforced there. RecordMovie works in two passes over the same view: a timed one that only draws
 * and reads back, then, with the orientation reset, one that feeds a capture session. The session
 * gets its clock, settings and message handler as callbacks on local variables, and these must be
 * set before it is armed and started.
 */
#include "Movie.h"

#include "CaptureSession.h"
#include "FractalDisplay.h"
#include "GLViewer.h"
#include "ShownView.h"
#include "UsageError.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWindow>
#include <charconv>
#include <cmath>

bool IsMovieOption(const std::string &Option)
{
    return Option == "--movie" || Option == "--frames" || Option == "--turn" || Option == "--fps";
}

bool ParseMovieOption(const std::string &Option, const std::string &Value, TMovieOptions &Options)
{
    // The number must fill the value: "12x" stops early and fails on r.ptr, "+5" is not accepted
    // by from_chars, and a number too large for int fails on r.ec. The message quotes at most 20
    // characters of the value.
    const auto whole = [&](int Lo, int Hi) {
        int v = 0;
        const auto r = std::from_chars(Value.data(), Value.data() + Value.size(), v);
        if (Value.empty() || r.ec != std::errc() || r.ptr != Value.data() + Value.size() || v < Lo || v > Hi)
            throw EUsageError(Option + ": \"" + Value.substr(0, 20) + "\" is not a whole number from " +
                              std::to_string(Lo) + " to " + std::to_string(Hi));
        return v;
    };
    if (Option == "--movie") {
        if (Value.empty())
            throw EUsageError("--movie needs a file name");
        Options.File = Value;
    } else if (Option == "--frames")
        Options.Frames = whole(1, 100000);
    else if (Option == "--fps")
        Options.Fps = whole(MinFrameRate, MaxFrameRate);
    else if (Option == "--turn") {
        double v = 0;
        const auto r = std::from_chars(Value.data(), Value.data() + Value.size(), v);
        // from_chars also reads "nan" and "inf"; a NaN would pass the comparison with 360, so
        // isfinite has to reject it.
        if (Value.empty() || r.ec != std::errc() || r.ptr != Value.data() + Value.size() ||
            !std::isfinite(v) || std::fabs(v) > 360)
            throw EUsageError("--turn: \"" + Value.substr(0, 20) +
                              "\" is not an angle from -360 to 360 degrees");
        Options.Turn = v;
    } else
        return false;
    return true;
}

std::string MovieUsage()
{
    return "Movie (needs a display like --snapshot; --size, --shade and --mirror apply):\n"
           "  --movie FILE        record a turntable: .avi (Microsoft Video 1) or .mp4 (H.264)\n"
           "  --frames N          frames, 1..100000 [72]\n"
           "  --turn DEG          degrees turned about the vertical axis per frame [5]\n"
           "  --fps F             frames per second, 1..1000 [18]\n";
}

TMovieResult RecordMovie(const TGLMesh &Mesh, const TMovieOptions &Options, const TSnapshotOptions &Look)
{
    TShownView shown(Look.Width, Look.Height);
    TGLViewer &view = shown.View();
    ShowBuiltFractal(view, Mesh, Look.Look);

    // The view drawing and reading back the same turns without writing, for comparison
    // (and to build the culling grid and upload textures before anything is timed).
    view.Render(false);
    // With the default 72 frames only 36 are timed; a movie of 10 frames times 10.
    const int timedRenders = std::min(Options.Frames, 36);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < timedRenders; ++i) {
        view.FFrame->Rotate(0, Options.Turn, 0);
        (void)view.GrabBitmap();
    }
    const double renderSeconds = clock.nsecsElapsed() / 1e9;
    // Undoes the timed turns, so that the movie starts from the reset orientation.
    view.FFrame->ResetOrientation();

    // Every frame is due: the clock the capture sees moves one frame interval per frame.
    std::uint32_t now = 0;
    QString message;
    TCaptureSession capture;
    capture.Clock = [&] { return now; };
    capture.Settings = [&] {
        TCaptureSettings s;
        s.FramesPerSecond = Options.Fps;
        s.LimitMovieSize = false;
        s.MaxFrames = Options.Frames;
        return s;
    };
    capture.OnMessage = [&](const QString &Text, const QString &Detail) {
        // Only the first message is kept, so later ones can't replace the original cause.
        if (message.isEmpty())
            message = Detail.isEmpty() ? Text : Text + ": " + QString(Detail).replace('\n', ' ');
    };
    capture.ArmCapture(Options.File);
    if (!capture.StartCapture(view))
        throw std::runtime_error(message.toStdString());
    TMovieResult result;
    result.Codec = capture.VideoCapture().Writer()->CodecName();
    result.Width = capture.VideoCapture().SourceRect().width();
    result.Height = capture.VideoCapture().SourceRect().height();
    clock.restart();
    for (int i = 0; i < Options.Frames && capture.Capturing(); ++i) {
        // The first frame shows the unturned mesh, so N frames take N - 1 turns: 72 frames at 5
        // degrees end at 355, one step short of repeating the first.
        if (i > 0)
            view.FFrame->Rotate(0, Options.Turn, 0);
        now += capture.FrameInterval();
        capture.CaptureFrame(view);
    }
    result.Frames = capture.FramesWritten();
    // The frames still queued for the encoder are written before the movie closes.
    capture.StopCapture();
    // Taken after StopCapture, so the recording rate includes the time spent writing out queued
    // frames.
    const double recordSeconds = clock.nsecsElapsed() / 1e9;
    // What went wrong while recording is posted, to be shown after the frame.
    QCoreApplication::sendPostedEvents();
    if (!message.isEmpty())
        throw std::runtime_error(message.toStdString());
    result.RenderFramesPerSecond = renderSeconds > 0 ? timedRenders / renderSeconds : 0;
    result.RecordFramesPerSecond = recordSeconds > 0 ? result.Frames / recordSeconds : 0;
    return result;
}
