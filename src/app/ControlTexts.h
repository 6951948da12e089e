#pragma once
// Texts that tell the value of the player's bars, for their tooltips while they move and for
// screen readers; the balance bar's sticky centre.
#include <QString>

// "Громкость 70 %" for volume bar position 7 (0 to 10).
QString VolumeText(int position);
// "Баланс: центр", "Баланс: влево 40 %", "Баланс: вправо 100 %" for positions 0, -4, 10.
QString BalanceText(int position);
// "Позиция 01:05 из 03:20" (hours shown when either reaches an hour); without a length the
// position alone.
QString PositionText(int seconds, int lengthSeconds);

// Whether a pointer `x` pixels along a bar of `width` pixels, whose handle is `handle` pixels
// long and whose range has `steps` steps, lies within one step of the middle: the balance then
// takes the centre. The centre is thus easy to hit with the mouse; every other position stays
// reachable.
bool NearCentre(int x, int width, int handle, int steps);
