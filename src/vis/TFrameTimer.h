#pragma once
// A repeating timer for on-screen animation (the spectrum's frames, the ticker's steps). All
// frame timers of the program run on one clock: each ticks on the multiples of its own interval
// on the monotonic clock, and timers due at the same moment tick in the same wake-up, in the
// order they were created. So the ticker (every 20 ms) and the spectrum (every 30 ms) meet
// every 60 ms and their pictures reach the screen in one write to the X server, instead of
// waking the program and flushing the window separately. A tick that comes late is not repeated: the next one keeps to
// the grid. The API is the part of QTimer the animations use. UI thread only.
#include <QObject>

class TFrameTimer : public QObject {
    Q_OBJECT
public:
    explicit TFrameTimer(QObject* parent = nullptr);
    ~TFrameTimer() override;

    void setInterval(int ms);
    int interval() const { return FInterval; }
    // First tick at the next multiple of the interval on the common clock (within one interval).
    void start();
    void stop();
    bool isActive() const { return FActive; }

signals:
    void timeout();

private:
    friend class TFrameClock;
    int FInterval = 0;
    bool FActive = false;
    qint64 FDue = 0;  // common clock, ms
};
