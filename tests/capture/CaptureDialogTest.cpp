// The capture options dialog: its controls and start values, the movie length it
// shows, the settings the capture reads from it, and its help.
#include "KestruneCapture.h"
#include "Realspin.h"
#include "ViewTestKit.h"
#include "intspin.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

TEST(CaptureDialog, StartsWithTheDefaultsAndATenSecondMovie)
{
    viewkit::EnsureApp();
    TCaptureDlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "AVI Capture Options");
    EXPECT_TRUE(dlg.isModal());
    EXPECT_EQ(dlg.FPSSpin->Value(), 18);
    EXPECT_DOUBLE_EQ(dlg.CompressSpin->Value(), 35);
    EXPECT_EQ(dlg.CompressSpin->UnitsString(), "%");
    EXPECT_FALSE(dlg.CompressSpin->UseLimit());
    EXPECT_EQ(dlg.GroupBox1->title(), "Movie Size Limit");
    EXPECT_EQ(dlg.LimitChk->text(), "Limit Movie Size");
    EXPECT_TRUE(dlg.LimitChk->isChecked());
    EXPECT_EQ(dlg.MaxFramesSpin->Value(), 180);
    EXPECT_EQ(dlg.MaxFramesSpin->Increment(), 10);
    EXPECT_EQ(dlg.CancelBtn->text(), "Close");
    EXPECT_EQ(dlg.DisTime->text(), "0:10");
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_GE(dlg.width(), 226);
    EXPECT_GE(dlg.height(), 201);
    viewkit::KeepShot(dlg.grab().toImage(), "capture-dialog.png");

    const TCaptureSettings s = dlg.Settings();
    EXPECT_EQ(s.FramesPerSecond, 18);
    EXPECT_EQ(QualityOfCompression(s.Compression), 6500);
    EXPECT_TRUE(s.LimitMovieSize);
    EXPECT_EQ(s.MaxFrames, 180);
}

TEST(CaptureDialog, TheTimeFollowsRateAndFrames)
{
    viewkit::EnsureApp();
    TCaptureDlg dlg;
    const struct {
        std::int64_t Fps, Frames;
        const char *Shows;
    } cases[] = {
        {24, 180, "0:07"}, {1, 100000, "1666:40"}, {18, 1080, "1:00"}, {30, 10, "0:00"},
        {0, 180, "-:--"},  {-4, 180, "-:--"},      {1, 69, "1:09"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Shows);
        dlg.FPSSpin->SetValue(c.Fps);
        dlg.MaxFramesSpin->SetValue(c.Frames);
        EXPECT_EQ(dlg.DisTime->text(), c.Shows);
    }
    // Typing into the rate updates the time as well.
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.MaxFramesSpin->SetValue(180);
    dlg.FPSSpin->setFocus();
    dlg.FPSSpin->selectAll();
    QTest::keyClicks(dlg.FPSSpin, "9");
    EXPECT_EQ(dlg.DisTime->text(), "0:20");
    // Enter in a spin keeps the dialog open; Escape closes it.
    QTest::keyClick(dlg.FPSSpin, Qt::Key_Return);
    EXPECT_TRUE(dlg.isVisible());
    QTest::keyClick(dlg.FPSSpin, Qt::Key_Escape);
    EXPECT_FALSE(dlg.isVisible());
}

TEST(CaptureDialog, MaxFramesStaysWithinItsLimitsTheOthersDoNot)
{
    viewkit::EnsureApp();
    TCaptureDlg dlg;
    dlg.MaxFramesSpin->SetValue(0);
    EXPECT_EQ(dlg.MaxFramesSpin->Value(), 1);
    dlg.MaxFramesSpin->SetValue(250000);
    EXPECT_EQ(dlg.MaxFramesSpin->Value(), 100000);
    dlg.CompressSpin->SetValue(140);
    EXPECT_DOUBLE_EQ(dlg.CompressSpin->Value(), 140);
    EXPECT_EQ(QualityOfCompression(dlg.Settings().Compression), 0);
    // A rate the writer refuses reaches it as it is, to be refused with its message.
    dlg.FPSSpin->SetValue(0);
    EXPECT_EQ(dlg.Settings().FramesPerSecond, 0);
    dlg.FPSSpin->SetValue(5000000000LL);
    EXPECT_GT(dlg.Settings().FramesPerSecond, MaxFrameRate);
    // The limit box is read at every frame.
    dlg.LimitChk->setChecked(false);
    EXPECT_FALSE(dlg.Capture().Settings().LimitMovieSize);
}

TEST(CaptureDialog, HelpShowsTheProgramsOwnTextAndCloseHides)
{
    viewkit::EnsureApp();
    TCaptureDlg dlg;
    QString shown;
    // The modal boxes are read and closed from the event loop they run.
    QTimer::singleShot(200, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shown = box->text();
            viewkit::KeepShot(box->grab().toImage(), "capture-help.png");
            box->accept();
        }
        QTimer::singleShot(100, [&] { dlg.CancelBtn->click(); });
    });
    QTimer::singleShot(0, [&] { dlg.BitBtn1->click(); });
    dlg.ShowCaptureSettings();
    EXPECT_EQ(shown, TCaptureDlg::HelpText());
    EXPECT_TRUE(shown.contains("Frames Per Sec."));
    EXPECT_TRUE(shown.contains("Max Frames"));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    // Nothing is applied or reset on closing.
    EXPECT_EQ(dlg.FPSSpin->Value(), 18);
}
