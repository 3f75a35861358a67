#include "CaptureAttach.h"

#include "KestruneCapture.h"
#include "KestruneMain.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <memory>

void AttachCapture(TForm1 &Window, TCaptureDlg &Dialog)
{
    TForm1 *window = &Window;
    // The capture ends movies by itself (the frame limit, a failed write) and refuses
    // to start some: the button then comes up as if the user had released it, so the
    // window disables it until the next Arm Capture. A start that failed leaves the
    // movie armed: the button comes up and can be pressed again.
    Dialog.Capture().OnButton = [window](bool Enabled, bool Down) {
        QToolButton *button = window->CaptureBtn;
        if (Down || !button->isChecked())
            return;
        if (!Enabled) {
            if (button->isEnabled())
                button->click();
            else {
                const QSignalBlocker quiet(button);
                button->setChecked(false);
            }
        } else {
            const QSignalBlocker quiet(button);
            button->setChecked(false);
        }
    };
    // While a movie records the status line shows its frame count and length; when it
    // ends the line shows again what it showed before (unless something else has
    // written to it since).
    struct TStatus {
        QString Before, Shown;
        bool Showing = false;
    };
    const auto status = std::make_shared<TStatus>();
    TCaptureSession *session = &Dialog.Capture();
    Dialog.Capture().OnProgress = [window, session, status] {
        QLabel *line = window->StatusDis;
        if (session->Capturing()) {
            if (!status->Showing || line->text() != status->Shown)
                status->Before = line->text();
            status->Showing = true;
            status->Shown =
                RecordingStatusText(QFileInfo(QString::fromStdString(session->CaptureFileName())).fileName(),
                                    session->FramesWritten(), session->FrameRate());
            line->setText(status->Shown);
        } else if (status->Showing) {
            status->Showing = false;
            if (line->text() == status->Shown)
                line->setText(status->Before);
        }
    };
    // The hooks reach the capture through a guarded pointer: a dialog that has gone
    // leaves them doing nothing.
    const QPointer<TCaptureDlg> dialog(&Dialog);
    TCaptureHooks hooks;
    hooks.Arm = [dialog](const QString &FileName) {
        if (dialog)
            dialog->Capture().ArmCapture(FileName.toStdString());
    };
    hooks.Start = [dialog, window] {
        if (dialog)
            dialog->Capture().StartCapture(*window->GLViewer1);
    };
    hooks.Stop = [dialog] {
        if (dialog)
            dialog->Capture().StopCapture();
    };
    hooks.Frame = [dialog](TGLViewer &View) {
        if (dialog)
            dialog->Capture().CaptureFrame(View);
    };
    hooks.Settings = [dialog] {
        if (dialog)
            dialog->ShowCaptureSettings();
    };
    hooks.Close = [dialog] {
        if (dialog)
            dialog->Capture().StopCapture();
    };
    Window.SetCaptureHooks(std::move(hooks));
}
