// "Save Picture at Size" in the real window: the view drawn off screen at sizes far
// from its own, framed as the view shows it, the size dialog's shape lock, and sizes
// the program or the OpenGL cannot draw refused without a file.
#include "GLViewer.h"
#include "KestruneMain.h"
#include "OffscreenPicture.h"
#include "PictureExtent.h"
#include "PictureSizeDlg.h"
#include "ViewTestKit.h"
#include "WindowTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {
using pictureextent::ExpectWholeAndLarge;
using pictureextent::ExtentOf;

// Where the mesh shows, measured from the picture's centre in units of its shorter
// side: what a picture framed as the view keeps at any size and shape.
struct TFraming {
    // Left and Top are negative when the mesh reaches past the centre to that side. In a square
    // picture the edges lie at -0.5 and 0.5; in one of 3000 x 600 the left edge lies at -2.5.
    double Left, Top, Right, Bottom;
};

// Dividing by the shorter side makes pictures of different sizes comparable.
TFraming FramingOf(const QImage &Picture)
{
    const QRect r = ExtentOf(Picture, 0).Drawn;
    const double unit = std::min(Picture.width(), Picture.height());
    const double cx = Picture.width() / 2.0, cy = Picture.height() / 2.0;
    // QRect::right() is the last column inside, so 1 is added to reach the outer edge. In a 400 x
    // 1600 picture with columns 100 to 299 drawn, Left is (100 - 200) / 400 = -0.25 and Right is
    // (299 + 1 - 200) / 400 = 0.25.
    return {(r.left() - cx) / unit, (r.top() - cy) / unit, (r.right() + 1 - cx) / unit,
            (r.bottom() + 1 - cy) / unit};
}

// Gives each test its own empty folder, so a test can list the folder to prove that nothing else
// was written.
class PictureSizeTest : public TWindowTest {
  protected:
    void SetUp() override
    {
        // Qt's own file dialog is made of widgets, so a test can find its name field and type into
        // it; a native one offers no such children.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        TWindowTest::SetUp();
        // A name typed without a folder must land in the test's folder too, as "asked.png" does
        // further down.
        QDir::setCurrent(FDir.path());
    }

    QString File(const QString &Name) const { return FDir.filePath(Name); }

    // Saves the view at Size as PNG and reads it back.
    QImage SaveAndRead(QSize Size)
    {
        // The size is part of the name, so pictures of different sizes stand side by side; the
        // same size again replaces its file.
        const QString name = File(QStringLiteral("picture-%1x%2.png").arg(Size.width()).arg(Size.height()));
        Errors.clear();
        // A failed save does not stop the helper. If no file is there, the image is null with size
        // 0 x 0, and the check below fails as well.
        EXPECT_TRUE(Window->SavePictureAtSize(name, Size)) << Errors.join('\n').toStdString();
        const QImage picture(name);
        EXPECT_EQ(picture.size(), Size);
        return picture;
    }

    QTemporaryDir FDir;
};

TEST_F(PictureSizeTest, TheStartFractalsShowWholeAtLargeSmallAndOddShapes)
{
    // Besides two pictures of 4:3 there is one five times as wide as high and one four times as
    // high as wide, where framing by the wrong side would cut the mesh or shrink it.
    const QSize sizes[] = {{4000, 3000}, {320, 240}, {3000, 600}, {400, 1600}};
    for (QPushButton *generate : {Window->GenMandelBtn, Window->GenBoxBtn}) {
        Generate(generate);
        for (const QSize &size : sizes) {
            SCOPED_TRACE(generate->text().toStdString() + " at " + std::to_string(size.width()) + " x " +
                         std::to_string(size.height()));
            const QImage picture = SaveAndRead(size);
            ASSERT_FALSE(picture.isNull());
            ExpectWholeAndLarge(picture, 0);
            // One shot for each fractal: the comparison becomes 0 for the Mandelbulb and 1 for the
            // box at the end of the name.
            if (size == sizes[0])
                viewkit::KeepShot(picture.scaled(800, 600, Qt::KeepAspectRatio, Qt::SmoothTransformation),
                                  "picture-at-size-" + std::to_string(generate == Window->GenBoxBtn));
        }
    }
}

