#pragma once
// A panel that works as a stopwatch with microsecond resolution and shows the
// measured time as its caption when asked (Display); it never updates by itself.
#include <QLabel>
#include <QString>
#include <cstdint>

enum TResolution { rsMinutes, rsSeconds, rsMilliSeconds, rsAutoScale };

// The caption texts for E microseconds with Digits decimals.
// "mm:ss.ddd" of the time within the hour (hours are not shown).
QString FormatMinutes(std::int64_t E, int Digits);
// "h:mm:ss" of the time within the day; milliseconds are dropped.
QString FormatHours(std::int64_t E);
// Below a second "... ms.", up to a minute "... Sec.", below an hour "... min",
// from an hour on "... hrs".
QString FormatAutoScale(std::int64_t E, int Digits);
QString FormatElapsed(std::int64_t E, TResolution Resolution, int Digits);

class TSubTimer : public QLabel {
  public:
    explicit TSubTimer(QWidget *Parent = nullptr);

    TResolution Resolution() const { return FResolution; }
    void SetResolution(TResolution R) { FResolution = R; }
    int Digits() const { return FDigits; }
    // Ignored when negative; the caption is not refreshed.
    void SetDigits(int V);
    // Seconds measured; writing it makes the stopwatch go on from that time.
    double Time() const;
    void SetTime(double T);
    bool Running() const { return FRunning; }
    std::int64_t StartTime() const { return FStartTime; }
    std::int64_t Accumulated() const { return FAccumulated; }

    void Reset();
    void Start();
    void Stop();
    std::int64_t ElapsedMicroseconds() const;
    // Caption := the elapsed time in the chosen resolution.
    void Display();

  private:
    TResolution FResolution = rsMilliSeconds;
    int FDigits = 3;
    bool FRunning = false;
    std::int64_t FStartTime = 0;
    std::int64_t FAccumulated = 0;
};
