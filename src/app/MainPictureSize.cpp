// The main window's "Save Picture at Size" command: the view drawn off screen at a
// size the user chooses and saved like "Save Screen As Bitmap".
#include "BitmapFile.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "OffscreenPicture.h"
#include "PictureSizeDlg.h"

#include <QApplication>
#include <QLabel>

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
    const QString status = StatusDis->text();
    // The status line tells what the wait is for, then shows what it showed before.
    struct TRestore {
        TForm1 &Form;
        const QString &Status;
        ~TRestore()
        {
            QApplication::restoreOverrideCursor();
            Form.ShowStatus(Status);
        }
    };
    return Guard([&] {
        RefusePatternName(FileName);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        TRestore restore{*this, status};
        ShowStatus(
            QStringLiteral("Drawing a picture of %1 x %2 pixels").arg(Size.width()).arg(Size.height()));
        StatusDis->repaint();
        const QImage picture = RenderViewPicture(*GLViewer1, Size.width(), Size.height());
        SavePictureFile(FileName.toStdString(), picture);
        RememberFolder(FileName, QStringLiteral("pictures"));
    });
}
