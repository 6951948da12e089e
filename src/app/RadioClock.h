#pragma once
// The schedule clock's arithmetic on date-time values (days since 1899-12-30 as a double, the
// fraction being the time of day). The clock is network time (UTC) plus HourOffset hours.
#include <QDateTime>
#include <QString>

namespace RadioClock {
constexpr int HourOffset = 5;
constexpr double OneSecond = 1.0 / 86400.0;
constexpr double OneHour = 1.0 / 24.0;

double FromDateTime(const QDateTime& utc);  // the UTC wall time as a date-time value
QDateTime ToDateTime(double value);         // and back (UTC)
// The schedule clock for a UTC time: UTC + HourOffset hours.
double ClockFromUtc(const QDateTime& utc);
quint8 HourOf(double value);                // 0..23
// The start of the hour after `value` (value + 1 hour with minutes, seconds, ms cut off).
double NextHour(double value);
// Whether an hour whose end is `endTime` is still running at `now`. A tolerance well under a
// millisecond keeps the sum of 3600 one-second steps from missing the hour by a rounding error.
bool HourRunning(double endTime, double now);
// `left` (a duration) written in `longTimeFormat` without its time-zone field, to the second.
QString CountdownText(double left, const QString& longTimeFormat);
// The system locale's long time format.
QString SystemLongTimeFormat();
}
