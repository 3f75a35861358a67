#include "CaptureSession.h"

#include "GLViewer.h"
#include "Vectors.h"

#include <algorithm>
#include <cmath>

int QualityOfCompression(double Percent)
{
    if (!std::isfinite(Percent))
        return Percent > 0 ? 0 : 10000;
    const double q = std::trunc((100.0 - Percent) * 100.0);
    return int(std::clamp(q, 0.0, 10000.0));
}

std::uint32_t FrameIntervalOf(int Rate)
{
    return Rate < 1 ? 0 : std::uint32_t(1000000 / Rate);
}

TCaptureSession::~TCaptureSession()
{
    try {
        if (FVideoCapture.Capturing())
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
    try {
        // The first picture fixes the frame size; it is not part of the movie.
        const QImage first = View.GrabBitmap();
        FVideoCapture.Start(FCaptureFileName, QualityOfCompression(s.Compression), s.FramesPerSecond,
                            first.rect());
    } catch (const std::exception &e) {
        Button(true, false);
        Message(QString::fromStdString(e.what()));
        return false;
    }
    FLastFrameTime = Now();
    FFrameInterval = FrameIntervalOf(s.FramesPerSecond);
    FFramesWritten = 0;
    FFrameLimit = s.MaxFrames;
    Button(true, true);
    return true;
}

void TCaptureSession::StopCapture()
{
    FCaptureFileName.clear();
    Button(false, false);
    if (!Capturing())
        return;
    try {
        FVideoCapture.Stop();
    } catch (const std::exception &e) {
        Message("File Access Error", QString::fromStdString(e.what()));
    }
}

QString TCaptureSession::CloseAfterFailure()
{
    try {
        FVideoCapture.Stop();
    } catch (const std::exception &e) {
        return QString::fromStdString(e.what()) + "\nThe movie could not be finished and was removed.";
    }
    return QString("The %1 frames written before stay in the movie.").arg(FFramesWritten);
}

void TCaptureSession::CaptureFrame(TGLViewer &View)
{
    if (!Capturing())
        return;
    const std::uint32_t now = Now();
    if (std::int32_t(now - FLastFrameTime) < std::int32_t(FFrameInterval))
        return;
    try {
        FVideoCapture.WriteFrame(View.GrabBitmap());
    } catch (const std::exception &e) {
        // Everything is settled before the box opens: its event loop repaints the view,
        // which comes back here and must find the capture closed.
        FCaptureFileName.clear();
        const QString what = QString::fromStdString(e.what());
        const QString outcome = CloseAfterFailure();
        Button(false, false);
        Message("File Access Error", what + "\n" + outcome);
        return;
    }
    FLastFrameTime = now;
    ++FFramesWritten;
    const bool limit = Settings ? Settings().LimitMovieSize : true;
    if (limit && FFramesWritten >= FFrameLimit) {
        const bool mp4 = ContainerOfFile(FCaptureFileName) == vcMP4;
        FCaptureFileName.clear();
        try {
            FVideoCapture.Stop();
        } catch (const std::exception &e) {
            Button(false, false);
            Message("File Access Error",
                    QString::fromStdString(e.what()) + "\nThe movie could not be finished and was removed.");
            return;
        }
        Button(false, false);
        Message(mp4 ? "Frame Limit Exceeded\nMP4 has been closed."
                    : "Frame Limit Exceeded\nAVI has been closed.");
    }
}