TEST_F(PictureSizeTest, ATurnedAndZoomedViewIsFramedAsTheViewShowsIt)
{
    Generate(Window->GenBoxBtn);
    // Turned, zoomed and moved off centre, so a picture that merely fitted the mesh afresh would
    // not match.
    Window->RotateBy(25, 40, 10);
    Window->ZoomInBtnClick();
    Window->PanBy(1, 0, 0);
    QCoreApplication::processEvents();
    const QImage view = Window->GLViewer1->GrabBitmap();
    // The loops below read both images at the same coordinates, which needs equal sizes.
    ASSERT_EQ(view.size(), Window->ViewPictureSize());
    const TFraming seen = FramingOf(view);
    // At the view's own size the picture is the view's picture.
    const QImage same = SaveAndRead(view.size());
    long differing = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            differing += view.pixel(x, y) != same.pixel(x, y);
    // Drawing off screen may differ in a few pixels: of 900 x 600, which is 540000, fewer than
    // 1080 may.
    EXPECT_LT(double(differing) / (double(view.width()) * view.height()), 0.002)
        << differing << " pixels differ";
    // Larger, smaller and of other shapes, the mesh keeps its place against the
    // shorter side (within a pixel or two of the smaller picture).
    const QSize sizes[] = {view.size() * 3, view.size() / 2, {2400, 600}, {500, 1500}};
    for (const QSize &size : sizes) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        const TFraming got = FramingOf(SaveAndRead(size));
        // Three pixels of the shortest side among both pictures, in the units of TFraming. With a
        // shortest side of 300 that is 3 / 300 = 0.01.
        const double slack = 3.0 / std::min({size.width(), size.height(), view.width(), view.height()});
        EXPECT_NEAR(got.Left, seen.Left, slack);
        EXPECT_NEAR(got.Top, seen.Top, slack);
        EXPECT_NEAR(got.Right, seen.Right, slack);
        EXPECT_NEAR(got.Bottom, seen.Bottom, slack);
    }
    // The view itself is as it was, and draws as before.
    const QImage after = Window->GLViewer1->GrabBitmap();
    ASSERT_EQ(after.size(), view.size());
    long changed = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
            changed += view.pixel(x, y) != after.pixel(x, y);
    // No tolerance here: both images come from the view itself, so one differing pixel means that
    // saving left something changed in it.
    EXPECT_EQ(changed, 0);
}

TEST_F(PictureSizeTest, SizesThatCannotBeDrawnAreRefusedWithoutAFile)
{
    Generate(Window->GenMandelBtn);
    // A file that is there already stays as it was.
    const QString kept = File(QStringLiteral("kept.png"));
    ASSERT_TRUE(Window->SaveScreenAs(kept));
    // The message of the good save, which the refused ones must leave standing.
    const QString status = Window->StatusDis->text();
    EXPECT_EQ(status, TForm1::PictureSavedText(kept, Window->ViewPictureSize()));
    QFile k(kept);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    const QByteArray before = k.readAll();
    k.close();
    // The first three have just one bad side, so a check of the width alone or the height alone
    // would let one through. 8193 is one past the limit.
    const QSize refused[] = {{8193, 100}, {100, 9000}, {15, 200}, {0, 0}, {-5, 300}};
    for (const QSize &size : refused) {
        SCOPED_TRACE(std::to_string(size.width()) + " x " + std::to_string(size.height()));
        // Tried with a new name and with a file that exists: the refusal has to come before either
        // is created or emptied.
        for (const QString &name : {File(QStringLiteral("refused.png")), kept}) {
            Errors.clear();
            EXPECT_FALSE(Window->SavePictureAtSize(name, size));
            ASSERT_EQ(Errors.size(), 1);
            EXPECT_TRUE(Errors[0].contains(QStringLiteral("8192"))) << Errors[0].toStdString();
            EXPECT_EQ(Window->StatusDis->text(), status);
        }
        EXPECT_FALSE(QFile::exists(File(QStringLiteral("refused.png"))));
        // Opened anew for each size, so the bytes come from the file as it is now.
        ASSERT_TRUE(k.open(QIODevice::ReadOnly));
        EXPECT_EQ(k.readAll(), before);
        k.close();
    }
    // Listing the whole folder also catches a leftover under some other name.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.png")});
    // The command works again afterwards.
    ExpectWholeAndLarge(SaveAndRead({640, 480}), 0);
}

