#pragma once
// Measures how long the UI thread's event loop goes without turning: a 1 ms timer on the thread
// that creates the probe records the longest gap between two of its ticks. A gap is a time the
// window could not have repainted. On a busy machine a gap also holds the time the thread waited
// for a processor; LongestBusyMs is the processor time the thread itself spent within one gap, so
// it shows slow work on the thread whatever else runs.
//
//   StallProbe probe;                 // starts ticking
//   ... run the event loop while the work happens ...
//   EXPECT_LT(probe.LongestGapMs(), 100);
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <time.h>

class StallProbe : public QObject {
public:
    StallProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            const qint64 now = FClock.nsecsElapsed();
            const qint64 cpu = ThreadCpuNs();
            FLongestNs = std::max(FLongestNs, now - FLastNs);
            FBusiestNs = std::max(FBusiestNs, cpu - FLastCpuNs);
            FLastNs = now;
            FLastCpuNs = cpu;
            ++FTicks;
        });
        Restart();
    }
    // Forgets the gaps so far and starts again.
    void Restart()
    {
        FClock.start();
        FLastNs = 0;
        FLongestNs = 0;
        FLastCpuNs = ThreadCpuNs();
        FBusiestNs = 0;
        FTicks = 0;
        FTimer.start();
    }
    double LongestGapMs() const { return FLongestNs / 1e6; }
    double LongestBusyMs() const { return FBusiestNs / 1e6; }
    int Ticks() const { return FTicks; }

private:
    static qint64 ThreadCpuNs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastNs = 0;
    qint64 FLongestNs = 0;
    qint64 FLastCpuNs = 0;
    qint64 FBusiestNs = 0;
    int FTicks = 0;
};
