#include "vis/TFrameTimer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <vector>

namespace {
// A timer due this close ahead ticks with the others now (the clock counts whole milliseconds).
constexpr qint64 kEarly = 1;
}

// The common clock: one precise single-shot timer armed for the earliest tick that is due.
class TFrameClock : public QObject {
public:
    static TFrameClock& Instance()
    {
        static TFrameClock* clock = new TFrameClock;  // lives as long as the program
        return *clock;
    }

    qint64 Now() const { return FEpoch.elapsed(); }

    void Add(TFrameTimer* t) { FTimers.push_back(t); }
    void Remove(TFrameTimer* t) { FTimers.erase(std::remove(FTimers.begin(), FTimers.end(), t), FTimers.end()); }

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
            return;
        }
        FTimer.start(int(std::clamp<qint64>(next - Now(), 0, 1 << 30)));
    }

private:
    TFrameClock()
    {
        FEpoch.start();
        FTimer.setSingleShot(true);
        FTimer.setTimerType(Qt::PreciseTimer);
        connect(&FTimer, &QTimer::timeout, this, &TFrameClock::Tick);
    }

    void Tick()
    {
        const qint64 now = Now();
        // Who is due now, in creation order; their next ticks are set before any of them runs,
        // so a slot that stops or starts a timer sees a consistent state.
        std::vector<QPointer<TFrameTimer>> due;
        for (TFrameTimer* t : FTimers) {
            if (!t->FActive || t->FDue > now + kEarly)
                continue;
            t->FDue = NextOnGrid(std::max(now, t->FDue), t->FInterval);
            due.emplace_back(t);
        }
        for (const QPointer<TFrameTimer>& t : due)
            if (t && t->FActive)
                emit t->timeout();
        Arm();
    }

    QElapsedTimer FEpoch;
    QTimer FTimer;
    std::vector<TFrameTimer*> FTimers;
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