TEST_F(PictureSizeTest, TheLargestSizeIsDrawnOrRefusedCleanly)
{
    Generate(Window->GenMandelBtn);
    const QString name = File(QStringLiteral("largest.png"));
    Errors.clear();
    // How large a side this OpenGL can draw differs between machines, so the test accepts both
    // outcomes but holds each to its own rules: a refusal names that side and leaves no file, a
    // success gives the full picture.
    const int side = DrawablePictureSide(*Window->GLViewer1);
    const bool saved = Window->SavePictureAtSize(name, {8192, 8192});
    if (side < 8192) {
        EXPECT_FALSE(saved);
        ASSERT_EQ(Errors.size(), 1);
        EXPECT_TRUE(Errors[0].contains(QString::number(side))) << Errors[0].toStdString();
        EXPECT_FALSE(QFile::exists(name));
        return;
    }
    ASSERT_TRUE(saved) << Errors.join('\n').toStdString();
    // The picture needs 8192 x 8192 x 4 bytes, which is 256 MB. Zero lifts the limit for the whole
    // process.
    QImageReader::setAllocationLimit(0); // Qt reads at most 128 MB of pixels unless told
    const QImage picture(name);
    ASSERT_EQ(picture.size(), QSize(8192, 8192));
    ExpectWholeAndLarge(picture, 0);
}

