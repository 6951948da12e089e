#include "RadioClock.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {
const QDate DelphiEpoch(1899, 12, 30);
constexpr qint64 MsPerDay = 86400000;
}

double RadioClock::FromDateTime(const QDateTime& utc)
{
    const QDateTime u = utc.toUTC();
    return double(DelphiEpoch.daysTo(u.date())) + double(u.time().msecsSinceStartOfDay()) / MsPerDay;
}

QDateTime RadioClock::ToDateTime(double value)
{
    const qint64 ms = qint64(std::llround(value * MsPerDay));
    const qint64 days = ms >= 0 ? ms / MsPerDay : -((-ms + MsPerDay - 1) / MsPerDay);
    return QDateTime(DelphiEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms - days * MsPerDay)), Qt::UTC);
}

double RadioClock::ClockFromUtc(const QDateTime& utc)
{
    return FromDateTime(utc) + HourOffset * OneHour;
}

quint8 RadioClock::HourOf(double value)
{
    return quint8(ToDateTime(value).time().hour());
}

double RadioClock::NextHour(double value)
{
    const QDateTime t = ToDateTime(value + OneHour);
    return FromDateTime(QDateTime(t.date(), QTime(t.time().hour(), 0), Qt::UTC));
}

bool RadioClock::HourRunning(double endTime, double now)
{
    return endTime - now > 1e-9;  // about 0.1 ms
}

QString RadioClock::CountdownText(double left, const QString& longTimeFormat)
{
    QString format = longTimeFormat;
    // The time zone field ("t", "tt", "ttt", ...) and the blanks around it go.
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    if (format.trimmed().isEmpty())
        format = QStringLiteral("H:mm:ss");
    // Truncated as a time of day is: 59:59.6 left reads 59:59. The small allowance keeps a whole
    // second that the date-time arithmetic left a hair short from losing a second.
    const int seconds = int(std::floor(qMax(0.0, left) * 86400.0 + 1e-6)) % 86400;
    return QLocale::system().toString(QTime(0, 0).addSecs(seconds), format.trimmed());
}

QString RadioClock::SystemLongTimeFormat()
{
    return QLocale::system().timeFormat(QLocale::LongFormat);
}
