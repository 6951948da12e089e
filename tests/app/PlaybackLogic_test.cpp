// Row choices, seek and scroll arithmetic of the playback, without a window.
#include "app/PlaybackLogic.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

#include <set>

using namespace PlaybackLogic;
using K = RowChoice::Kind;

namespace {
struct RowCase
{
    int current, count;
    bool loop, endFlag;
    RowChoice want;
};
}  // namespace

TEST(PlaybackLogic, NextRowInOrder)
{
    const RowCase cases[] = {
        {0, 0, false, false, {}},                 // empty list
        {0, 0, true, true, {}},
        {0, 1, false, false, {}},                 // one row, button: nothing
        {0, 1, false, true, {K::Stop, -1}},       // one row ended: stop
        {0, 1, true, true, {K::Play, 0}},         // one row with loop: again
        {0, 2, false, false, {K::Play, 1}},
        {1, 2, false, false, {}},                 // last row, button, no loop: keeps playing
        {1, 2, false, true, {K::Stop, -1}},       // last row ended, no loop: stop
        {1, 2, true, false, {K::Play, 0}},        // last row with loop: first
        {1, 2, true, true, {K::Play, 0}},
        {5, 40, false, true, {K::Play, 6}},
        {39, 40, false, true, {K::Stop, -1}},
        {39, 40, true, false, {K::Play, 0}},
        {41, 40, true, true, {}},                 // beyond the last row (a shorter list came)
    };
    QRandomGenerator rng(1);
    for (const RowCase& c : cases)
        EXPECT_EQ(NextRow(c.current, c.count, c.loop, false, c.endFlag, rng), c.want)
            << c.current << " of " << c.count << " loop " << c.loop << " end " << c.endFlag;
}

TEST(PlaybackLogic, PreviousRowInOrder)
{
    const RowCase cases[] = {
        {0, 0, true, false, {}},
        {0, 1, false, false, {}},
        {0, 1, true, false, {K::Play, 0}},
        {1, 2, false, false, {K::Play, 0}},
        {0, 2, false, false, {}},                 // row 0 without loop: nothing
        {0, 2, true, false, {K::Play, 1}},        // row 0 with loop: last row
        {0, 40, true, false, {K::Play, 39}},
        {41, 40, false, false, {K::Play, 39}},    // beyond the end: the last row
        {40, 40, false, false, {K::Play, 39}},
    };
    QRandomGenerator rng(1);
    for (const RowCase& c : cases)
        EXPECT_EQ(PreviousRow(c.current, c.count, c.loop, false, rng), c.want)
            << c.current << " of " << c.count << " loop " << c.loop;
}

TEST(PlaybackLogic, RandomReachesEveryRowIncludingTheLast)
{
    QRandomGenerator rng(7);
    for (int n : {1, 2, 5}) {
        std::set<int> next, previous;
        for (int i = 0; i < 400; ++i) {
            const RowChoice a = NextRow(n - 1, n, false, true, true, rng);
            const RowChoice b = PreviousRow(0, n, false, true, rng);
            ASSERT_EQ(a.kind, K::Play);  // random never stops at the end of the list
            ASSERT_EQ(b.kind, K::Play);
            next.insert(a.row);
            previous.insert(b.row);
        }
        std::set<int> all;
        for (int r = 0; r < n; ++r)
            all.insert(r);
        EXPECT_EQ(next, all) << n;
        EXPECT_EQ(previous, all) << n;
    }
    EXPECT_EQ(NextRow(0, 0, false, true, true, rng), RowChoice{});
}

TEST(PlaybackLogic, PlayableRowFallsBackToTheLastRow)
{
    const int cases[][3] = {{0, 0, -1}, {3, 0, -1}, {0, 1, 0}, {5, 1, 0},
                            {2, 3, 2}, {7, 3, 2}, {-1, 3, 0}};
    for (auto& c : cases)
        EXPECT_EQ(PlayableRow(c[0], c[1]), c[2]) << c[0] << " of " << c[1];
}

TEST(PlaybackLogic, StreamErrorOnTheLastRowSkipsThroughTheLoop)
{
    EXPECT_TRUE(SkipNeedsLoop(2, 3, false));
    EXPECT_FALSE(SkipNeedsLoop(2, 3, true));   // loop already does it
    EXPECT_FALSE(SkipNeedsLoop(1, 3, false));
    EXPECT_TRUE(SkipNeedsLoop(0, 1, false));
    EXPECT_FALSE(SkipNeedsLoop(0, 0, false));
    // With loop forced on, next from the last row is row 0 whatever the end flag.
    QRandomGenerator rng(1);
    EXPECT_EQ(NextRow(2, 3, true, false, false, rng), (RowChoice{K::Play, 0}));
}

TEST(PlaybackLogic, SeekFromMouseRelease)
{
    EXPECT_EQ(SeekPositionFromClick(119, 238, 300), 150);
    EXPECT_EQ(SeekPositionFromClick(1, 238, 300), 1);
    EXPECT_EQ(SeekPositionFromClick(237, 238, 300), 298);
    EXPECT_EQ(SeekPositionFromClick(0, 238, 300), std::nullopt);    // on the border
    EXPECT_EQ(SeekPositionFromClick(238, 238, 300), std::nullopt);
    EXPECT_EQ(SeekPositionFromClick(-5, 238, 300), std::nullopt);
    EXPECT_EQ(SeekPositionFromClick(10, 0, 300), std::nullopt);     // a bar without width
    EXPECT_EQ(SeekPositionFromClick(200, 238, 20000000), 16806722); // no 32-bit overflow
}

TEST(PlaybackLogic, ScrollRuleUsesTenPixelsAndRowMargin)
{
    const int cases[][3] = {
        {30, 200, 0},      // in view
        {10, 200, 0},      // on the upper limit: stays
        {9, 200, -11},     // above: comes to 20 px below the top
        {-150, 200, -170},
        {180, 200, 0},     // just at height - RowMargin
        {181, 200, 161},   // below: scrolled so that it lies 20 px below the top
        {2000, 200, 1980},
    };
    for (auto& c : cases)
        EXPECT_EQ(ScrollDeltaForRow(c[0], c[1]), c[2]) << c[0];
}

TEST(PlaybackLogic, InfoColumnBordersAreOutside)
{
    EXPECT_FALSE(InInfoColumn(300, 300, 40));
    EXPECT_TRUE(InInfoColumn(301, 300, 40));
    EXPECT_TRUE(InInfoColumn(339, 300, 40));
    EXPECT_FALSE(InInfoColumn(340, 300, 40));
    EXPECT_FALSE(InInfoColumn(10, 300, 40));
}
