#pragma once
// A wake-up for a sleeping thread that a real-time thread (the output callback) can give without
// taking a lock, and that is not lost when it is given before the sleeper waits. A POSIX
// semaphore; timed waits run on the steady clock, so a change of the wall clock moves nothing.
#include <semaphore.h>

#include <cerrno>
#include <ctime>

class Wakeup {
public:
    Wakeup() { sem_init(&sem, 0, 0); }
    ~Wakeup() { sem_destroy(&sem); }
    Wakeup(const Wakeup&) = delete;
    Wakeup& operator=(const Wakeup&) = delete;

    // Any thread; never blocks.
    void Post() { sem_post(&sem); }

    // Sleeps until posted or until `seconds` have passed (negative: no limit), then takes every
    // wake-up given meanwhile. One thread waits at a time.
    void Wait(double seconds)
    {
        if (seconds < 0) {
            while (sem_wait(&sem) != 0 && errno == EINTR) {
            }
        } else {
            timespec until{};
            clock_gettime(CLOCK_MONOTONIC, &until);
            const long long ns = until.tv_nsec + (long long)(seconds * 1e9);
            until.tv_sec += time_t(ns / 1000000000);
            until.tv_nsec = long(ns % 1000000000);
            while (sem_clockwait(&sem, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
            }
        }
        while (sem_trywait(&sem) == 0) {
        }
    }

private:
    sem_t sem;
};
