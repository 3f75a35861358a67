// The main window's navigation: the tool-row buttons, mouse drags in the view and the
// animation all move the scene frame (never the camera); after every frame the status
// line shows the triangles, the frame's position and rotation, and the speed.
#include "DigitGrouping.h"
#include "FractalDisplay.h"
#include "Fxcombo.h"
#include "GLViewer.h"
#include "KestruneMain.h"
#include "NumberSettings.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
TShiftState ShiftOf(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Keys)
{
    TShiftState s = 0;
    if (Keys & Qt::ShiftModifier)
        s |= ssShift;
    if (Keys & Qt::AltModifier)
        s |= ssAlt;
    if (Keys & Qt::ControlModifier)
        s |= ssCtrl;
    if (Buttons & Qt::LeftButton)
        s |= ssLeft;
    if (Buttons & Qt::RightButton)
        s |= ssRight;
    if (Buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

QString Fixed1(double V)
{
    return QString::number(V, 'f', 1);
}

} // namespace

QString TForm1::FormatCount(double V)
{
    if (!std::isfinite(V))
        return V > 0 ? QStringLiteral("INF") : V < 0 ? QStringLiteral("-INF") : QStringLiteral("NAN");
    // Whole numbers grouped by the program's thousands separator (12345 is 12,345).
    return QString::fromStdString(GroupThousands(QString::number(V, 'f', 0).toStdString(),
                                                 std::string(1, IndeSystemData().ThousandSeparator)));
}

double TForm1::NavigationStep() const
{
    return StrToFloatDefault(IncCombo->currentText().toStdString(), 1.0);
}

void TForm1::PanBy(double DX, double DY, double DZ)
{
    TGLObject &frame = *GLViewer1->FFrame;
    // The scene length drawn NavigationStep pixels long at the frame's depth.
    const double s = NavigationStep() / frame.ScaleFactor();
    frame.Translate(s * DX, s * DY, s * DZ);
    Repaint();
}

void TForm1::RotateBy(double DPitch, double DYaw, double DRoll)
{
    GLViewer1->FFrame->Rotate(DPitch, DYaw, DRoll);
    Repaint();
}

void TForm1::ResetBtnClick()
{
    GLViewer1->FFrame->ResetTransform();
    Repaint();
}

void TForm1::ZoomByWheel(double Notches)
{
    // Each notch brings the scene a tenth of its distance nearer the eye (or moves it
    // away by as much), whatever its size: the step is a share of the distance, so
    // zooming in never passes the eye and a far scene comes back as fast.
    TGLObject &frame = *GLViewer1->FFrame;
    const double eye = GLViewer1->FCamera ? GLViewer1->FCamera->FEye.Z : 10.0;
    const double distance = eye - frame.FPosition.Z;
    if (!(distance > 0) || !std::isfinite(Notches))
        return;
    const double kept = std::clamp(std::pow(0.9, Notches), 0.01, 100.0);
    const double nearest = 0.05 * eye;
    const double next = std::max(distance * kept, std::min(distance, nearest));
    frame.Translate(0, 0, distance - next);
    Repaint();
}

void TForm1::KeepInFrame(const QSize &Old, const QSize &New)
{
    // The view shows a fixed length per pixel: a smaller view would cut the fractal and
    // a larger one leave it small. Scaling it with the view's narrower side keeps it
    // framed as it was, the user's zoom and turns included.
    const int before = std::min(Old.width(), Old.height());
    const int after = std::min(New.width(), New.height());
    if (!FractalMesh || before <= 0 || after <= 0 || before == after)
        return;
    ScaleScene(*GLViewer1, double(after) / before);
}

bool TForm1::ViewKey(int Key)
{
    // The arrows turn the scene by the increment, as the tool row's turn buttons do;
    // Home brings it back whole, as Reset Scale does.
    switch (Key) {
    case Qt::Key_Left:
        YawLeftBtnClick();
        return true;
    case Qt::Key_Right:
        YawRightBtnClick();
        return true;
    case Qt::Key_Up:
        PitchUpBtnClick();
        return true;
    case Qt::Key_Down:
        PitchDownBtnClick();
        return true;
    case Qt::Key_Home:
        ResetBtnClick();
        return true;
    default:
        return false;
    }
}

void TForm1::AnimateBtnClick()
{
    if (AnimateBtn->isChecked())
        Timer1->start();
    else
        Timer1->stop();
}

void TForm1::Timer1Timer()
{
    GLViewer1->FFrame->RepeatLastRotation();
    Repaint();
}

namespace {
// A text field takes the keys it edits with before any shortcut (Ctrl+E moves to the
// end of the line): the window's commands come first, wherever the focus is in it.
class TShortcutsFirst : public QObject {
  public:
    TShortcutsFirst(QWidget *Window, std::vector<QAction *> Commands)
        : QObject(Window), FWindow(Window), FCommands(std::move(Commands))
    {
    }

  protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() != QEvent::ShortcutOverride || !Watched->isWidgetType() ||
            static_cast<QWidget *>(Watched)->window() != FWindow)
            return false;
        const QKeySequence key(static_cast<QKeyEvent *>(Event)->keyCombination());
        for (const QAction *a : FCommands)
            if (a->shortcut() == key) {
                Event->ignore(); // not the field's: the shortcut runs
                return true;
            }
        return false;
    }

  private:
    QWidget *FWindow;
    std::vector<QAction *> FCommands;
};
} // namespace

