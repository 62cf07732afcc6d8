#include "framework/timer.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <vector>

namespace iplug
{

namespace
{

// Every live timer of the process. Created and destroyed on the UI thread, so the lock is
// never contended by the audio thread.
struct TimerRegistry
{
    std::mutex mutex;
    std::vector<Timer*> timers;
};

TimerRegistry& Registry()
{
    static TimerRegistry registry;
    return registry;
}

} // namespace

Timer::Timer(ITimerFunction func, uint32_t intervalMs)
    : mFunction(std::move(func)), mIntervalMs(intervalMs)
{
    TimerRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    registry.timers.push_back(this);
}

Timer::~Timer()
{
    TimerRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto& timers = registry.timers;
    timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
}

void Timer::Fire()
{
    if (mRunning && mFunction) mFunction(*this);
}

uint64_t Timer::NowMs()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int Timer::FireDue(uint64_t nowMs)
{
    std::vector<Timer*> due;
    uint64_t nextDue = nowMs + 1000;
    {
        TimerRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        for (Timer* timer : registry.timers)
        {
            if (!timer->mRunning) continue;
            if (timer->mNextDueMs <= nowMs)
            {
                due.push_back(timer);
                timer->mNextDueMs = nowMs + timer->mIntervalMs;
            }
            nextDue = std::min(nextDue, timer->mNextDueMs);
        }
    }
    // Callbacks run outside the lock: one may create or destroy timers. A timer destroyed by
    // an earlier callback in this round is skipped.
    for (Timer* timer : due)
    {
        bool alive;
        {
            TimerRegistry& registry = Registry();
            std::lock_guard<std::mutex> lock(registry.mutex);
            alive = std::find(registry.timers.begin(), registry.timers.end(), timer) !=
                    registry.timers.end();
        }
        if (alive) timer->Fire();
    }
    return static_cast<int>(nextDue - nowMs);
}

} // namespace iplug
