/*
 * Builds the Russian texts for the volume, balance and position bars, and decides whether a
 * pointer is near enough to a bar's middle to snap to the centre.
 */
#include "ControlTexts.h"

#include <cstdlib>

QString VolumeText(int position)
{
    return QStringLiteral("Громкость %1 %").arg(qBound(0, position, 10) * 10);
}

QString BalanceText(int position)
{
    if (position == 0)
        return QStringLiteral("Баланс: центр");
    // Positions beyond ±10 are clamped, so -12 reads as left 100 %.
    const int percent = qMin(std::abs(position), 10) * 10;
    return position < 0 ? QStringLiteral("Баланс: влево %1 %").arg(percent)
                        : QStringLiteral("Баланс: вправо %1 %").arg(percent);
}

static QString Clock(int seconds, bool hours)
{
    seconds = qMax(0, seconds);
    const QString ms = QStringLiteral("%1:%2").arg(seconds / 60 % 60, 2, 10, QLatin1Char('0')).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    // Minutes wrap at 60 but hours do not: 3725 s gives 01:02:05 with hours and 02:05 without.
    return hours ? QStringLiteral("%1:").arg(seconds / 3600, 2, 10, QLatin1Char('0')) + ms : ms;
}

QString PositionText(int seconds, int lengthSeconds)
{
    const bool hours = seconds >= 3600 || lengthSeconds >= 3600;
    if (lengthSeconds <= 0)
        return QStringLiteral("Позиция ") + Clock(seconds, hours);
    return QStringLiteral("Позиция %1 из %2").arg(Clock(seconds, hours), Clock(lengthSeconds, hours));
}

bool NearCentre(int x, int width, int handle, int steps)
{
    if (steps <= 0 || width <= handle)
        return false;
    // With width 110, handle 10 and 10 steps, a step is 10 px, so x from 46 to 64 snaps.
    const double step = double(width - handle) / steps;
    return std::abs(x - width / 2.0) < step;
}
