#pragma once
// The one movie being recorded from the view: the armed file name, the frame timing,
// the frame count and the limit. The window arms it with a file, starts and stops it
// with its capture button and feeds it every change of the view; the capture options
// dialog supplies the settings.
//
// A frame is written only when the view has changed, at most one per frame interval
// of real time (1 / frames per second); each frame counts as 1 / rate seconds of
// movie time, so a view that changes slowly plays back faster than it was recorded.
//
// The frames are coded on a thread of their own (TFrameEncoder), so the view keeps
// drawing while the encoder works; when it falls behind, the view waits for room in
// the queue rather than losing a frame.
//
// Frames are taken from inside the view's paint: what goes wrong there (a failed
// write, a view whose size changed, the frame limit) is settled at once, and its
// message is posted to be shown once the paint is over, never from inside it.
#include "FrameEncoder.h"
#include "avilib.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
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
// "1 frame", "2 frames", "0 frames".
QString FrameCountText(int Frames);
// The status line while a movie records: "Recording movie.avi: 27 frames, 0:01.5"
// (the movie's length, Frames / Rate, in minutes, seconds and tenths).
QString RecordingStatusText(const QString &FileName, int Frames, int Rate);

class TCaptureSession {
  public:
    // The capture button: whether it can be pressed and whether it is down.
    using TButtonEvent = std::function<void(bool Enabled, bool Down)>;
    // An information box: the message and, when not empty, the reason below it.
    using TMessageEvent = std::function<void(const QString &Text, const QString &Detail)>;

    // Made on the GUI thread: the messages posted from a paint are shown there.
    TCaptureSession();
    // Finishes a movie still being recorded, so the file is complete (the frames still
    // queued are written first).
    ~TCaptureSession();
    TCaptureSession(const TCaptureSession &) = delete;
    TCaptureSession &operator=(const TCaptureSession &) = delete;

    // Read when a movie starts; LimitMovieSize again at every frame.
    std::function<TCaptureSettings()> Settings = [] { return TCaptureSettings{}; };
    TButtonEvent OnButton;
    TMessageEvent OnMessage;
    // After a movie starts, after each frame taken and after it ends (however it ends).
    std::function<void()> OnProgress;
    // The clock frames are timed by, in microseconds (wrapping 32-bit values).
    std::function<std::uint32_t()> Clock;

    // Remembers the file the next movie goes to and enables the capture button.
    void ArmCapture(const std::string &FileName);
    // Starts recording the armed file from View: one grab fixes the frame size (the
    // view's size in device pixels), which is not written. On failure (no file armed,
    // a bad rate or size, a file that cannot be made) shows one message, releases the
    // button and returns false; the movie stays armed so it can be tried again.
    bool StartCapture(TGLViewer &View);
    // Closes the movie if one is being recorded, once the frames still queued are
    // written; a movie that cannot be finished is reported with "File Access Error".
    // The armed name is used up.
    void StopCapture();
    // Called after every change of the view: takes a frame when a movie is being
    // recorded and the frame interval has passed. Closes the movie at the frame limit
    // (when the limit is on), when a write fails and when the view's size is no longer
    // the movie's (larger or smaller), with one message each time (posted, see above),
    // and releases and disables the button.
    void CaptureFrame(TGLViewer &View);

    bool Armed() const { return !FCaptureFileName.empty(); }
    bool Capturing() const { return FEncoder != nullptr; }
    const std::string &CaptureFileName() const { return FCaptureFileName; }
    // Frames taken (queued for the encoder) in the movie being recorded or the last one.
    int FramesWritten() const { return FFramesWritten; }
    int FrameLimit() const { return FFrameLimit; }
    int FrameRate() const { return FFrameRate; }
    std::uint32_t FrameInterval() const { return FFrameInterval; }
    // The file and its frame format. While a movie records its writer belongs to the
    // encoder's thread: only what Start fixed (codec, sizes) may be read.
    const TVideoCapture &VideoCapture() const { return FVideoCapture; }

  private:
    std::uint32_t Now() const;
    void Button(bool Enabled, bool Down);
    void Message(const QString &Text, const QString &Detail = {});
    // The message shown once the current event (a paint) is over.
    void PostMessage(const QString &Text, const QString &Detail = {});
    void Progress();
    // Ends the movie after What went wrong while recording: closes it, releases the
    // button and posts one message saying what became of the frames.
    void Fail(const QString &What);
    // Writes the queued frames and closes the movie; raises what failed first.
    void Finish();
    // Called on the GUI thread when the encoder's thread reports a failed write.
    void EncoderFailed();

    std::string FCaptureFileName;
    TVideoCapture FVideoCapture;
    std::unique_ptr<TFrameEncoder> FEncoder;
    QSize FViewSize; // the view's device pixels when the movie started
    std::uint32_t FLastFrameTime = 0, FFrameInterval = 0;
    int FFramesWritten = 0, FFrameLimit = 0, FFrameRate = 0;
    // Lives on the GUI thread: posted messages and encoder failures are delivered
    // through it, and go with it.
    std::unique_ptr<QObject> FPoster;
};
