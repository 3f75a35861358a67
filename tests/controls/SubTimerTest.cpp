/*
 * Tests the stopwatch label: how a time is written at each resolution, and how starting, stopping
 * and setting the time add up. The first test sets times directly, so its results are exact. The
 * second lets real time pass and therefore compares within tolerances. Text changes only when
 * Display is called, so each check of the caption comes after such a call.
 */
#include "subtimer.h"
#include "QtTestApp.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(SubTimer, DisplayFormats)
{
    // Digits are cut, not rounded: 12.3456 ms shows as 12.345. Auto scale keeps exactly 60 seconds
    // in seconds and changes to hours at 3600. Larger units are dropped: 90000 s is 25 hours and
    // shows 1:00:00, and 3725.5 s in minutes shows 02:05.500.
    struct Case {
        const char *name;
        double seconds;
        TResolution resolution;
        int digits;
        const char *expected;
    } cases[] = {
        {"auto below a second", 0.25, rsAutoScale, 3, "250.000 ms."},
        {"auto one second", 1, rsAutoScale, 3, "1.000 Sec."},
        {"auto sixty seconds", 60, rsAutoScale, 3, "60.000 Sec."},
        {"auto minutes", 75, rsAutoScale, 3, "01:15.000 min"},
        {"auto an hour", 3600, rsAutoScale, 3, "1:00:00 hrs"},
        {"auto 25 hours", 90000, rsAutoScale, 3, "1:00:00 hrs"},
        {"seconds", 2.5, rsSeconds, 2, "2.50 Sec."},
        {"milliseconds", 0.0123456, rsMilliSeconds, 3, "12.345 ms."},
        {"minutes drop hours", 3600 + 125.5, rsMinutes, 3, "02:05.500 min"},
        {"minutes, seconds below ten", 5.5, rsMinutes, 1, "00:05.5 min"},
        {"no decimals", 75, rsMinutes, 0, "01:15 min"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TSubTimer timer;
        timer.SetResolution(c.resolution);
        timer.SetDigits(c.digits);
        timer.SetTime(c.seconds);
        timer.Display();
        EXPECT_EQ(timer.text().toStdString(), c.expected);
    }
}

TEST(SubTimer, RunsAddUpAndTimeWritesGoOn)
{
    TSubTimer timer;
    timer.SetResolution(rsAutoScale);
    timer.Reset();
    timer.Start();
    QTest::qWait(250);
    timer.Stop();
    EXPECT_NEAR(timer.Time(), 0.25, 0.1);
    timer.Display();
    EXPECT_TRUE(timer.text().endsWith(" ms.")) << timer.text().toStdString();
    const double first = timer.Time();
    EXPECT_EQ(timer.Time(), first); // stopped: no time passes

    timer.Start();
    timer.Start(); // a running stopwatch keeps its start
    QTest::qWait(50);
    timer.Stop();
    // The second run adds to the first; a Start that cleared the total would leave only about 0.05
    // here.
    EXPECT_GE(timer.Time(), first + 0.05);

    timer.Start();
    timer.SetTime(10);
    EXPECT_TRUE(timer.Running());
    EXPECT_NEAR(timer.Time(), 10, 0.05);
    // Setting the time of a running stopwatch keeps it running from 10 seconds, and none of that
    // time is in the accumulated part.
    EXPECT_EQ(timer.Accumulated(), 0);

    const QString caption = timer.text();
    timer.Reset();
    EXPECT_FALSE(timer.Running());
    EXPECT_EQ(timer.Time(), 0);
    EXPECT_EQ(timer.text(), caption); // the caption waits for Display
}

TEST(SubTimer, NegativeDigitsIgnored)
{
    TSubTimer timer;
    timer.SetDigits(-1);
    EXPECT_EQ(timer.Digits(), 3);
    timer.SetDigits(0);
    EXPECT_EQ(timer.Digits(), 0);
    // The argument is in microseconds: 3723 s = 3600 + 2 * 60 + 3.
    EXPECT_EQ(FormatHours(std::int64_t(3723) * 1000000), "1:02:03");
}

} // namespace
