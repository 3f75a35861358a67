// The capture attached to the real main window: arming enables the capture button,
// pressing it records the view's changes (the status line counting them), and the
// movie's own end (the frame limit, a view resized) brings the button up and disables
// it as a release by the user does.
#include "CaptureAttach.h"
#include "KestruneCapture.h"
#include "KestruneMain.h"
#include "MovieProbe.h"
#include "TestKit.h"
#include "ViewTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cfenv>
#include <gtest/gtest.h>

namespace {
class CaptureWindowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        fedisableexcept(FE_ALL_EXCEPT);
        viewkit::EnsureApp();
        Window = std::make_unique<TForm1>();
        Window->resize(1000, 700);
        Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        ASSERT_TRUE(QTest::qWaitFor([this] { return Window->FractalMesh != nullptr; }, 5000));
        Dialog = std::make_unique<TCaptureDlg>(Window.get());
        AttachCapture(*Window, *Dialog);
        BoxMessage = Dialog->Capture().OnMessage;
        Dialog->Capture().OnMessage = [this](const QString &Text, const QString &) { Messages << Text; };
    }
    void TearDown() override
    {
        Dialog.reset();
        Window.reset();
    }
    // Turns the scene a little, as a navigation button does, and lets the window paint.
    void Turn()
    {
        Window->GLViewer1->FFrame->Rotate(0, 5, 0);
        Window->GLViewer1->Surface()->update();
        QTest::qWait(70);
    }

    std::unique_ptr<TForm1> Window;
    std::unique_ptr<TCaptureDlg> Dialog;
    QStringList Messages;
    // The dialog's own way of showing a message: a modal box.
    TCaptureSession::TMessageEvent BoxMessage;
};
} // namespace

TEST_F(CaptureWindowTest, ArmRecordAndTheLimitReleaseTheButton)
{
    EXPECT_TRUE(Window->ArmCapture1->isEnabled());
    EXPECT_TRUE(Window->CaptureSettings1->isEnabled());
    EXPECT_FALSE(Window->CaptureBtn->isEnabled());
    const std::string file = testkit::TempDir() + "/window.avi";
    Window->ArmCaptureFile(QString::fromStdString(file));
    ASSERT_TRUE(Window->CaptureBtn->isEnabled());

    Dialog->MaxFramesSpin->SetValue(4);
    QTest::mouseClick(Window->CaptureBtn, Qt::LeftButton);
    ASSERT_TRUE(Dialog->Capture().Capturing());
    EXPECT_TRUE(Window->CaptureBtn->isChecked());
    for (int i = 0; i < 40 && Dialog->Capture().Capturing(); ++i)
        Turn();
    EXPECT_FALSE(Dialog->Capture().Capturing());
    // The message was posted from the paint that took the last frame.
    QCoreApplication::processEvents();
    EXPECT_EQ(Messages, QStringList{"Frame Limit Exceeded\nAVI has been closed."});
    EXPECT_FALSE(Window->CaptureBtn->isChecked());
    EXPECT_FALSE(Window->CaptureBtn->isEnabled());
    const movieprobe::TProbe p = movieprobe::Probe(file);
    EXPECT_EQ(p.Codec, "msvideo1");
    EXPECT_EQ(p.Frames, 4);
}

TEST_F(CaptureWindowTest, ReleasingTheButtonClosesTheMovie)
{
    const std::string file = testkit::TempDir() + "/released.mp4";
    Window->ArmCaptureFile(QString::fromStdString(file));
    QTest::mouseClick(Window->CaptureBtn, Qt::LeftButton);
    ASSERT_TRUE(Dialog->Capture().Capturing());
    for (int i = 0; i < 3; ++i)
        Turn();
    const int frames = Dialog->Capture().FramesWritten();
    EXPECT_GE(frames, 2);
    QTest::mouseClick(Window->CaptureBtn, Qt::LeftButton);
    EXPECT_FALSE(Dialog->Capture().Capturing());
    EXPECT_FALSE(Window->CaptureBtn->isEnabled());
    EXPECT_TRUE(Messages.isEmpty());
    EXPECT_EQ(movieprobe::Probe(file).Frames, frames);
}

TEST_F(CaptureWindowTest, AFailedStartLeavesTheButtonUpAndArmed)
{
    Window->ArmCaptureFile(QStringLiteral("/nonexistent-folder/a.avi"));
    QTest::mouseClick(Window->CaptureBtn, Qt::LeftButton);
    EXPECT_FALSE(Dialog->Capture().Capturing());
    ASSERT_EQ(Messages.size(), 1);
    EXPECT_TRUE(Messages[0].startsWith("Unable to create AVI file (\"a.avi\")")) << Messages[0].toStdString();
    EXPECT_FALSE(Window->CaptureBtn->isChecked());
    EXPECT_TRUE(Window->CaptureBtn->isEnabled());
}

