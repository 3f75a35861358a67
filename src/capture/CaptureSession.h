#pragma once
// The one movie being recorded from the view: the armed file name, the frame timing,
// the frame count and the limit. The window arms it with a file, starts and stops it
// with its capture button and feeds it every change of the view; the capture options
// dialog supplies the settings.
//
// A frame is written only when the view has changed, at most one per frame interval
// of real time (1 / frames per second); each frame counts as 1 / rate seconds of
// movie time, so a view that changes slowly plays back faster than it was recorded.
#include "avilib.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <string>

class TGLViewer;

// What the capture options dialog holds.
struct TCaptureSettings {
    int FramesPerSecond = 18;
    double Compression = 35; // percent
    bool LimitMovieSize = true;
    int MaxFrames = 180;
};

// The writer's quality for a compression percentage: (100 - Percent) x 100,
// truncated and kept within 0..10000 (35 % gives 6500).
int QualityOfCompression(double Percent);
// Microseconds between frames: 1 000 000 / Rate truncated (18 give 55555); 0 for a
// rate below 1.
std::uint32_t FrameIntervalOf(int Rate);

class TCaptureSession {
  public:
    // The capture button: whether it can be pressed and whether it is down.
    using TButtonEvent = std::function<void(bool Enabled, bool Down)>;
    // An information box: the message and, when not empty, the reason below it.
    using TMessageEvent = std::function<void(const QString &Text, const QString &Detail)>;

    TCaptureSession() = default;
    // Finishes a movie still being recorded, so the file is complete.
    ~TCaptureSession();

    // Read when a movie starts; LimitMovieSize again at every frame.
    std::function<TCaptureSettings()> Settings = [] { return TCaptureSettings{}; };
    TButtonEvent OnButton;
    TMessageEvent OnMessage;
    // The clock frames are timed by, in microseconds (wrapping 32-bit values).
    std::function<std::uint32_t()> Clock;

    // Remembers the file the next movie goes to and enables the capture button.
    void ArmCapture(const std::string &FileName);
    // Starts recording the armed file from View: one grab fixes the frame size (the
    // view's size in device pixels), which is not written. On failure (no file armed,
    // a bad rate or size, a file that cannot be made) shows one message, releases the
    // button and returns false; the movie stays armed so it can be tried again.
    bool StartCapture(TGLViewer &View);
    // Closes the movie if one is being recorded; a movie that cannot be finished is
    // reported with "File Access Error". The armed name is used up.
    void StopCapture();
    // Called after every change of the view: writes a frame when a movie is being
    // recorded and the frame interval has passed. Closes the movie at the frame limit
    // (when the limit is on) and when a write fails, with one message each time, and
    // releases and disables the button.
    void CaptureFrame(TGLViewer &View);

    bool Armed() const { return !FCaptureFileName.empty(); }
    bool Capturing() const { return FVideoCapture.Capturing(); }
    const std::string &CaptureFileName() const { return FCaptureFileName; }
    int FramesWritten() const { return FFramesWritten; }
    int FrameLimit() const { return FFrameLimit; }
    std::uint32_t FrameInterval() const { return FFrameInterval; }
    const TVideoCapture &VideoCapture() const { return FVideoCapture; }

  private:
    std::uint32_t Now() const;
    void Button(bool Enabled, bool Down);
    void Message(const QString &Text, const QString &Detail = {});
    // Closes the movie after a failure; says what became of the frames written.
    QString CloseAfterFailure();

    std::string FCaptureFileName;
    TVideoCapture FVideoCapture;
    std::uint32_t FLastFrameTime = 0, FFrameInterval = 0;
    int FFramesWritten = 0, FFrameLimit = 0;
};
