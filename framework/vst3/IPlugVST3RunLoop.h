#pragma once

// The editor's run loop on top of the host's Linux::IRunLoop: the X connection's descriptor
// and the editor's timers become event and timer handlers registered with the host, so every
// draw and every event runs on the host's UI thread, from the host's own loop.

#include "framework/graphics/IGraphicsRunLoop.h"
#include "framework/vst3/vst3_view.h"

#include <map>

namespace iplug
{

namespace vst3_detail
{
class RunLoopHandler;
}

// Threads: UI thread only, like the host's run loop it wraps.
class IPlugVST3RunLoop : public igraphics::IRunLoop
{
public:
    // Keeps a reference to `hostLoop` until destroyed.
    explicit IPlugVST3RunLoop(Steinberg::Linux::IRunLoop& hostLoop);
    // Unregisters whatever is still registered.
    ~IPlugVST3RunLoop() override;
    IPlugVST3RunLoop(const IPlugVST3RunLoop&) = delete;
    IPlugVST3RunLoop& operator=(const IPlugVST3RunLoop&) = delete;

    bool AddFdHandler(int fd, FdHandler handler) override;
    void RemoveFdHandler(int fd) override;
    int AddTimer(uint32_t intervalMs, TimerHandler handler) override;
    void RemoveTimer(int timerId) override;

    // Removes every handler and timer from the host's loop.
    void RemoveAll();

private:
    void Unregister(vst3_detail::RunLoopHandler* handler);

    Steinberg::Linux::IRunLoop& mHostLoop;
    std::map<int, vst3_detail::RunLoopHandler*> mFdHandlers;
    std::map<int, vst3_detail::RunLoopHandler*> mTimers;
    int mNextTimerId = 1;
};

} // namespace iplug