// The largest picture takes seconds: the bar shows the drawing and then the writing,
// Cancel stops either and leaves the old file whole, and the command works afterwards.
TEST_F(PictureSizeTest, ALargePictureShowsItsProgressAndCanBeCancelled)
{
    Generate(Window->GenMandelBtn);
    const int side = std::min(8192, DrawablePictureSide(*Window->GLViewer1));
    // A small picture could be finished before the timer had seen both stages.
    ASSERT_GE(side, 2048);
    const QString name = File(QStringLiteral("big.png"));
    {
        // Plain text instead of a picture, so any write to the file would show. The block closes
        // it before the command uses the name.
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old picture");
    }
    QStringList statuses;
    Window->OnStatusText = [&](const QString &Text) { statuses << Text; };
    // Polled while the command runs (it handles the window's events meanwhile).
    struct TSeen {
        // Holds the bar's value only when it changed: readings of 0, 0, 3, 3, 7 are kept as 0, 3,
        // 7.
        QList<int> Bar;
        bool CancelOffered = false;
    };
    // Runs the save once while a timer watches it. An empty CancelWhen lets it run to the end.
    const auto save = [&](const std::function<bool(const TSeen &)> &CancelWhen, TSeen &Seen) {
        QTimer poll;
        QElapsedTimer sinceCancel;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const int bar = Window->ProgressBar1->value();
            if (Seen.Bar.isEmpty() || Seen.Bar.back() != bar)
                Seen.Bar << bar;
            Seen.CancelOffered = Seen.CancelOffered || Window->CancelBtn->isEnabled();
            // The timer also serves as the mark that Cancel was clicked, since it is invalid until
            // started; without that test each later tick would click again. The bar was recorded
            // just above, so CancelWhen can read Bar.back().
            if (!sinceCancel.isValid() && CancelWhen && CancelWhen(Seen)) {
                sinceCancel.start();
                QTest::mouseClick(Window->CancelBtn, Qt::LeftButton);
            }
        });
        poll.start();
        const bool saved = Window->SavePictureAtSize(name, {side, side});
        if (sinceCancel.isValid())
            std::printf("stopped %lld ms after Cancel, at %d %%\n", sinceCancel.elapsed(), Seen.Bar.back());
        return saved;
    };
    // The bar alone does not tell the stage, so the status text is asked too.
    const struct {
        const char *Stage;
        std::function<bool(const TSeen &)> When;
    } stages[] = {{"drawing",
                   [&](const TSeen &S) { return S.Bar.back() > 0 && statuses.back().startsWith("Drawing"); }},
                  {"writing", [&](const TSeen &S) {
                       return S.Bar.back() > 60 && statuses.back().startsWith("Saving");
                   }}};
    for (const auto &stage : stages) {
        SCOPED_TRACE(stage.Stage);
        statuses.clear();
        TSeen seen;
        EXPECT_FALSE(save(stage.When, seen));
        // Cancelling returns false like a failure but must not report an error.
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
        EXPECT_TRUE(seen.CancelOffered);
        EXPECT_EQ(Window->StatusDis->text(), QStringLiteral("Cancelled"));
        // Back at 0, which the last run needs as well: an old value at the head of its list would
        // spoil the check that the bar only rises.
        EXPECT_EQ(Window->ProgressBar1->value(), 0);
        EXPECT_FALSE(Window->CancelBtn->isEnabled());
        EXPECT_TRUE(Window->GenMandelBtn->isEnabled());
        QFile old(name);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("the old picture"));
        // No half-written file may remain beside the old one either.
        EXPECT_EQ(QDir(FDir.path()).entryList(QDir::Files), QStringList{QStringLiteral("big.png")});
    }
    // Whole, with the bar rising through both stages.
    statuses.clear();
    TSeen seen;
    ASSERT_TRUE(save({}, seen)) << Errors.join('\n').toStdString();
    EXPECT_TRUE(std::is_sorted(seen.Bar.begin(), seen.Bar.end()));
    // One reading from each half of the bar is needed, so a bar that jumped from 0 to 100 would
    // not pass.
    EXPECT_TRUE(std::any_of(seen.Bar.begin(), seen.Bar.end(), [](int P) { return P > 0 && P < 50; }));
    EXPECT_TRUE(std::any_of(seen.Bar.begin(), seen.Bar.end(), [](int P) { return P > 50 && P < 95; }));
    EXPECT_EQ(Window->ProgressBar1->value(), 100);
    EXPECT_EQ(Window->StatusDis->text(),
              QStringLiteral("Saved a %1 x %1 picture to big.png (PNG)").arg(side));
    QImageReader::setAllocationLimit(0);
    const QImage picture(name);
    ASSERT_EQ(picture.size(), QSize(side, side));
    ExpectWholeAndLarge(picture, 0);
    // The callback refers to the local list, which is gone before the fixture's window is.
    Window->OnStatusText = nullptr;
}

TEST_F(PictureSizeTest, TheCommandAsksTheSizeKeepingTheShapeThenTheFile)
{
    Generate(Window->GenMandelBtn);
    const QSize view = Window->ViewPictureSize();
    bool sized = false, named = false;
    QTimer poll;
    poll.setInterval(20);
    // Both dialogs run inside the trigger call below, so only a timer can answer them. The two
    // flags fix the order, size first and then file, and keep a dialog from being answered twice.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = dynamic_cast<TPictureSizeDlg *>(modal); dialog && !sized && dialog->isVisible()) {
            sized = true;
            EXPECT_EQ(dialog->PictureSize(), view);
            EXPECT_TRUE(dialog->KeepShapeChk->isChecked());
            dialog->WidthSpin->setValue(view.width() * 2);
            EXPECT_EQ(dialog->HeightSpin->value(), view.height() * 2);
            dialog->accept();
        } else if (auto *files = qobject_cast<QFileDialog *>(modal);
                   files && sized && !named && files->isVisible()) {
            named = true;
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_TRUE(name);
            name->setText(QStringLiteral("asked.png"));
            QTest::keyClick(name, Qt::Key_Return);
        }
    });
    poll.start();
    // Returns only after both dialogs are closed and the file is written.
    Window->SavePictureAtSize1->trigger();
    EXPECT_TRUE(sized && named);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('\n').toStdString();
    EXPECT_EQ(QImage(File(QStringLiteral("asked.png"))).size(), view * 2);
}

