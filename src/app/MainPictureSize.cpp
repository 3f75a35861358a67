// The main window's "Save Picture at Size" command: the view drawn off screen at a
// size the user chooses and saved like "Save Screen As Bitmap".
#include "BitmapFile.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "OffscreenPicture.h"
#include "PictureSizeDlg.h"
#include "PngRows.h"
#include "StreamIO.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

QSize TForm1::ViewPictureSize() const
{
    const double ratio = GLViewer1->devicePixelRatioF();
    return {TGLWindow::DevicePixels(GLViewer1->width(), ratio),
            TGLWindow::DevicePixels(GLViewer1->height(), ratio)};
}

void TForm1::SavePictureAtSize1Click()
{
    QSize size;
    if (!AskPictureSize(this, ViewPictureSize(), size))
        return;
    const QString name = AskPictureName();
    if (!name.isEmpty())
        SavePictureAtSize(name, size);
}

bool TForm1::SavePictureAtSize(const QString &FileName, QSize Size)
{
    if (FBusy)
        return false;
    const QString status = StatusDis->text();
    const int progress = ProgressBar1->value();
    // The status line tells what the wait is for; Cancel (or Esc) stops it at the next
    // band of rows drawn or block of rows coded, and nothing is written then.
    struct TRestore {
        TForm1 &Form;
        QString Status;
        int Progress;
        QString Saved; // the file written, once it is
        ~TRestore()
        {
            QApplication::restoreOverrideCursor();
            Form.FPictureRunning = false;
            Form.FFileBusy = false;
            Form.SetBusy(false);
            if (Saved.isEmpty())
                Form.ShowStatus(Status);
            else
                Form.ShowSaved(Status, Saved);
            Form.ProgressBar1->setValue(Progress);
        }
    };
    bool cancelled = false;
    const bool done = FileCommand([&] {
        RefusePatternName(FileName);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TRestore restore{*this, status, progress, {}};
        FFileBusy = true;
        SetBusy(true);
        FPictureRunning = true;
        FPictureCancelled = false;
        CancelBtn->setEnabled(true);
        ProgressBar1->setValue(0);
        // Drawing is the first half of the bar, coding and writing the second.
        const auto stage = [this](int From, int To) {
            return [this, From, To](int Done, int Rows) {
                LoadProgress(From + int((long long)(To - From) * Done / std::max(1, Rows)));
                return !FPictureCancelled;
            };
        };
        try {
            ShowStatus(
                QStringLiteral("Drawing a picture of %1 x %2 pixels").arg(Size.width()).arg(Size.height()));
            StatusDis->repaint();
            const QImage picture = RenderViewPicture(*GLViewer1, Size.width(), Size.height(), stage(0, 50));
            const std::string format = PictureFormatName(FileName.toStdString());
            ShowStatus(QStringLiteral("Saving ") + QFileInfo(FileName).fileName() + QStringLiteral(" (") +
                       QString::fromStdString(format) + ')');
            if (format == "PNG") {
                const std::vector<std::uint8_t> bytes = EncodePngRows(picture, stage(50, 95));
                TMemoryStream(bytes.data(), bytes.size()).SaveToFile(FileName.toStdString());
            } else
                SavePictureFile(FileName.toStdString(), picture);
        } catch (const EOperationCancelled &) {
            restore.Status = QStringLiteral("Cancelled");
            restore.Progress = 0;
            cancelled = true;
            return;
        }
        RememberFolder(FileName, QStringLiteral("pictures"));
        restore.Status = PictureSavedText(FileName, Size);
        restore.Progress = 100;
        restore.Saved = FileName;
    });
    return done && !cancelled;
}
