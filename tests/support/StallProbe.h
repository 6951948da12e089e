#pragma once
// Measures how long the UI thread's event loop goes without turning: a 1 ms timer on the thread
// that creates the probe records the longest gap between two of its ticks. A gap is a time the
// window could not have repainted.
//
//   StallProbe probe;                 // starts ticking
//   ... run the event loop while the work happens ...
//   EXPECT_LT(probe.LongestGapMs(), 100);
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class StallProbe : public QObject {
public:
    StallProbe()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        FTimer.setInterval(1);
        connect(&FTimer, &QTimer::timeout, this, [this] {
            const qint64 now = FClock.nsecsElapsed();
            FLongestNs = std::max(FLongestNs, now - FLastNs);
            FLastNs = now;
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
        FTicks = 0;
        FTimer.start();
    }
    double LongestGapMs() const { return FLongestNs / 1e6; }
    int Ticks() const { return FTicks; }

private:
    QTimer FTimer;
    QElapsedTimer FClock;
    qint64 FLastNs = 0;
    qint64 FLongestNs = 0;
    int FTicks = 0;
};