TEST(PictureSizeDlg, TheShapeLockFollowsEitherSideWithinTheLimits)
{
    viewkit::EnsureApp();
    TPictureSizeDlg d(QSize(1000, 750));
    EXPECT_EQ(d.PictureSize(), QSize(1000, 750));
    struct TStep {
        bool Keep;
        int Width, Height; // the side set (0: left alone)
        QSize Expected;
    };
    // Each step starts from the result of the one before. 8192 high would need a width of 10923,
    // so the pair stops at 8192 x 6144. 16 wide would be only 12 high; the answer is 22 x 17, as
    // 22 x 0.75 = 16.5 is rounded up. The last step keeps the shape found when the lock was set
    // again: 4096 x 4000 / 8192 = 2000.
    const TStep steps[] = {
        {true, 2000, 0, {2000, 1500}},  {true, 0, 300, {400, 300}},    {true, 8192, 0, {8192, 6144}},
        {true, 0, 8192, {8192, 6144}},  {true, 16, 0, {22, 17}},       {false, 0, 8192, {22, 8192}},
        {false, 4000, 0, {4000, 8192}}, {true, 0, 4096, {2000, 4096}},
    };
    for (const TStep &s : steps) {
        // The lock goes first, because it decides whether the new value moves the other side.
        d.KeepShapeChk->setChecked(s.Keep);
        if (s.Width)
            d.WidthSpin->setValue(s.Width);
        if (s.Height)
            d.HeightSpin->setValue(s.Height);
        EXPECT_EQ(d.PictureSize(), s.Expected) << s.Width << " " << s.Height;
    }
    d.ViewSizeBtn->click();
    EXPECT_EQ(d.PictureSize(), QSize(1000, 750));
    // 1000 x 750 is 0.75 million pixels, shown with one decimal.
    EXPECT_EQ(d.SizeDis->text(), QStringLiteral("0.8 megapixels"));
    // The view's shape is kept again from here.
    d.WidthSpin->setValue(100);
    // With the shape of the last step, 4000 x 8192, the height would be 205 instead.
    EXPECT_EQ(d.PictureSize(), QSize(100, 75));
}

TEST(PictureSizeDlg, SidesTypedAndEnteredStayAsTyped)
{
    viewkit::EnsureApp();
    // 4000 wide gives 3276.3 high, and 3276 high gives 4000.5 wide: Enter in either
    // spin reports its value again, which must not move the other side.
    TPictureSizeDlg d(QSize(762, 624));
    // Selected first, so the typed digits replace the old value instead of joining it.
    d.WidthSpin->selectAll();
    QTest::keyClicks(d.WidthSpin, QStringLiteral("4000"));
    EXPECT_EQ(d.PictureSize(), QSize(4000, 3276));
    // The height is the critical one: worked back from 3276, the width would be 4000.5 and could
    // turn into 4001. The width is entered again after it to show that nothing has drifted.
    for (QSpinBox *spin : {d.WidthSpin, d.HeightSpin, d.WidthSpin}) {
        QTest::keyClick(spin, Qt::Key_Return);
        EXPECT_EQ(d.PictureSize(), QSize(4000, 3276));
    }
}
} // namespace
