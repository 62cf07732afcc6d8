/*
 * Runs a single-threaded loop over poll(). File descriptors and timers are kept in maps keyed by
 * descriptor and by timer id. One RunOnce pass waits no longer than the nearest timer, calls the
 * handlers of the ready descriptors, then fires the due timers. Each handler is copied and its
 * entry looked up again by key, so handlers may add or remove entries during a pass. Run repeats
 * passes until Quit, or until no handlers remain.
 */
#include "framework/graphics/platform/PollRunLoop.h"

#include "framework/timer.h"

#include <poll.h>

#include <algorithm>

namespace iplug
{
namespace igraphics
{

bool PollRunLoop::AddFdHandler(int fd, FdHandler handler)
{
    if (fd < 0 || !handler) return false;
    mFds[fd] = std::move(handler);
    return true;
}

void PollRunLoop::RemoveFdHandler(int fd)
{
    mFds.erase(fd);
}

int PollRunLoop::AddTimer(uint32_t intervalMs, TimerHandler handler)
{
    if (!handler) return 0;
    const int id = mNextTimerId++;
    // The interval is clamped to at least 1, but the first due time uses the raw value:
    // AddTimer(0, h) is due at once, then every 1 ms.
    mTimers[id] = TimerEntry{std::max<uint32_t>(1, intervalMs), NowMs() + intervalMs,
                             std::move(handler)};
    return id;
}

void PollRunLoop::RemoveTimer(int timerId)
{
    mTimers.erase(timerId);
}

void PollRunLoop::RunOnce(int timeoutMs)
{
    uint64_t now = NowMs();
    for (const auto& entry : mTimers)
    {
        const int untilDue =
            entry.second.dueMs > now ? static_cast<int>(entry.second.dueMs - now) : 0;
        timeoutMs = std::min(timeoutMs, untilDue);
    }

    std::vector<pollfd> fds;
    for (const auto& entry : mFds)
        fds.push_back(pollfd{entry.first, POLLIN, 0});
    // A negative timeout, which poll takes as waiting forever, becomes a check that does not
    // block.
    const int ready = Wait(fds.data(), fds.size(), std::max(0, timeoutMs));
    if (ready > 0)
    {
        for (const pollfd& p : fds)
        {
            if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            auto found = mFds.find(p.fd);
            if (found == mFds.end()) continue; // removed by an earlier handler
            FdHandler handler = found->second;
            handler(p.fd);
        }
    }

    now = NowMs();
    std::vector<int> due;
    for (const auto& entry : mTimers)
    {
        if (entry.second.dueMs <= now) due.push_back(entry.first);
    }
    for (int id : due)
    {
        auto found = mTimers.find(id);
        if (found == mTimers.end()) continue;
        // The next due time counts from now, so a late timer fires once rather than catching up.
        found->second.dueMs = now + found->second.intervalMs;
        TimerHandler handler = found->second.handler;
        handler();
    }
}

uint64_t PollRunLoop::NowMs() const
{
    return Timer::NowMs();
}

int PollRunLoop::Wait(pollfd* fds, nfds_t count, int timeoutMs)
{
    return poll(fds, count, timeoutMs);
}

void PollRunLoop::Run()
{
    mQuit = false;
    while (!mQuit && !Empty())
        RunOnce(1000);
}

PollRunLoop& DefaultRunLoop()
{
    static PollRunLoop loop;
    return loop;
}

} // namespace igraphics
} // namespace iplug
