/*
 * Records what a view shows into one movie file. StartCapture grabs a picture to fix the size,
 * opens the writer and then makes the encoder; CaptureFrame pushes later grabs to that encoder,
 * whose own thread does the writing. A set FEncoder is what marks a recording. A manual stop, the
 * frame limit and failures while recording go through Finish, which joins the thread before it
 * closes the writer. Failures seen on the encoder's thread reach the GUI thread through FPoster.
 */
#include "CaptureSession.h"

#include "GLViewer.h"
#include "Vectors.h"

#include <QMetaObject>
#include <algorithm>
#include <cmath>

int QualityOfCompression(double Percent)
{
    // NaN and minus infinity give 10000, plus infinity gives 0. Finite values are clamped before
    // the int conversion, so 120 percent gives 0.
    if (!std::isfinite(Percent))
        return Percent > 0 ? 0 : 10000;
    const double q = std::trunc((100.0 - Percent) * 100.0);
    return int(std::clamp(q, 0.0, 10000.0));
}

std::uint32_t FrameIntervalOf(int Rate)
{
    return Rate < 1 ? 0 : std::uint32_t(1000000 / Rate);
}

QString FrameCountText(int Frames)
{
    return QString::number(Frames) + (Frames == 1 ? QStringLiteral(" frame") : QStringLiteral(" frames"));
}

QString RecordingStatusText(const QString &FileName, int Frames, int Rate)
{
    QString length = QStringLiteral("-:--.-");
    if (Rate >= 1) {
        // Whole tenths, truncated, in 64 bits so that ten times the count cannot overflow: 1250
        // frames at 18 give 694 tenths, shown as 1:09.4.
        const long long tenths = (10LL * std::max(Frames, 0)) / Rate;
        const long long seconds = tenths / 10;
        length = QString::number(seconds / 60) + ":" + (seconds % 60 < 10 ? "0" : "") +
                 QString::number(seconds % 60) + "." + QString::number(tenths % 10);
    }
    return QStringLiteral("Recording %1: %2, %3").arg(FileName, FrameCountText(Frames), length);
}

