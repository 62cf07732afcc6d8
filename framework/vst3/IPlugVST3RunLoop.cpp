/*
 * Bridges the editor's run-loop requests to the host's Linux::IRunLoop. Each fd or timer callback
 * is wrapped in a reference-counted RunLoopHandler, registered with the host and kept in a map
 * keyed by fd or by a generated timer id. The map owns one reference per handler. Removal
 * unregisters the handler from the host, disarms it and drops that reference, so a host that still
 * holds or calls it reaches a no-op. Destruction removes everything before releasing the host
 * loop.
 */
#include "framework/vst3/IPlugVST3RunLoop.h"

#include <atomic>
#include <functional>
#include <utility>

using namespace Steinberg;

namespace iplug
{
namespace vst3_detail
{

// One callback as the host sees it: an event handler or a timer handler. Reference counted,
// because the host may hold it (or be calling it) after we have unregistered it; a disarmed
// handler ignores calls, so a closure whose window is gone never runs.
class RunLoopHandler final : public Linux::IEventHandler, public Linux::ITimerHandler
{
public:
    // Each handler is built for one role only; the other std::function stays empty, so a call in
    // the wrong role does nothing.
    explicit RunLoopHandler(igraphics::IRunLoop::FdHandler onFd) : mOnFd(std::move(onFd)) {}
    explicit RunLoopHandler(igraphics::IRunLoop::TimerHandler onTimer)
        : mOnTimer(std::move(onTimer))
    {
    }

    Linux::IEventHandler* AsEventHandler() { return this; }
    Linux::ITimerHandler* AsTimerHandler() { return this; }
    void Disarm() { mArmed = false; }

    tresult queryInterface(const TUID iid, void** obj) override
    {
        if (!obj) return kInvalidArgument;
        if (FUnknown::iid.matches(iid) || Linux::IEventHandler::iid.matches(iid))
            *obj = static_cast<Linux::IEventHandler*>(this);
        else if (Linux::ITimerHandler::iid.matches(iid))
            *obj = static_cast<Linux::ITimerHandler*>(this);
        else
        {
            *obj = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return ++mRefCount; }
    uint32 release() override
    {
        const uint32 count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }

    void onFDIsSet(Linux::FileDescriptor fd) override
    {
        // The callback may close the window and unregister this very handler.
        addRef();
        // The extra reference keeps this object alive if the callback removes its own handler,
        // since RemoveFdHandler's release could otherwise delete it mid-call.
        if (mArmed && mOnFd) mOnFd(fd);
        release();
    }

    void onTimer() override
    {
        addRef();
        if (mArmed && mOnTimer) mOnTimer();
        release();
    }

private:
    ~RunLoopHandler() = default;

    // Starts at 1, the reference the run loop's map holds; whichever release brings it to 0
    // deletes the handler.
    std::atomic<uint32> mRefCount{1};
    bool mArmed = true;
    igraphics::IRunLoop::FdHandler mOnFd;
    igraphics::IRunLoop::TimerHandler mOnTimer;
};

} // namespace vst3_detail

using vst3_detail::RunLoopHandler;

IPlugVST3RunLoop::IPlugVST3RunLoop(Linux::IRunLoop& hostLoop) : mHostLoop(hostLoop)
{
    mHostLoop.addRef();
}

IPlugVST3RunLoop::~IPlugVST3RunLoop()
{
    RemoveAll();
    mHostLoop.release();
}

bool IPlugVST3RunLoop::AddFdHandler(int fd, FdHandler handler)
{
    // An fd has at most one handler: any previous one is unregistered and released before the new
    // one is registered.
    RemoveFdHandler(fd);
    auto* entry = new RunLoopHandler(std::move(handler));
    if (mHostLoop.registerEventHandler(entry->AsEventHandler(), fd) != kResultOk)
    {
        // Drops the only reference, deleting the handler the host refused.
        entry->release();
        return false;
    }
    mFdHandlers[fd] = entry;
    return true;
}

void IPlugVST3RunLoop::RemoveFdHandler(int fd)
{
    auto it = mFdHandlers.find(fd);
    if (it == mFdHandlers.end()) return;
    RunLoopHandler* entry = it->second;
    mFdHandlers.erase(it);
    mHostLoop.unregisterEventHandler(entry->AsEventHandler());
    Unregister(entry);
}

int IPlugVST3RunLoop::AddTimer(uint32_t intervalMs, TimerHandler handler)
{
    auto* entry = new RunLoopHandler(std::move(handler));
    if (mHostLoop.registerTimer(entry->AsTimerHandler(), intervalMs) != kResultOk)
    {
        entry->release();
        // Timer ids start at 1, so 0 tells the caller the host refused the timer.
        return 0;
    }
    const int id = mNextTimerId++;
    mTimers[id] = entry;
    return id;
}

void IPlugVST3RunLoop::RemoveTimer(int timerId)
{
    auto it = mTimers.find(timerId);
    if (it == mTimers.end()) return;
    RunLoopHandler* entry = it->second;
    mTimers.erase(it);
    mHostLoop.unregisterTimer(entry->AsTimerHandler());
    Unregister(entry);
}

void IPlugVST3RunLoop::RemoveAll()
{
    // Each removal erases the entry it was given, so these loops end when both maps are empty.
    while (!mFdHandlers.empty())
        RemoveFdHandler(mFdHandlers.begin()->first);
    while (!mTimers.empty())
        RemoveTimer(mTimers.begin()->first);
}

void IPlugVST3RunLoop::Unregister(RunLoopHandler* handler)
{
    // Disarming first means a host that still holds a reference and calls later runs nothing; any
    // reference the host still has keeps the object until the host releases it.
    handler->Disarm();
    handler->release();
}

} // namespace iplug
