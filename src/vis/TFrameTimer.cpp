#include "vis/TFrameTimer.h"

#include "platform/NativeBlitter.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {
// A timer due this close ahead ticks with the others now (the clock counts whole milliseconds).
constexpr qint64 kEarly = 1;
}

// The common clock: one precise timer armed for the earliest tick that is due. It repeats at the
// last gap it was given, so while that gap stays (the ticker alone, every 20 ms) it is never
// armed again; the grid is counted on the monotonic clock itself, so the ticks of other
// programs' and the toolkit's timers at round times can fall in the same wake-up.
class TFrameClock : public QObject {
public:
    static TFrameClock& Instance()
    {
        static TFrameClock* clock = new TFrameClock;  // lives as long as the program
        return *clock;
    }

    // Milliseconds on the monotonic clock.
    static qint64 Now()
    {
        QElapsedTimer t;
        t.start();
        return t.msecsSinceReference();
    }

    void Add(TFrameTimer* t) { FTimers.push_back(t); }
    void Remove(TFrameTimer* t)
    {
        FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), t), FTimers.end());
        std::replace(FDue.begin(), FDue.end(), t, static_cast<TFrameTimer*>(nullptr));  // deleted mid-tick
    }

    // The next multiple of `interval` after `now`.
    static qint64 NextOnGrid(qint64 now, int interval) { return (now / interval + 1) * interval; }

    void Arm()
    {
        qint64 next = -1;
        for (const TFrameTimer* t : FTimers)
            if (t->FActive && (next < 0 || t->FDue < next))
                next = t->FDue;
        if (next < 0) {
            FTimer.stop();
            FArmedFor = -1;
            return;
        }
        if (FTimer.isActive() && FArmedFor == next)
            return;  // the repeating timer comes then anyway
        const int gap = int(std::clamp<qint64>(next - Now(), 0, 1 << 30));
        FTimer.start(std::max(gap, 1));
        FArmedFor = next;
    }

private:
    TFrameClock()
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        connect(&FTimer, &QTimer::timeout, this, &TFrameClock::Tick);
    }

    void Tick()
    {
        const qint64 now = Now();
        // The repeating timer's next tick: one interval on, or one interval from now when this
        // one came more than an interval late (the toolkit skips the missed ones).
        const qint64 late = now - FArmedFor;
        FArmedFor = late >= FTimer.interval() ? -1 : FArmedFor + FTimer.interval();
        // Who is due now, in creation order; their next ticks are set before any of them runs,
        // so a slot that stops or starts a timer sees a consistent state.
        FDue.clear();
        for (TFrameTimer* t : FTimers) {
            if (!t->FActive || t->FDue > now + kEarly)
                continue;
            t->FDue = NextOnGrid(std::max(now, t->FDue), t->FInterval);
            FDue.push_back(t);
        }
        {
            // The pictures of this tick reach the X server in one write.
            NativeBlitter::Batch batch;
            for (size_t i = 0; i < FDue.size(); ++i)  // a slot may delete a later timer
                if (TFrameTimer* t = FDue[i]; t && t->FActive)
                    emit t->timeout();
        }
        FDue.clear();
        Arm();
    }

    QTimer FTimer;
    qint64 FArmedFor = -1;               // when FTimer comes next, -1 unknown
    std::vector<TFrameTimer*> FTimers;   // in creation order
    std::vector<TFrameTimer*> FDue;      // due in the tick running now; null once deleted
};

TFrameTimer::TFrameTimer(QObject* parent)
    : QObject(parent)
{
    TFrameClock::Instance().Add(this);
}

TFrameTimer::~TFrameTimer()
{
    TFrameClock& clock = TFrameClock::Instance();
    clock.Remove(this);
    if (FActive)
        clock.Arm();
}

void TFrameTimer::setInterval(int ms)
{
    FInterval = std::max(ms, 1);
    if (FActive)
        start();
}

void TFrameTimer::start()
{
    TFrameClock& clock = TFrameClock::Instance();
    FInterval = std::max(FInterval, 1);
    FActive = true;
    FDue = TFrameClock::NextOnGrid(clock.Now(), FInterval);
    clock.Arm();
}

void TFrameTimer::stop()
{
    if (!FActive)
        return;
    FActive = false;
    TFrameClock::Instance().Arm();
}