namespace {
QString WhatOf(const std::exception_ptr &Failure)
{
    try {
        std::rethrow_exception(Failure);
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// What became of the frames of a movie that ended early but could be finished.
QString FramesKept(int Written)
{
    return QStringLiteral("The %1 written before %2 in the movie.")
        .arg(FrameCountText(Written), Written == 1 ? QStringLiteral("stays") : QStringLiteral("stay"));
}

// The picture of a view that was W x H device pixels when the movie started and is now
// Now, as the message shows it.
QString SizeChangeText(const QSize &Now, const QSize &Start)
{
    // An unchanged side passes both tests, so 800 x 600 grown to 900 x 600 counts as larger, while
    // 900 x 500 is neither larger nor smaller.
    const QString how = Now.width() >= Start.width() && Now.height() >= Start.height()   ? "larger than"
                        : Now.width() <= Start.width() && Now.height() <= Start.height() ? "smaller than"
                                                                                         : "not the size of";
    return QStringLiteral("Unable to write Frame: the view is now %1 x %2 pixels, %3 the movie's frames "
                          "(%4 x %5)")
        .arg(Now.width())
        .arg(Now.height())
        .arg(how)
        .arg(Start.width())
        .arg(Start.height());
}
} // namespace

TCaptureSession::TCaptureSession() : FPoster(std::make_unique<QObject>()) {}

TCaptureSession::~TCaptureSession()
{
    if (!FEncoder)
        return;
    // The encoder's thread has to end before Stop, because it calls WriteFrame on the same writer.
    // No exception may leave a destructor, so both steps swallow theirs.
    try {
        FEncoder->Finish();
    } catch (...) {
        // The program is closing: the writer still finishes the frames written before.
    }
    FEncoder.reset();
    try {
        FVideoCapture.Stop();
    } catch (...) {
        // The writer has removed the movie it could not finish; the program is closing.
    }
}

std::uint32_t TCaptureSession::Now() const
{
    return Clock ? Clock() : MicroSeconds();
}

void TCaptureSession::Button(bool Enabled, bool Down)
{
    if (OnButton)
        OnButton(Enabled, Down);
}

void TCaptureSession::Message(const QString &Text, const QString &Detail)
{
    if (OnMessage)
        OnMessage(Text, Detail);
}

void TCaptureSession::PostMessage(const QString &Text, const QString &Detail)
{
    // The text is copied into the queued call, which runs from the event loop. Destroying FPoster
    // drops calls still waiting, so none reaches a destroyed session.
    QMetaObject::invokeMethod(
        FPoster.get(), [this, Text, Detail] { Message(Text, Detail); }, Qt::QueuedConnection);
}

void TCaptureSession::Progress()
{
    if (OnProgress)
        OnProgress();
}

void TCaptureSession::ArmCapture(const std::string &FileName)
{
    if (FileName.empty())
        return;
    FCaptureFileName = FileName;
    if (!Capturing())
        Button(true, false);
}

bool TCaptureSession::StartCapture(TGLViewer &View)
{
    if (Capturing())
        return true;
    if (!Armed()) {
        Button(false, false);
        Message("No movie file has been chosen.", "Choose one with Arm Capture first.");
        return false;
    }
    const TCaptureSettings s = Settings ? Settings() : TCaptureSettings{};
    // FEncoder is set last, so an exception at any step leaves Capturing() false and the file name
    // still armed.
    try {
        // The first picture fixes the frame size; it is not part of the movie.
        const QImage first = View.GrabBitmap();
        FVideoCapture.Start(FCaptureFileName, QualityOfCompression(s.Compression), s.FramesPerSecond,
                            first.rect());
        FViewSize = first.size();
        // The encoder's thread only marks the failure; the GUI thread deals with it.
        QObject *poster = FPoster.get();
        // The write callback runs on the encoder's thread, so the GUI thread must not write to or
        // close FVideoCapture until that thread has been joined.
        FEncoder = std::make_unique<TFrameEncoder>(
            [this](const QImage &Frame) { FVideoCapture.WriteFrame(Frame); },
            TFrameEncoder::CapacityFor(std::size_t(first.sizeInBytes())),
            [this, poster] {
                QMetaObject::invokeMethod(
                    poster, [this] { EncoderFailed(); }, Qt::QueuedConnection);
            });
    } catch (const std::exception &e) {
        if (FVideoCapture.Capturing()) {
            try {
                FVideoCapture.Stop();
            } catch (...) {
                // Nothing was written yet: the writer leaves no file.
            }
        }
        Button(true, false);
        Message(QString::fromStdString(e.what()));
        return false;
    }
    FLastFrameTime = Now();
    FFrameInterval = FrameIntervalOf(s.FramesPerSecond);
    FFramesWritten = 0;
    FFrameLimit = s.MaxFrames;
    FFrameRate = s.FramesPerSecond;
    Button(true, true);
    Progress();
    return true;
}

void TCaptureSession::Finish()
{
    // Taking the encoder out of the member makes Capturing() false even if this method throws, and
    // an EncoderFailed call still queued then finds nothing to do.
    std::unique_ptr<TFrameEncoder> encoder = std::move(FEncoder);
    std::exception_ptr failure;
    try {
        encoder->Finish();
    } catch (...) {
        failure = std::current_exception();
    }
    // Read after the thread has ended, when the count is final, and before the encoder is
    // destroyed.
    const int written = encoder->Written();
    encoder.reset();
    QString closing;
    try {
        FVideoCapture.Stop();
    } catch (...) {
        closing = WhatOf(std::current_exception());
    }
    // A failed close decides the message, because no frames are kept then; when the write failed
    // as well, its text comes first.
    if (!closing.isEmpty())
        throw EVideoError(((failure ? WhatOf(failure) + "\n" : QString()) + closing +
                           "\nThe movie could not be finished and was removed.")
                              .toStdString());
    if (failure)
        throw EVideoError((WhatOf(failure) + "\n" + FramesKept(written)).toStdString());
}

void TCaptureSession::StopCapture()
{
    FCaptureFileName.clear();
    Button(false, false);
    if (!Capturing())
        return;
    try {
        Finish();
    } catch (const std::exception &e) {
        Message("File Access Error", QString::fromStdString(e.what()));
    }
    Progress();
}

void TCaptureSession::Fail(const QString &What)
{
    FCaptureFileName.clear();
    const int taken = FFramesWritten;
    QString detail;
    try {
        // If Finish returns, every frame taken was also written, so the taken count is the kept
        // one. Otherwise its exception already says how many frames stay or that the movie is
        // gone.
        Finish();
        detail = What + "\n" + FramesKept(taken);
    } catch (const std::exception &e) {
        detail = (What.isEmpty() ? QString() : What + "\n") + QString::fromStdString(e.what());
    }
    Button(false, false);
    Progress();
    PostMessage("File Access Error", detail);
}

void TCaptureSession::EncoderFailed()
{
    // The queued call can arrive after CaptureFrame has settled the failure, or when another movie
    // is running, so the state is checked afresh.
    if (FEncoder && FEncoder->Failed())
        Fail({});
}

void TCaptureSession::CaptureFrame(TGLViewer &View)
{
    if (!Capturing())
        return;
    if (FEncoder->Failed()) {
        Fail({});
        return;
    }
    const std::uint32_t now = Now();
    // The unsigned difference survives the clock's wrap: from 0xFFFFFFF0 to 0x10 is 32
    // microseconds. Compared as signed, a clock that steps back a little gives a negative number
    // and no frame.
    if (std::int32_t(now - FLastFrameTime) < std::int32_t(FFrameInterval))
        return;
    try {
        QImage picture = View.GrabBitmap();
        // A view of another size would give frames cut from a corner of it, or too
        // small to fill them: the movie ends with the frames it has.
        if (picture.size() != FViewSize) {
            Fail(SizeChangeText(picture.size(), FViewSize));
            return;
        }
        FEncoder->Push(std::move(picture));
    } catch (const std::exception &) {
        // Finish raises the encoder's failure, or the grab's own below.
        if (FEncoder->Failed())
            Fail({});
        else
            Fail(WhatOf(std::current_exception()));
        return;
    }
    // Set to the time read before the grab, and only once the frame is queued, so a refused
    // picture leaves timing and count unchanged.
    FLastFrameTime = now;
    ++FFramesWritten;
    Progress();
    // The switch is read afresh, but the limit is the one fixed at the start; 180 frames at 18 per
    // second close the movie at 10 seconds.
    const bool limit = Settings ? Settings().LimitMovieSize : true;
    if (limit && FFramesWritten >= FFrameLimit) {
        const bool mp4 = ContainerOfFile(FCaptureFileName) == vcMP4;
        FCaptureFileName.clear();
        QString failure;
        try {
            Finish();
        } catch (const std::exception &e) {
            failure = QString::fromStdString(e.what());
        }
        Button(false, false);
        Progress();
        if (!failure.isEmpty())
            PostMessage("File Access Error", failure);
        else
            PostMessage(mp4 ? "Frame Limit Exceeded\nMP4 has been closed."
                            : "Frame Limit Exceeded\nAVI has been closed.");
    }
}
