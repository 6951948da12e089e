// The common frame clock: timers whose ticks fall together tick in one wake-up, in the order
// they were created; stopping or deleting a timer from a slot is safe.
#include "vis/TFrameTimer.h"

#include "support/TestEnv.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {
// Records the ticks of timers and whether each came in the same pass of the clock as the tick
// before it (no event was processed in between).
struct Recorder {
    struct Tick {
        char who;
        bool sameWake;
    };
    std::vector<Tick> ticks;
    bool inWake = false;

    void Record(char who)
    {
        ticks.push_back({who, inWake});
        if (!inWake) {
            inWake = true;
            QTimer::singleShot(0, [this] { inWake = false; });  // runs once the clock's pass is over
        }
    }
    int Count(char who) const
    {
        int n = 0;
        for (const Tick& t : ticks)
            n += t.who == who;
        return n;
    }
};
}  // namespace

TEST(TFrameTimer, TimersOfTwentyAndThirtyMsMeetEverySixtyMsInOneWake)
{
    Recorder rec;
    TFrameTimer ticker, spectrum;
    ticker.setInterval(20);
    spectrum.setInterval(30);
    QObject::connect(&ticker, &TFrameTimer::timeout, [&] { rec.Record('t'); });
    QObject::connect(&spectrum, &TFrameTimer::timeout, [&] { rec.Record('s'); });
    spectrum.start();  // started first, still ticks after the timer created before it
    ticker.start();
    EXPECT_TRUE(ticker.isActive());
    ASSERT_TRUE(TestEnv::WaitFor([&] { return rec.Count('s') >= 12; }, 20000));
    ticker.stop();
    spectrum.stop();

    int shared = 0;
    for (size_t i = 0; i < rec.ticks.size(); ++i) {
        if (!rec.ticks[i].sameWake)
            continue;
        ++shared;
        // Within a wake the timer created first comes first, and each timer ticks once.
        EXPECT_EQ(rec.ticks[i - 1].who, 't') << i;
        EXPECT_EQ(rec.ticks[i].who, 's') << i;
    }
    // Every second spectrum tick falls on a ticker tick (more when the machine is slow and
    // ticks come late together); never is a spectrum tick alone on each of the grid's meetings.
    EXPECT_GE(shared, rec.Count('s') / 2 - 1);
    EXPECT_LE(shared, rec.Count('s'));
    // Together they wake the program less often than they tick.
    int wakes = 0;
    for (const auto& t : rec.ticks)
        wakes += !t.sameWake;
    EXPECT_LT(wakes, int(rec.ticks.size()));
}

TEST(TFrameTimer, StopOrDeleteFromASlotAndRestart)
{
    auto first = std::make_unique<TFrameTimer>();
    TFrameTimer second;
    first->setInterval(10);
    second.setInterval(10);
    int firstTicks = 0, secondTicks = 0;
    // The first timer deletes itself in its slot (the second, on the same grid, is often due in
    // that same wake); the clock never touches the deleted timer again and the second ticks on.
    QObject::connect(first.get(), &TFrameTimer::timeout, [&] {
        ++firstTicks;
        first.reset();
    });
    QObject::connect(&second, &TFrameTimer::timeout, [&] {
        if (++secondTicks == 3)
            second.stop();
    });
    first->start();
    second.start();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return secondTicks >= 3; }, 10000));
    EXPECT_EQ(firstTicks, 1);
    EXPECT_FALSE(second.isActive());
    TestEnv::WaitFor([] { return false; }, 100);  // a while for ticks that must not come
    EXPECT_EQ(secondTicks, 3);  // stopped from its own slot: no more ticks

    second.start();
    EXPECT_TRUE(second.isActive());
    EXPECT_EQ(second.interval(), 10);
    ASSERT_TRUE(TestEnv::WaitFor([&] { return secondTicks >= 4; }, 10000));
}
