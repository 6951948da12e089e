/*
 * Tests RadioClock's schedule clock, which runs five hours ahead of UTC with no daylight saving.
 * Each test starts from a UTC time converted by ClockFromUtc and checks the hour, the next hour
 * boundary, countdown text and hour-end detection against it.
 */
#include "app/RadioClock.h"

#include <gtest/gtest.h>

namespace {
// The trailing Z makes the parsed time UTC.
QDateTime Utc(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs);
}
}

TEST(RadioClock, HoursOfTheScheduleAreUtcPlusFive)
{
    struct Case {
        const char* utc;
        int hour;
        const char* nextHour;
    };
    // ToDateTime shows the schedule's own time: 09:37:01Z is 14:37:01, so the hour is 14 and the
    // next hour is 15:00. The 18:59:59.600 case checks that milliseconds never round up into hour
    // 0.
    const Case cases[] = {
        { "2026-12-16T09:37:01Z", 14, "2026-12-16T15:00:00.000Z" },
        { "2026-12-16T18:59:59.600Z", 23, "2026-12-17T00:00:00.000Z" },
        { "2026-12-16T19:00:00Z", 0, "2026-12-17T01:00:00.000Z" },
        { "2026-12-31T23:30:00Z", 4, "2027-01-01T05:00:00.000Z" },
        { "2026-07-01T12:00:00Z", 17, "2026-07-01T18:00:00.000Z" },  // no daylight saving
    };
    for (const Case& c : cases) {
        const double clock = RadioClock::ClockFromUtc(Utc(c.utc));
        EXPECT_EQ(RadioClock::HourOf(clock), c.hour) << c.utc;
        EXPECT_EQ(RadioClock::ToDateTime(RadioClock::NextHour(clock)).toString(Qt::ISODateWithMs),
                  QString::fromLatin1(c.nextHour))
            << c.utc;
    }
}

TEST(RadioClock, CountdownUsesTheLongTimeFormatWithoutTheZone)
{
    // 22 min 59 s; the formats check hour padding and that the zone marker t is dropped.
    const double left = 22 * 60 * RadioClock::OneSecond + 59 * RadioClock::OneSecond;
    EXPECT_EQ(RadioClock::CountdownText(left, "H:mm:ss"), "0:22:59");
    EXPECT_EQ(RadioClock::CountdownText(left, "HH:mm:ss t"), "00:22:59");
    EXPECT_EQ(RadioClock::CountdownText(left, "h:mm:ss AP t"), "12:22:59 AM");
    EXPECT_EQ(RadioClock::CountdownText(RadioClock::OneHour, "H:mm:ss"), "1:00:00");
}

TEST(RadioClock, AnHourOfOneSecondStepsEndsOnTime)
{
    double now = RadioClock::ClockFromUtc(Utc("2026-12-16T09:00:00Z"));
    const double end = RadioClock::NextHour(now);
    int ticks = 0;
    // The cap stops the loop if HourRunning never ends. From 14:00:00 the hour ends after exactly
    // 3600 one-second steps.
    while (RadioClock::HourRunning(end, now) && ticks < 4000) {
        now += RadioClock::OneSecond;
        ++ticks;
    }
    EXPECT_EQ(ticks, 3600);
}
