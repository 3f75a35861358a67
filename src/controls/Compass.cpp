/*
 * Holds a direction as Yaw and Pitch in degrees and draws six labelled axes turned by them.
 * TRotation is the one place where the angles become a rotation; TurnedAxes and
 * GetDirectionVectors both go through it, and SetDirection works back from a vector to the angles.
 * A drag runs from press through move to release: each move changes the angles by the pixels
 * travelled since FLast, brings them into range, schedules a repaint and fires OnChanging. The
 * setters store angles as given, and only a drag normalizes them.
 */
#include "Compass.h"

#include "BitmapLib.h"
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {
constexpr double Pi = 3.14159265358979323846;
constexpr double Rad = Pi / 180;

// arctan(N / D) placed in the quadrant of (D, N); a zero N counts as positive.
double ArcTan2(double N, double D)
{
    const double sign = N >= 0 ? 1 : -1;
    if (D > 0)
        return std::atan(N / D);
    // For N = 1 and D = -1 the arctangent alone gives -45 degrees; adding 180 gives the right
    // quadrant, 135.
    if (D < 0)
        return std::atan(N / D) + sign * Pi;
    return sign * Pi / 2;
}

double ArcCos(double X)
{
    // X must lie in -1..1. X = 0 gives 90 degrees; for X = -1 the zero root counts as positive,
    // which gives 180 and not -180.
    return ArcTan2(std::sqrt(1 - X * X), X);
}

struct TRotation {
    double C1, S1, C2, S2;
    explicit TRotation(double Yaw, double Pitch)
    {
        // Taking Yaw from 360 makes a growing Yaw turn the picture clockwise: at Yaw 90 and Pitch
        // 0, N at (0, -1, 0) goes to (1, 0, 0), the right-hand side.
        const double theta = (360 - Yaw) * Rad, phi = Pitch * Rad;
        C1 = std::cos(theta);
        S1 = std::sin(theta);
        C2 = std::cos(phi);
        S2 = std::sin(phi);
    }
    // About the Z axis by theta, then about the X axis by phi.
    T3DVector Rotate(double X, double Y, double Z) const
    {
        const double y1 = -X * S1 + Y * C1;
        const double x1 = X * C1 + Y * S1;
        const double z2 = -y1 * S2 + Z * C2;
        const double y2 = y1 * C2 + Z * S2;
        return MakeVector(x1, y2, z2);
    }
};
} // namespace

TCompass::TCompass(QWidget *Parent) : QWidget(Parent)
{
    // Qt then leaves the background alone, so paintEvent has to fill the exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(121, 113);
}

void TCompass::SetYaw(double V)
{
    FYaw = V;
    Redraw();
}

void TCompass::SetPitch(double V)
{
    FPitch = V;
    Redraw();
}

void TCompass::SetScreenColor(TColor C)
{
    FScreenColor = C;
    update();
}
void TCompass::SetBackColor(TColor C)
{
    FBackColor = C;
    update();
}
void TCompass::SetForeColor(TColor C)
{
    FForeColor = C;
    update();
}

void TCompass::SetLockPitch(bool V)
{
    FLockPitch = V;
    if (V)
        SetPitch(0);
}

void TCompass::SetLineWidth(int V)
{
    if (V == FLineWidth)
        return;
    FLineWidth = V;
    update();
}

void TCompass::GetDirectionVectors(T3DVector &A, T3DVector &B) const
{
    const TRotation r(FYaw, FPitch);
    A = r.Rotate(0, 0, 1);
    B = r.Rotate(0, 1, 0);
}

void TCompass::SetDirection(const T3DVector &V)
{
    const double s = V.Z > 0 ? 1 : -1;
    const T3DVector w = VectorCross(V, MakeVector(s, 0, 0));
    // Beyond -1..1 the arc cosine has no value; the nearest end is taken.
    const double p = ArcCos(std::clamp(w.Z, -1.0, 1.0));
    // For V = (0, 0, 1), p is 90 degrees and y is -1, so yaw becomes 180; those angles turn the S
    // axis (0, 1, 0) onto V.
    const double y = -std::sin(p) * V.Z + std::cos(p) * V.Y;
    double yaw = 0;
    if (y != 0) {
        yaw = ArcTan2(-V.X, y) / Rad;
        if (yaw < 0)
            yaw += 360;
    }
    FYaw = yaw;
    FPitch = p / Rad;
    Redraw();
}

