// The capture attached to the real main window: arming enables the capture button,
// pressing it records the view's changes, and the movie's own end (the frame limit)
// brings the button up and disables it as a release by the user does.
#include "CaptureAttach.h"
#include "KestruneCapture.h"
#include "KestruneMain.h"
#include "MovieProbe.h"
#include "TestKit.h"
#include "ViewTestKit.h"
#include "intspin.h"

#include <QAction>
#include <QCheckBox>
#include <QOpenGLWidget>
#include <QTest>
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
