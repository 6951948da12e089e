// The frame thread: jobs keep to their own grids and meet in one wake-up, Stop waits for a step
// under way, and the thread lives exactly as long as a job does.
#include "vis/TFrameThread.h"

#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;

// Whether a thread of this process carries the frame thread's name.
bool FrameThreadRuns()
{
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "orv-frames")
            return true;
    }
    return false;
}

struct Step {
    char job;
    long long ms;     // on the monotonic clock
    uint64_t wake;    // TFrameThread::Wakes() as the step ran
};
}  // namespace

TEST(FrameThread, JobsKeepTheirGridAndMeetInOneWakeUp)
{
    std::mutex m;
    std::vector<Step> steps;
    const auto record = [&](char job) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            TFrameThread::Clock::now().time_since_epoch()).count();
        std::lock_guard lock(m);
        steps.push_back({ job, now, TFrameThread::Wakes() });
    };
    {
        TFrameThread::Job ticker(20, [&] { record('t'); });
        TFrameThread::Job spectrum(30, [&] { record('s'); });
        ticker.Start();
        spectrum.Start();
        std::this_thread::sleep_for(400ms);
        spectrum.Stop();
        ticker.Stop();
    }
    std::lock_guard lock(m);
    int met = 0, ticks = 0, frames = 0, onGrid = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        (s.job == 't' ? ticks : frames)++;
        // A step runs at its moment, a multiple of its interval, or a little after it on a busy
        // machine.
        onGrid += s.ms % (s.job == 't' ? 20 : 30) < 5;
        if (s.job == 's' && i > 0 && steps[i - 1].job == 't' && steps[i - 1].wake == s.wake) {
            ++met;
            EXPECT_EQ(steps[i - 1].ms / 60, s.ms / 60);  // together on a multiple of 60 ms
        }
    }
    EXPECT_GE(ticks, 10);  // 20 at the pace; fewer on a busy machine
    EXPECT_LE(ticks, 400 / 20 + 2);
    EXPECT_GE(frames, 6);
    EXPECT_LE(frames, 400 / 30 + 2);
    EXPECT_GE(onGrid * 10, int(steps.size()) * 8);
    EXPECT_GE(met, 2);  // the ticker's step and the frame due at the same moment share a wake-up
}

TEST(FrameThread, StopWaitsForTheStepUnderWayAndNoneComesAfter)
{
    std::atomic<int> begun{0}, ended{0};
    TFrameThread::Job slow(10, [&] {
        ++begun;
        std::this_thread::sleep_for(60ms);
        ++ended;
    });
    slow.Start();
    ASSERT_TRUE(TestEnv::WaitFor([&] { return begun.load() > 0; }, 2000));
    slow.Stop();
    EXPECT_EQ(begun.load(), ended.load());  // the step under way ended before Stop returned
    EXPECT_FALSE(slow.Running());
    const int after = begun.load();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(begun.load(), after);
    slow.Start();  // and it goes on when started again
    EXPECT_TRUE(TestEnv::WaitFor([&] { return begun.load() > after; }, 2000));
}

TEST(FrameThread, RunsWhileAJobExists)
{
    ASSERT_FALSE(FrameThreadRuns());
    {
        TFrameThread::Job idle(20, [] {});
        EXPECT_TRUE(FrameThreadRuns());
        TFrameThread::Job other(30, [] {});
    }
    EXPECT_FALSE(FrameThreadRuns());
    TFrameThread::Job again(20, [] {});  // a later job starts it anew
    EXPECT_TRUE(FrameThreadRuns());
}
