// The value texts of the player's bars and the balance bar's sticky centre.
#include "app/ControlTexts.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

TEST(ControlTexts, BarValues)
{
    EXPECT_EQ(VolumeText(7), QStringLiteral("Громкость 70 %"));
    EXPECT_EQ(VolumeText(0), QStringLiteral("Громкость 0 %"));
    EXPECT_EQ(VolumeText(10), QStringLiteral("Громкость 100 %"));
    EXPECT_EQ(BalanceText(0), QStringLiteral("Баланс: центр"));
    EXPECT_EQ(BalanceText(-4), QStringLiteral("Баланс: влево 40 %"));
    EXPECT_EQ(BalanceText(10), QStringLiteral("Баланс: вправо 100 %"));
    EXPECT_EQ(PositionText(65, 200), QStringLiteral("Позиция 01:05 из 03:20"));
    EXPECT_EQ(PositionText(65, 3700), QStringLiteral("Позиция 00:01:05 из 01:01:40"));
    EXPECT_EQ(PositionText(7, 0), QStringLiteral("Позиция 00:07"));
}

TEST(ControlTexts, BalanceCentreIsWithinOneStepOfTheMiddle)
{
    // The balance bar: 61 px, a 9 px handle, 20 steps of 2.6 px; the middle is at 30.5.
    struct Case {
        int x;
        bool centre;
    };
    const Case cases[] = {{30, true}, {31, true}, {28, true}, {33, true}, {27, false}, {34, false},
                          {0, false}, {60, false}};
    for (const Case& c : cases)
        EXPECT_EQ(NearCentre(c.x, 61, 9, 20), c.centre) << c.x;
    EXPECT_FALSE(NearCentre(10, 5, 9, 20));  // no room to move
    EXPECT_FALSE(NearCentre(10, 61, 9, 0));
}