void TForm1::PutShortcutsFirst()
{
    // Copy gives way to the field's own copy.
    qApp->installEventFilter(
        new TShortcutsFirst(this, {OpenMesh1, SaveXFile1, ExportMesh1, Exit1, Generate1}));
}

bool TForm1::eventFilter(QObject *Watched, QEvent *Event)
{
    if (Watched == GLViewer1) {
        if (Event->type() == QEvent::MouseButtonPress) {
            const auto *m = static_cast<QMouseEvent *>(Event);
            Guard([&] { GLViewer1->FFrame->MouseDown(int(m->position().x()), int(m->position().y())); });
            GLViewer1->setFocus();
        } else if (Event->type() == QEvent::MouseMove) {
            const auto *m = static_cast<QMouseEvent *>(Event);
            const TShiftState shift = ShiftOf(m->buttons(), m->modifiers());
            if (shift != 0)
                Guard([&] {
                    GLViewer1->FFrame->MouseMove(shift, int(m->position().x()), int(m->position().y()));
                    Repaint();
                });
        } else if (Event->type() == QEvent::Resize) {
            const auto *r = static_cast<QResizeEvent *>(Event);
            KeepInFrame(r->oldSize(), r->size());
        } else if (Event->type() == QEvent::Wheel) {
            const auto *w = static_cast<QWheelEvent *>(Event);
            Guard([&] { ZoomByWheel(w->angleDelta().y() / 120.0); });
            return true;
        } else if (Event->type() == QEvent::KeyPress) {
            const auto *k = static_cast<QKeyEvent *>(Event);
            if (k->modifiers() == Qt::NoModifier || k->modifiers() == Qt::KeypadModifier) {
                bool used = false;
                Guard([&] { used = ViewKey(k->key()); });
                if (used)
                    return true;
            }
        }
    }
    return QMainWindow::eventFilter(Watched, Event);
}

void TForm1::GLViewer1Change()
{
    UpdateStatus();
    if (FCapture.Frame)
        FCapture.Frame(*GLViewer1);
}

void TForm1::UpdateStatus()
{
    const TGLObject &frame = *GLViewer1->FFrame;
    DisPosX->setText(Fixed1(frame.FPosition.X));
    DisPosY->setText(Fixed1(frame.FPosition.Y));
    DisPosZ->setText(Fixed1(frame.FPosition.Z));
    double pitch, yaw, roll;
    QuaternionToAngles(frame.FOrientation, pitch, yaw, roll);
    YawDis->setText(Fixed1(yaw));
    PitchDis->setText(Fixed1(pitch));
    RollDis->setText(Fixed1(roll));
    const double triangles = FractalMesh ? FractalMesh->FColors->Count() : 0;
    TPSDis->setText(FormatCount(triangles / GLViewer1->FrameTime()));
    FPSDis->setText(FormatCount(GLViewer1->FramesPerSecond()));
}
