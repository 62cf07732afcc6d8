#pragma once

#include <cstdint>
#include <functional>

namespace iplug
{
namespace igraphics
{

// The event loop of the user-interface thread, as the platform layer needs it: a handler for
// a readable file descriptor (the window system's connection) and periodic timers. A host
// provides one (the VST 3 view adapts the host's run loop to it); tools without a host use
// the small loop of the platform layer.
//
// Threads: UI thread only; every callback runs on the UI thread.
class IRunLoop
{
public:
    using FdHandler = std::function<void(int fd)>;
    using TimerHandler = std::function<void()>;

    virtual ~IRunLoop() = default;

    // Calls `handler` whenever `fd` has data to read. False when it cannot be registered.
    virtual bool AddFdHandler(int fd, FdHandler handler) = 0;
    virtual void RemoveFdHandler(int fd) = 0;

    // Calls `handler` every `intervalMs`. Returns an identifier above 0, or 0 on failure.
    virtual int AddTimer(uint32_t intervalMs, TimerHandler handler) = 0;
    virtual void RemoveTimer(int timerId) = 0;
};

} // namespace igraphics
} // namespace iplug
