// What recording a movie costs: the start Mandelbulb turning in a view of the window's
// size, drawn alone, drawn and read back (the grab every frame needs), and drawn, read
// back and written as an AVI (Microsoft Video 1) and as an MP4 (H.264), side by side
// in one run; then how fast the view still draws while an AVI records in real time.
// Needs a display (run it under xvfb-run).
//   movie_bench [WIDTHxHEIGHT] [FRAMES]   (default 800x600, 90)
#include "CaptureSession.h"
#include "FractalDisplay.h"
#include "FractalStreams.h"
#include "GLViewer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <filesystem>

int main(int argc, char **argv)
{
    int w = 800, h = 600, frames = 90;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &w, &h) != 2)
        return std::fprintf(stderr, "movie_bench: size WIDTHxHEIGHT\n"), 2;
    if (argc > 2)
        frames = std::max(1, std::atoi(argv[2]));
    QApplication app(argc, argv);

    TGLMesh bulb;
    BuildMandelbulb(bulb, TMandelbulbParams{}, false, TBuildReport{});
    TGLViewer view;
    view.setFixedSize(w, h);
    view.show();
    if (!QTest::qWaitForWindowExposed(&view) || (QCoreApplication::processEvents(), !view.HasUsableContext()))
        return std::fprintf(stderr, "movie_bench: no view\n"), 1;
    TGLMesh &fractal = *view.FFrame->FMeshes->Items(0);
    fractal.Assign(bulb);
    fractal.SetTwoSided(true);
    FitFractal(view, fractal);
    view.Render(false);

    const auto rate = [&](auto Step) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < frames; ++i) {
            view.FFrame->Rotate(0, 4, 0);
            Step();
        }
        return frames / (t.nsecsElapsed() / 1e9);
    };
    const double drawn = rate([&] { view.Render(false); });
    const double grabbed = rate([&] { (void)view.GrabBitmap(); });
    const std::string dir = std::filesystem::temp_directory_path() / "kestrune-movie-bench";
    std::filesystem::create_directories(dir);
    double recorded[2] = {};
    std::string codec[2];
    for (int k = 0; k < 2; ++k) {
        std::uint32_t now = 0;
        TCaptureSession capture;
        capture.Clock = [&] { return now; };
        capture.Settings = [] { return TCaptureSettings{18, 35, false, 180}; };
        capture.OnMessage = [](const QString &Text, const QString &Detail) {
            std::fprintf(stderr, "%s %s\n", qPrintable(Text), qPrintable(Detail));
        };
        capture.ArmCapture(dir + (k == 0 ? "/bench.avi" : "/bench.mp4"));
        if (!capture.StartCapture(view))
            return 1;
        codec[k] = capture.VideoCapture().Writer()->CodecName();
        // Until the movie is closed: frames still queued for the encoder count too.
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < frames; ++i) {
            view.FFrame->Rotate(0, 4, 0);
            now += capture.FrameInterval();
            capture.CaptureFrame(view);
        }
        capture.StopCapture();
        recorded[k] = frames / (t.nsecsElapsed() / 1e9);
    }
    // The view turning as fast as it draws for a few seconds while an AVI records at
    // 18 frames/s of real time, as in the window: how many frames the view still draws.
    double kept = 0, taken = 0;
    {
        TCaptureSession capture;
        capture.Settings = [] { return TCaptureSettings{18, 35, false, 100000}; };
        capture.ArmCapture(dir + "/kept.avi");
        view.OnChange = [&](TGLViewer *V) { capture.CaptureFrame(*V); };
        if (!capture.StartCapture(view))
            return 1;
        QElapsedTimer t;
        t.start();
        int framesDrawn = 0;
        while (t.elapsed() < 6000) {
            view.FFrame->Rotate(0, 1, 0);
            view.Render(true);
            ++framesDrawn;
        }
        const int written = capture.FramesWritten();
        capture.StopCapture();
        view.OnChange = nullptr;
        const double seconds = t.nsecsElapsed() / 1e9;
        kept = framesDrawn / seconds;
        taken = written / seconds;
    }
    std::filesystem::remove_all(dir);
    std::printf("Start Mandelbulb, %d triangles, view %d x %d, %d frames each\n", fractal.TriangleCount(), w,
                h, frames);
    std::printf("  drawn alone            %8.1f frames/s\n", drawn);
    std::printf("  drawn and read back    %8.1f frames/s  (%.2f of drawn alone)\n", grabbed, grabbed / drawn);
    for (int k = 0; k < 2; ++k)
        std::printf("  recorded, %-12s %8.1f frames/s  (%.2f of drawn alone, %.2f of read back)\n",
                    codec[k].c_str(), recorded[k], recorded[k] / drawn, recorded[k] / grabbed);
    std::printf("  drawn while an AVI records at 18/s: %.1f frames/s  (%.2f of drawn alone), %.1f frames/s "
                "taken\n",
                kept, kept / drawn, taken);
    return 0;
}