TEST_F(CaptureWindowTest, ClosingTheWindowFinishesTheMovie)
{
    const std::string file = testkit::TempDir() + "/closed.avi";
    Window->ArmCaptureFile(QString::fromStdString(file));
    QTest::mouseClick(Window->CaptureBtn, Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        Turn();
    const int frames = Dialog->Capture().FramesWritten();
    Window->close();
    EXPECT_FALSE(Dialog->Capture().Capturing());
    EXPECT_EQ(movieprobe::Probe(file).Frames, frames);
}

TEST_F(CaptureWindowTest, ResizingTheWindowEndsTheMovieWithABoxShownOutsideThePaint)
{
    // The window made larger and smaller: either way the frames would no longer be the
    // view, so the movie ends with the frames it has and a box says so, opened after
    // the paint that found it and closed with OK as the user closes it.
    const struct {
        const char *File;
        QSize Size;
    } cases[] = {{"larger.avi", {1200, 820}}, {"smaller.mp4", {820, 600}}};
    Dialog->Capture().OnMessage = BoxMessage;
    // Counts the window's view-change handlers running, which run inside the paint.
    int inPaint = 0;
    const auto handler = Window->GLViewer1->OnChange;
    Window->GLViewer1->OnChange = [&](TGLViewer *V) {
        ++inPaint;
        handler(V);
        --inPaint;
    };
    QStringList boxes;
    std::vector<int> paintsOpen;
    QTimer okPresser;
    QObject::connect(&okPresser, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        boxes << box->text() + " | " + box->informativeText();
        paintsOpen.push_back(inPaint);
        box->button(QMessageBox::Ok)->click();
    });
    okPresser.start(30);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.File);
        Window->resize(1000, 700);
        QTest::qWait(100);
        boxes.clear();
        paintsOpen.clear();
        const std::string file = testkit::TempDir() + "/" + c.File;
        Window->ArmCaptureFile(QString::fromStdString(file));
        QTest::mouseClick(Window->CaptureBtn, Qt::LeftButton);
        ASSERT_TRUE(Dialog->Capture().Capturing());
        for (int i = 0; i < 3; ++i)
            Turn();
        const int frames = Dialog->Capture().FramesWritten();
        ASSERT_GE(frames, 2);
        Window->resize(c.Size);
        for (int i = 0; i < 5; ++i)
            Turn();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty(); }, 5000));
        // The window goes on drawing after the box.
        for (int i = 0; i < 3; ++i)
            Turn();
        ASSERT_EQ(boxes.size(), 1) << boxes.join('\n').toStdString();
        EXPECT_TRUE(boxes[0].startsWith("File Access Error | Unable to write Frame: the view is now"))
            << boxes[0].toStdString();
        EXPECT_EQ(paintsOpen, std::vector<int>{0});
        EXPECT_FALSE(Dialog->Capture().Capturing());
        EXPECT_FALSE(Window->CaptureBtn->isChecked());
        EXPECT_FALSE(Window->CaptureBtn->isEnabled());
        EXPECT_EQ(movieprobe::Probe(file).Frames, frames);
    }
    Window->GLViewer1->OnChange = handler;
}

TEST_F(CaptureWindowTest, TheStatusLineCountsTheFramesWhileRecording)
{
    Window->StatusDis->setText(QStringLiteral("Done"));
    const std::string file = testkit::TempDir() + "/status.avi";
    Window->ArmCaptureFile(QString::fromStdString(file));
    Dialog->FPSSpin->SetValue(10);
    QTest::mouseClick(Window->CaptureBtn, Qt::LeftButton);
    ASSERT_TRUE(Dialog->Capture().Capturing());
    EXPECT_EQ(Window->StatusDis->text(), "Recording status.avi: 0 frames, 0:00.0");
    for (int i = 0; i < 40 && Dialog->Capture().FramesWritten() < 2; ++i)
        Turn();
    const int frames = Dialog->Capture().FramesWritten();
    ASSERT_GE(frames, 2);
    EXPECT_EQ(Window->StatusDis->text(), RecordingStatusText("status.avi", frames, 10));
    viewkit::KeepShot(Window->grab().toImage(), "capture-status-line");
    QTest::mouseClick(Window->CaptureBtn, Qt::LeftButton);
    EXPECT_EQ(Window->StatusDis->text(), "Done");
    // The last turn's paint may come after the count was read (the grab above draws
    // the window too, on a slow machine): the file holds every frame taken until Stop.
    EXPECT_GE(Dialog->Capture().FramesWritten(), frames);
    EXPECT_EQ(movieprobe::Probe(file).Frames, Dialog->Capture().FramesWritten());
}

TEST(CaptureStatus, CountsAndLengths)
{
    EXPECT_EQ(FrameCountText(0), "0 frames");
    EXPECT_EQ(FrameCountText(1), "1 frame");
    EXPECT_EQ(FrameCountText(2), "2 frames");
    EXPECT_EQ(RecordingStatusText("m.avi", 1, 18), "Recording m.avi: 1 frame, 0:00.0");
    EXPECT_EQ(RecordingStatusText("m.avi", 27, 18), "Recording m.avi: 27 frames, 0:01.5");
    EXPECT_EQ(RecordingStatusText("m.mp4", 1090, 18), "Recording m.mp4: 1090 frames, 1:00.5");
    EXPECT_EQ(RecordingStatusText("m.avi", 3, 0), "Recording m.avi: 3 frames, -:--.-");
}
