#pragma once

#include "framework/graphics/IGraphicsRunLoop.h"

#include <poll.h>

#include <cstdint>
#include <map>
#include <vector>

namespace iplug
{
namespace igraphics
{

// A small run loop for programs without a host: waits with poll() for registered file
// descriptors and timers and calls their handlers. Handlers may add or remove handlers.
//
// Threads: the thread that runs it (the UI thread).
class PollRunLoop : public IRunLoop
{
public:
    bool AddFdHandler(int fd, FdHandler handler) override;
    void RemoveFdHandler(int fd) override;
    int AddTimer(uint32_t intervalMs, TimerHandler handler) override;
    void RemoveTimer(int timerId) override;

    // Waits at most `timeoutMs` (less when a timer is due sooner) and runs what is ready.
    void RunOnce(int timeoutMs);
    // Runs until Quit, or until nothing is registered any more.
    void Run();
    void Quit() { mQuit = true; }
    bool Empty() const { return mFds.empty() && mTimers.empty(); }

protected:
    // The loop's clock and its wait: the monotonic clock and poll(). A loop that keeps its
    // own time (a test's) replaces both, so that time passes only while the loop waits.
    virtual uint64_t NowMs() const;
    virtual int Wait(pollfd* fds, nfds_t count, int timeoutMs);

private:
    struct TimerEntry
    {
        uint32_t intervalMs;
        uint64_t dueMs;
        TimerHandler handler;
    };
    std::map<int, FdHandler> mFds;
    std::map<int, TimerEntry> mTimers;
    int mNextTimerId = 1;
    bool mQuit = false;
};

// The loop that windows opened without a host run loop use. The program that opens them runs
// it (UI thread).
PollRunLoop& DefaultRunLoop();

} // namespace igraphics
} // namespace iplug
