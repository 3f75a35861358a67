#pragma once
// Movies from pictures of the view, written through FFmpeg's libavformat and
// libavcodec.
//
// The file name's extension chooses the container: ".mp4" (or ".m4v") records H.264
// (MPEG-4 part 2 when the library has no H.264 encoder), anything else an AVI with
// one Microsoft Video 1 stream. Every frame is a key frame only every
// KeyFrameEvery frames; the others code what changed since the last one.
//
// The movie is saved as every file of the program is (AtomicSave.h): written beside
// its target under a temporary name and put in place by Close, so a file under the
// chosen name is always a complete movie and a movie that could not be finished
// leaves no file (and an older file of that name untouched). Links are written
// through, the old file's mode and owner kept, a write-protected file refused, and a
// target that is not a regular file (a device such as /dev/full) written in place.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

// Raised by the writer; the message is one line meant for the user.
class EVideoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

enum TVideoContainer : std::uint8_t { vcAVI, vcMP4 };

// The container a file name asks for: vcMP4 for ".mp4" and ".m4v" (any case).
TVideoContainer ContainerOfFile(const std::string &FileName);
// True when FileName ends in the extension of a container the writer makes: ".avi",
// ".mp4" or ".m4v" (any case).
bool IsMovieFileName(const std::string &FileName);
// ".avi, .mp4 or .m4v", for messages.
std::string MovieFileExtensions();

// Frames per second a movie may have, and the largest side of a frame.
constexpr int MinFrameRate = 1, MaxFrameRate = 1000;
constexpr int MaxFrameSide = 8192;
// A real key frame every this many frames.
constexpr int KeyFrameEvery = 7;

// The frame size a codec can store for a view of Width x Height: Video 1 codes 4 x 4
// blocks and H.264 / MPEG-4 need even sides, so each side is rounded down to that
// multiple (the view is cropped by at most 3 pixels, equally on both sides).
QSize CodedFrameSize(TVideoContainer Container, int Width, int Height);

class TVideoWriter {
  public:
    TVideoWriter();
    // Finishes an open movie (errors are dropped: call Close to see them).
    ~TVideoWriter();
    TVideoWriter(const TVideoWriter &) = delete;
    TVideoWriter &operator=(const TVideoWriter &) = delete;

    int FFrameRate = 18; // frames per second, MinFrameRate..MaxFrameRate
    int FFrameStep = 1;  // added to the frame index per frame written
    int FQuality = 6500; // 0 (smallest file) .. 10000 (best picture)

    // Creates FileName for frames of Bitmap's size (Bitmap itself is not written).
    // Throws EVideoError, naming the file and the reason, for a rate or size out of
    // range, a size the codec cannot store, or a file that cannot be created; nothing
    // is left on disk then.
    void Open(const QImage &Bitmap, const std::string &FileName);
    void Open(int Width, int Height, const std::string &FileName);
    // Appends one frame. Bitmap must have the size given to Open. Throws EVideoError
    // when no movie is open, the size differs or the write fails; the movie stays open
    // so Close can still finish the frames written before.
    void WriteFrame(const QImage &Bitmap);
    // Codes the frames still held by the encoder, finishes the file and puts it in
    // place. Throws EVideoError when that fails; the unfinished file is removed. Does
    // nothing when no movie is open.
    void Close();
    // Drops an open movie without finishing it: nothing of it stays on disk.
    void Abandon();

    bool IsOpen() const;
    // Index of the next frame; 0 after Open.
    int FrameIndex() const { return FFrameIndex; }
    // The encoder in use ("msvideo1", "libx264", "mpeg4"), empty when closed.
    std::string CodecName() const;
    QSize FrameSize() const;

  private:
    struct TState;
    std::unique_ptr<TState> FState;
    int FFrameIndex = 0;
};

// Holds the format of the movie being recorded: the rectangle of the view that is
// captured and a writer for frames of that size.
class TVideoCapture {
  public:
    TVideoCapture() = default;
    // Finishes a movie still being recorded, so the file is complete.
    ~TVideoCapture();

    // Opens FileName for frames of Rect's size (rounded as CodedFrameSize says), at
    // Rate frames per second and Quality 0..10000. Throws EVideoError when the movie
    // cannot be created; no movie is being recorded then.
    void Start(const std::string &FileName, int Quality, int Rate, const QRect &Rect);
    // Writes the captured rectangle of Bitmap (a picture of the whole view) as the
    // next frame. Throws EVideoError when the picture no longer holds the rectangle
    // (the view was made smaller) or the write fails.
    void WriteFrame(const QImage &Bitmap);
    // Finishes the movie and closes it. Throws EVideoError when it cannot be
    // finished; the capture is stopped either way.
    void Stop();
    bool Capturing() const { return FCapturing; }
    const TVideoWriter *Writer() const { return FWriter.get(); }
    QRect SourceRect() const { return FSourceRect; }

  private:
    std::unique_ptr<TVideoWriter> FWriter;
    QRect FSourceRect; // the part of the view that becomes a frame
    QRect FFrameRect;  // (0, 0, frame width, frame height)
    bool FCapturing = false;
};
