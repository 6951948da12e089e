#pragma once
// Choices of the track and station playback, free of any window so tests can call them
// directly: which row comes next or before, where a click on the seek bar lands, when a list
// must scroll, which links may be opened.
#include <QString>
#include <optional>

class QRandomGenerator;

namespace PlaybackLogic {

constexpr int RowMargin = 20;     // a row scrolled into view lies this many pixels below the top
constexpr int RowTopLimit = 10;   // a row whose top is above this is scrolled into view
constexpr int BarStep = 10;       // volume and balance bars move in steps of 10

// What next/previous does with the list.
struct RowChoice
{
    enum Kind { Nothing, Play, Stop };
    Kind kind = Nothing;
    int row = -1;  // the row to play, for Play
    bool operator==(const RowChoice&) const = default;
};

// A uniformly drawn row, 0 to count - 1 (the current row may come again). count >= 1.
int RandomRow(int count, QRandomGenerator& rng);

// After `current` in a list of `count` rows. `endFlag`: the current entry has just ended, so the
// last row without loop stops the player instead of doing nothing.
RowChoice NextRow(int current, int count, bool loop, bool random, bool endFlag,
                  QRandomGenerator& rng);

// Before `current` in a list of `count` rows.
RowChoice PreviousRow(int current, int count, bool loop, bool random, QRandomGenerator& rng);

// The row play starts from: `current`, or the last row when `current` lies beyond the end of a
// list that became shorter (0 when negative); -1 for an empty list.
int PlayableRow(int current, int count);

// After a stream error on `current`: true when the skip must pass through the loop (the last
// row without loop is followed by row 0).
bool SkipNeedsLoop(int current, int count, bool loop);

// Seek bar position for a mouse release at `x` on a bar `width` pixels wide whose maximum is
// `maximum`; none when the pointer is not strictly inside the bar.
std::optional<int> SeekPositionFromClick(int x, int width, int maximum);

// Pixels to scroll a list view by so that a row whose top lies at `rowTop` (client coordinates,
// header included) comes into view in a view `viewHeight` pixels high; 0 when it is in view.
int ScrollDeltaForRow(int rowTop, int viewHeight);

// The pointer at `x` lies inside the last column, which starts at `columnsBefore` and is
// `lastWidth` wide (borders excluded).
bool InInfoColumn(int x, int columnsBefore, int lastWidth);

// Whole seconds of a player's reading for the seek bar: truncated, never negative, NaN as 0.
int WholeSeconds(double seconds);

}  // namespace PlaybackLogic
