/*
 * Turns microsecond counts into caption texts and runs a label as a stopwatch. The stopwatch keeps
 * a total from earlier runs and, while running, the clock reading the current run counts from; the
 * elapsed time is worked out from the two on request, so nothing ticks in between. Display sends
 * that figure through FormatElapsed, which picks the unit.
 */
#include "subtimer.h"

#include "Vectors.h"

#include <algorithm>
#include <cmath>

namespace {
std::int64_t Clock()
{
    return std::int64_t(MicroSeconds64());
}

QString Fixed(double V, int Digits)
{
    return QString::fromStdString(FloatToFixed(V, Digits));
}

// The elapsed time decoded as a time of day: hours (within the day), minutes, seconds
// and milliseconds, rounded to the nearest millisecond.
struct TDecoded {
    std::int64_t Hours, Minutes, Seconds, Millis;
};
// Whole days drop out: 90061500000 us is 25 h 1 min 1.5 s and decodes to 1, 1, 1 and 500.
TDecoded Decode(std::int64_t E)
{
    const double seconds = E / 1e6;
    const double dayFraction = seconds / 86400.0;
    const double frac = dayFraction - std::floor(dayFraction);
    std::int64_t ms = std::llround(frac * 86400000.0);
    // Rounding in the last half millisecond of a day reaches 86400000, which would decode as hour
    // 24; it wraps to midnight.
    if (ms >= 86400000)
        ms = 0;
    TDecoded d;
    d.Hours = ms / 3600000;
    d.Minutes = ms / 60000 % 60;
    d.Seconds = ms / 1000 % 60;
    d.Millis = ms % 1000;
    return d;
}
} // namespace

QString FormatMinutes(std::int64_t E, int Digits)
{
    const TDecoded d = Decode(E);
    const double f = d.Seconds + d.Millis / 1000.0;
    QString s = Fixed(f, Digits);
    if (f < 10)
        s.prepend(QLatin1Char('0'));
    return QString::fromStdString(IntToStrZero(d.Minutes, 2)) + QLatin1Char(':') + s;
}

QString FormatHours(std::int64_t E)
{
    const TDecoded d = Decode(E);
    return QString::number(d.Hours) + QLatin1Char(':') + QString::fromStdString(IntToStrZero(d.Minutes, 2)) +
           QLatin1Char(':') + QString::fromStdString(IntToStrZero(d.Seconds, 2));
}

QString FormatAutoScale(std::int64_t E, int Digits)
{
    const double s = E / 1e6;
    if (s < 1)
        return Fixed(E / 1000.0, Digits) + QStringLiteral(" ms.");
    if (s >= 3600)
        return FormatHours(E) + QStringLiteral(" hrs");
    // Exactly 60 seconds still reads as seconds; hours were taken out above, so minutes here stay
    // below 60.
    if (s > 60)
        return FormatMinutes(E, Digits) + QStringLiteral(" min");
    return Fixed(s, Digits) + QStringLiteral(" Sec.");
}

QString FormatElapsed(std::int64_t E, TResolution Resolution, int Digits)
{
    switch (Resolution) {
    case rsMinutes:
        return FormatMinutes(E, Digits) + QStringLiteral(" min");
    case rsSeconds:
        return Fixed(E / 1e6, Digits) + QStringLiteral(" Sec.");
    case rsMilliSeconds:
        return Fixed(E / 1000.0, Digits) + QStringLiteral(" ms.");
    case rsAutoScale:
        break;
    }
    return FormatAutoScale(E, Digits);
}

TSubTimer::TSubTimer(QWidget *Parent) : QLabel(Parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    setAlignment(Qt::AlignCenter);
}

void TSubTimer::SetDigits(int V)
{
    if (V != FDigits && V >= 0)
        FDigits = V;
}

void TSubTimer::Reset()
{
    FStartTime = 0;
    FAccumulated = 0;
    FRunning = false;
}

void TSubTimer::Start()
{
    // A second Start while running keeps the old start, or the time since then would be lost.
    if (!FRunning)
        FStartTime = Clock();
    FRunning = true;
}

void TSubTimer::Stop()
{
    // Read before FRunning is cleared: once stopped, ElapsedMicroseconds returns only the old
    // total and the current run would be lost.
    FAccumulated = ElapsedMicroseconds();
    FRunning = false;
}

std::int64_t TSubTimer::ElapsedMicroseconds() const
{
    if (!FRunning)
        return FAccumulated;
    return Clock() - FStartTime + FAccumulated;
}

double TSubTimer::Time() const
{
    return ElapsedMicroseconds() / 1e6;
}

void TSubTimer::SetTime(double T)
{
    double us = std::trunc(T * 1e6);
    // A time beyond the 64-bit microsecond range (or not a number) cannot be held.
    if (std::isnan(us))
        us = 0;
    // The bound lies inside the 64-bit range, so the conversion below is defined even for
    // infinity.
    us = std::clamp(us, -9.0e18, 9.0e18);
    const std::int64_t u = std::int64_t(us);
    if (FRunning) {
        // The start is moved back by the wanted time and the total cleared, so that time is not
        // counted twice.
        FStartTime = Clock() - u;
        FAccumulated = 0;
    } else
        FAccumulated = u;
}

void TSubTimer::Display()
{
    setText(FormatElapsed(ElapsedMicroseconds(), FResolution, FDigits));
}
