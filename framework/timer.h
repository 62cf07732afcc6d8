#pragma once

#include <cstdint>
#include <functional>

namespace iplug
{

// A periodic callback on the user-interface thread. The platform layer drives every live
// timer from its event loop (also while menus and modal dialogs run) by calling FireDue;
// tests call Fire by hand. The audio thread never touches a timer.
class Timer
{
public:
    using ITimerFunction = std::function<void(Timer&)>;

    // The first call of FireDue after creation fires the timer, then every `intervalMs`.
    Timer(ITimerFunction func, uint32_t intervalMs);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void Stop() { mRunning = false; }
    bool IsRunning() const { return mRunning; }
    uint32_t GetInterval() const { return mIntervalMs; }

    // Runs the callback once now (UI thread).
    void Fire();

    // Fires every running timer whose time has come; `nowMs` is a monotonic clock in
    // milliseconds. Returns the milliseconds until the next timer is due (at most 1000).
    static int FireDue(uint64_t nowMs);

    // The monotonic clock that FireDue expects.
    static uint64_t NowMs();

private:
    ITimerFunction mFunction;
    uint32_t mIntervalMs;
    uint64_t mNextDueMs = 0; // 0: due at once
    bool mRunning = true;
};

} // namespace iplug
