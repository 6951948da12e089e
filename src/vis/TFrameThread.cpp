#include "vis/TFrameThread.h"

#include "platform/NativeBlitter.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace {
using Clock = TFrameThread::Clock;

// A job due this close ahead steps with the others now (the grid counts whole milliseconds).
constexpr auto kEarly = std::chrono::milliseconds(1);

// The next multiple of `interval` ms after `t` on the monotonic clock.
Clock::time_point NextOnGrid(Clock::time_point t, int interval)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return Clock::time_point(std::chrono::milliseconds((ms / interval + 1) * interval));
}

std::atomic<uint64_t> gWakes{0};
}

class TFrameThread::Thread {
public:
    static Thread& Instance()
    {
        static Thread* thread = new Thread;  // lives as long as the program; runs while jobs exist
        return *thread;
    }

    void Add(Job* job)
    {
        std::lock_guard lock(FMutex);
        FJobs.push_back(job);
        if (!FThread.joinable()) {
            FThread = std::thread([this, generation = FGeneration] { Run(generation); });
            pthread_setname_np(FThread.native_handle(), "orv-frames");
        }
    }

    void Remove(Job* job)
    {
        std::thread ended;
        {
            std::unique_lock lock(FMutex);
            StopLocked(job, lock);
            FJobs.erase(std::remove(FJobs.begin(), FJobs.end(), job), FJobs.end());
            std::replace(FDueNow.begin(), FDueNow.end(), job, static_cast<Job*>(nullptr));
            if (!FJobs.empty())
                return;
            ++FGeneration;  // the thread running now ends; a job made meanwhile starts another
            ended = std::move(FThread);
        }
        FChanged.notify_all();
        ended.join();
    }

    void Start(Job* job)
    {
        {
            std::lock_guard lock(FMutex);
            job->FRunning = true;
            job->FDue = NextOnGrid(Clock::now(), job->FInterval);
            FReplan = true;
        }
        FChanged.notify_all();
    }

    void Stop(Job* job)
    {
        std::unique_lock lock(FMutex);
        StopLocked(job, lock);
    }

    bool Running(const Job* job) const
    {
        std::lock_guard lock(FMutex);
        return job->FRunning;
    }

private:
    void StopLocked(Job* job, std::unique_lock<std::mutex>& lock)
    {
        if (job->FRunning) {
            job->FRunning = false;
            FReplan = true;
            FChanged.notify_all();
        }
        if (std::this_thread::get_id() != FRunner)  // a step that stops its own job goes on to its end
            FChanged.wait(lock, [&] { return FCurrent != job; });
    }

    void Run(uint64_t generation)
    {
        std::unique_lock lock(FMutex);
        FRunner = std::this_thread::get_id();
        const auto quit = [&] { return generation != FGeneration; };
        while (!quit()) {
            FReplan = false;
            Clock::time_point next = Clock::time_point::max();
            for (const Job* job : FJobs)
                if (job->FRunning)
                    next = std::min(next, job->FDue);
            if (next == Clock::time_point::max()) {
                FChanged.wait(lock, [&] { return quit() || FReplan; });
                continue;
            }
            if (FChanged.wait_until(lock, next, [&] { return quit() || FReplan; }))
                continue;
            // Who is due now, in the order the jobs were made; their next steps are set first.
            const Clock::time_point now = Clock::now();
            FDueNow.clear();
            for (Job* job : FJobs) {
                if (!job->FRunning || job->FDue > now + kEarly)
                    continue;
                job->FDue = NextOnGrid(std::max(now, job->FDue), job->FInterval);
                FDueNow.push_back(job);
            }
            if (FDueNow.empty())
                continue;
            ++gWakes;
            StepDue(lock);
        }
        if (FRunner == std::this_thread::get_id())
            FRunner = std::thread::id();
    }

    // Runs the steps of FDueNow, each with the lock released; their pictures reach the X server in
    // one write, made without the lock.
    void StepDue(std::unique_lock<std::mutex>& lock)
    {
        {
            NativeBlitter::Batch batch;
            for (size_t i = 0; i < FDueNow.size(); ++i) {
                Job* job = FDueNow[i];
                if (!job || !job->FRunning)
                    continue;  // stopped by its owner meanwhile, or gone
                FCurrent = job;
                lock.unlock();
                try {
                    job->FStep();
                } catch (...) {
                    // A step that fails is left out; the next one tries again.
                }
                lock.lock();
                FCurrent = nullptr;
                FChanged.notify_all();
            }
            FDueNow.clear();
            lock.unlock();
        }
        lock.lock();
    }

    mutable std::mutex FMutex;  // guards the jobs' state and everything below
    std::condition_variable FChanged;
    std::vector<Job*> FJobs;  // in the order they were made
    std::vector<Job*> FDueNow;  // due in the wake-up running now; null once gone
    Job* FCurrent = nullptr;  // the job whose step runs now
    bool FReplan = false;     // a job started or stopped: the wait is planned again
    uint64_t FGeneration = 0; // the thread of an older generation ends
    std::thread::id FRunner;  // the thread running the steps now
    std::thread FThread;
};

TFrameThread::Job::Job(int intervalMs, std::function<void()> step)
    : FInterval(std::max(intervalMs, 1))
    , FStep(std::move(step))
{
    Thread::Instance().Add(this);
}

TFrameThread::Job::~Job()
{
    Thread::Instance().Remove(this);
}

void TFrameThread::Job::Start()
{
    Thread::Instance().Start(this);
}

void TFrameThread::Job::Stop()
{
    Thread::Instance().Stop(this);
}

bool TFrameThread::Job::Running() const
{
    return Thread::Instance().Running(this);
}

uint64_t TFrameThread::Wakes()
{
    return gWakes.load();
}
