#pragma once
// A small picture control for choosing a direction in space: six labelled axes (W, E,
// N, S, D down and U up) turned by Yaw and Pitch, which the user changes by dragging
// (one degree per pixel). Axes pointing away from the viewer are drawn in BackColor
// with lower-case letters, those pointing towards the viewer in ForeColor, capitals.
#include "NotifyEvent.h"
#include "Vectors.h"

#include <QWidget>
#include <array>

struct TCompassAxis {
    double X, Y, Z; // X to the right, Y down the screen, Z into the screen
    char Label;
};

class TCompass : public QWidget {
  public:
    explicit TCompass(QWidget *Parent = nullptr);

    double Yaw() const { return FYaw; }
    void SetYaw(double V);
    double Pitch() const { return FPitch; }
    void SetPitch(double V);
    TColor ScreenColor() const { return FScreenColor; }
    void SetScreenColor(TColor C);
    TColor BackColor() const { return FBackColor; }
    void SetBackColor(TColor C);
    TColor ForeColor() const { return FForeColor; }
    void SetForeColor(TColor C);
    // Dragging then changes only Yaw; setting it puts Pitch to 0.
    bool LockPitch() const { return FLockPitch; }
    void SetLockPitch(bool V);
    int LineWidth() const { return FLineWidth; }
    void SetLineWidth(int V);

    // After every drag step.
    TNotifyEvent OnChanging;
    // When the mouse button is released.
    TNotifyEvent OnChanged;

    // A := the turned (0, 0, 1), B := the turned (0, 1, 0).
    void GetDirectionVectors(T3DVector &A, T3DVector &B) const;
    // Turns the compass so that it shows V (its Y component should lie in -1..1; beyond
    // that the pitch is taken as 0 or 180). Fires no event.
    void SetDirection(const T3DVector &V);
    // The six axes turned by the current angles, in table order W, E, N, S, D, U, with
    // lower-case labels for the axes pointing away (Z > 0).
    std::array<TCompassAxis, 6> TurnedAxes() const;

    QSize sizeHint() const override { return QSize(121, 113); }

  protected:
    void paintEvent(QPaintEvent *Event) override;
    void mousePressEvent(QMouseEvent *Event) override;
    void mouseMoveEvent(QMouseEvent *Event) override;
    void mouseReleaseEvent(QMouseEvent *Event) override;

  private:
    void NormalizeAngles();
    void Redraw() { update(); }

    double FYaw = 45;
    double FPitch = 45;
    TColor FScreenColor = clBlack;
    TColor FBackColor = clBlue;
    TColor FForeColor = clRed;
    bool FLockPitch = false;
    int FLineWidth = 1;
    bool FDragging = false;
    QPoint FLast;
};
