#pragma once
// Time as the playback session sees it: the system's UTC clock and one-shot timers on the UI
// thread. The program uses TQtSessionClock; tests drive a fake one by hand.
#include <QDateTime>
#include <functional>

class TSessionClock {
public:
    virtual ~TSessionClock() = default;
    virtual QDateTime UtcNow() const = 0;
    // Calls `fn` once, on the UI thread, `ms` milliseconds from now (0: after the current
    // event). Returns an id above 0 for Cancel.
    virtual int After(int ms, std::function<void()> fn) = 0;
    // A timer that has not fired yet never fires; an unknown or fired id is ignored.
    virtual void Cancel(int id) = 0;
};