std::array<TCompassAxis, 6> TCompass::TurnedAxes() const
{
    static const TCompassAxis table[6] = {{-1, 0, 0, 'W'}, {1, 0, 0, 'E'}, {0, -1, 0, 'N'},
                                          {0, 1, 0, 'S'},  {0, 0, 1, 'D'}, {0, 0, -1, 'U'}};
    const TRotation r(FYaw, FPitch);
    std::array<TCompassAxis, 6> out{};
    for (int i = 0; i < 6; ++i) {
        const T3DVector t = r.Rotate(table[i].X, table[i].Y, table[i].Z);
        // At Pitch 0 the axes W, E, N and S have Z = 0 and count as facing the viewer, so only D
        // is in lower case.
        const char label = t.Z > 0 ? char(table[i].Label - 'A' + 'a') : table[i].Label;
        out[i] = {t.X, t.Y, t.Z, label};
    }
    return out;
}

void TCompass::paintEvent(QPaintEvent *Event)
{
    QPainter p(this);
    p.fillRect(Event->rect(), ColorToQColor(FScreenColor));
    const QPoint centre(width() / 2, height() / 2);
    // The rest leaves room for the letters: at 121 x 113 the radius is 50.85, so a full-length
    // axis ends 50 pixels from the centre.
    const double radius = std::min(width(), height()) / 2.0 * 0.9;
    const auto axes = TurnedAxes();
    const QFontMetrics fm(font());
    // Back axes first, the front ones over them.
    for (const bool back : {true, false}) {
        const QColor c = ColorToQColor(back ? FBackColor : FForeColor);
        p.setPen(QPen(c, FLineWidth, Qt::SolidLine));
        for (const TCompassAxis &a : axes) {
            if ((a.Z > 0) != back)
                continue;
            const QPoint end(centre.x() + int(std::trunc(a.X * radius)),
                             centre.y() + int(std::trunc(a.Y * radius)));
            p.drawLine(centre, end);
            const QString label(QLatin1Char(a.Label));
            const int tw = fm.horizontalAdvance(label), th = fm.height();
            p.drawText(QRect(end.x() - tw / 2, end.y() - th / 2, tw, th), Qt::AlignCenter, label);
        }
    }
}

void TCompass::mousePressEvent(QMouseEvent *Event)
{
    QWidget::mousePressEvent(Event);
    FDragging = true;
    FLast = Event->position().toPoint();
}

void TCompass::mouseMoveEvent(QMouseEvent *Event)
{
    QWidget::mouseMoveEvent(Event);
    if (!FDragging)
        return;
    const QPoint pos = Event->position().toPoint();
    const int dx = pos.x() - FLast.x(), dy = pos.y() - FLast.y();
    const QPoint centre(width() / 2, height() / 2);
    // Above the centre a move to the right adds to Yaw and below it subtracts, so the picture
    // follows the pointer like a wheel.
    if (FLockPitch) {
        // Turning round the centre: the sense of each move depends on its side.
        FYaw += pos.y() > centre.y() ? -dx : dx;
        FYaw += pos.x() > centre.x() ? dy : -dy;
    } else {
        FYaw -= dx;
        FPitch -= dy;
    }
    NormalizeAngles();
    Redraw();
    FLast = pos;
    FireNotify(OnChanging, this);
}

void TCompass::mouseReleaseEvent(QMouseEvent *Event)
{
    QWidget::mouseReleaseEvent(Event);
    FDragging = false;
    Redraw();
    // Fires on every release, also after a click without movement.
    FireNotify(OnChanged, this);
}

void TCompass::NormalizeAngles()
{
    if (FPitch > 180)
        FPitch = 180;
    if (FPitch < 0)
        FPitch = 0;
    // Far-off or undefined angles (set from code) are brought near first, so that the
    // loops below stay short.
    if (!std::isfinite(FYaw))
        FYaw = 0;
    else if (std::fabs(FYaw) > 1e6)
        FYaw = std::fmod(FYaw, 360);
    // NaN fails both comparisons above and needs its own test; infinite values have already been
    // clamped.
    if (std::isnan(FPitch))
        FPitch = 0;
    // 365 becomes 5 and -10 becomes 350, while exactly 360 stays as it is.
    while (FYaw > 360)
        FYaw -= 360;
    while (FYaw < 0)
        FYaw += 360;
}
