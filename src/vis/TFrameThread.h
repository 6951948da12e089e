#pragma once
// Animation steps on one thread of the program's own, drawn straight into native windows (X11):
// the ticker's steps and the spectrum's frames. A step that needs nothing of the toolkit need not
// wake the event loop; and steps of different animations due at the same moment run in the same
// wake-up of this thread, their pictures reaching the X server in one write. Each job ticks on
// the multiples of its own interval on the monotonic clock, the grid of TFrameTimer, so the
// ticker (20 ms) and the spectrum (30 ms) meet every 60 ms. A step that comes late is not
// repeated: the next one keeps to the grid.
//
// The thread runs while a job exists. A job is made, started and stopped on the thread that owns
// the animation (the UI thread); its step runs on the frame thread, never two at once, and Stop
// returns only once no step of the job runs, so the owner may then change what the step uses.
#include <chrono>
#include <cstdint>
#include <functional>

class TFrameThread {
public:
    using Clock = std::chrono::steady_clock;

    class Job {
    public:
        Job(int intervalMs, std::function<void()> step);
        ~Job();  // stops it; the last job ends the thread
        Job(const Job&) = delete;
        Job& operator=(const Job&) = delete;

        // Steps from the next multiple of the interval on (again from there when running).
        void Start();
        // No step runs once it returns (a step under way ends first).
        void Stop();
        bool Running() const;

    private:
        friend class TFrameThread;
        int FInterval;
        std::function<void()> FStep;
        bool FRunning = false;     // guarded by the thread's lock
        Clock::time_point FDue{};  // next step, on the grid
    };

    // Wake-ups of the thread that ran at least one step, since the program started. For tests
    // and benchmarks.
    static uint64_t Wakes();

private:
    class Thread;
};
