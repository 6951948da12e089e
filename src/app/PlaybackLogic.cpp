/*
 * Row, seek-bar and scroll arithmetic for the player's lists. Each function takes plain numbers
 * and returns a value, and none keeps state or touches a widget. The random choices draw only from
 * the generator the caller passes in.
 */
#include "app/PlaybackLogic.h"

#include <QRandomGenerator>
#include <QUrl>

namespace PlaybackLogic {

int RandomRow(int count, QRandomGenerator& rng)
{
    // bounded(n) gives 0 to n - 1. A list of one row (or none) gets 0 without drawing a number.
    return count <= 1 ? 0 : int(rng.bounded(quint32(count)));
}

RowChoice NextRow(int current, int count, bool loop, bool random, bool endFlag,
                  QRandomGenerator& rng)
{
    if (count <= 0)
        return {};
    if (random)
        return {RowChoice::Play, RandomRow(count, rng)};
    if (current < count - 1)
        return {RowChoice::Play, current + 1};
    if (current == count - 1) {
        if (loop)
            return {RowChoice::Play, 0};
        // For example, current 4 of 5 rows without loop: when the entry has ended the player
        // stops, and a button press does nothing.
        return endFlag ? RowChoice{RowChoice::Stop, -1} : RowChoice{};
    }
    return {};  // beyond the last row
}

RowChoice PreviousRow(int current, int count, bool loop, bool random, QRandomGenerator& rng)
{
    if (count <= 0)
        return {};
    if (random)
        return {RowChoice::Play, RandomRow(count, rng)};
    // For example, current 7 in a list now 5 long plays row 4. Current equal to count also reaches
    // row 4, through the next test.
    if (current > count)  // beyond the end of a list that became shorter
        return {RowChoice::Play, count - 1};
    if (current > 0)
        return {RowChoice::Play, current - 1};
    if (loop)
        return {RowChoice::Play, count - 1};
    return {};
}

int PlayableRow(int current, int count)
{
    if (count <= 0)
        return -1;
    if (current < 0)
        return 0;
    return current < count ? current : count - 1;
}

bool SkipNeedsLoop(int current, int count, bool loop)
{
    return count > 0 && current == count - 1 && !loop;
}

std::optional<int> SeekPositionFromClick(int x, int width, int maximum)
{
    if (!(x > 0 && x < width))
        return std::nullopt;
    // The product in 64 bits: a long stream times a wide bar would overflow 32.
    const qint64 product = qint64(maximum) * x;
    // For example, maximum 3600, width 200, x 50: 180000 / 200 = 900.
    return int(double(product) / width);
}

int ScrollDeltaForRow(int rowTop, int viewHeight)
{
    // For example, rowTop 5 scrolls by -15 (up). With viewHeight 300, rowTop 290 lies past 280 and
    // scrolls by 270.
    if (rowTop < RowTopLimit || rowTop > viewHeight - RowMargin)
        return rowTop - RowMargin;
    return 0;
}

bool InInfoColumn(int x, int columnsBefore, int lastWidth)
{
    return x > columnsBefore && x < columnsBefore + lastWidth;
}

int WholeSeconds(double seconds)
{
    if (!(seconds > 0))
        return 0;
    // NaN fails the test above and gives 0. Readings at or beyond the int range are clamped
    // instead of overflowing the cast.
    return seconds >= 2147483647.0 ? 2147483647 : int(seconds);
}

}  // namespace PlaybackLogic
