#pragma once

// A small VST 3 host: loads a bundle through its exported factory as hosts do, and the host
// objects a plug-in talks to (host application, streams, parameter changes, event lists,
// component handler). Used by tarn-render, the module benchmarks and the tests that drive the
// built module.
//
// Threads: single-threaded; process calls and controller calls come from the caller's thread.

#include "framework/vst3/vst3_controller.h"
#include "framework/vst3/vst3_factory.h"
#include "framework/vst3/vst3_processor.h"
#include "framework/vst3/vst3_view.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarnhost
{

// Host objects live as members or on the stack: reference counting is tracked but never
// deletes them.
template <typename... Interfaces> class HostObject : public Interfaces...
{
public:
    Steinberg::uint32 addRef() override { return ++mRefCount; }
    Steinberg::uint32 release() override { return mRefCount > 0 ? --mRefCount : 0; }
    Steinberg::uint32 refCount() const { return mRefCount; }

protected:
    Steinberg::uint32 mRefCount = 1;
};

class HostApplication : public HostObject<Steinberg::Vst::IHostApplication>
{
public:
    explicit HostApplication(std::string name = "tarn-render") : mName(std::move(name)) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::tresult getName(Steinberg::Vst::String128 name) override;
    Steinberg::tresult createInstance(Steinberg::TUID cid, Steinberg::TUID iid,
                                      void** obj) override;

private:
    std::string mName;
};

// A growable byte stream. Tests can make writes fail or stop short.
class MemoryStream : public HostObject<Steinberg::IBStream>
{
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::tresult read(void* buffer, Steinberg::int32 numBytes,
                            Steinberg::int32* numBytesRead) override;
    Steinberg::tresult write(void* buffer, Steinberg::int32 numBytes,
                             Steinberg::int32* numBytesWritten) override;
    Steinberg::tresult seek(Steinberg::int64 pos, Steinberg::int32 mode,
                            Steinberg::int64* result) override;
    Steinberg::tresult tell(Steinberg::int64* pos) override;

    const std::vector<uint8_t>& bytes() const { return mBytes; }
    void rewind() { mPos = 0; }
    // At most this many bytes are accepted in total (-1: no limit).
    void limitSize(int64_t bytes) { mLimit = bytes; }

private:
    std::vector<uint8_t> mBytes;
    int64_t mPos = 0;
    int64_t mLimit = -1;
};

class ParamValueQueue : public HostObject<Steinberg::Vst::IParamValueQueue>
{
public:
    static constexpr int kMaxPoints = 64;
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::Vst::ParamID getParameterId() override { return mId; }
    Steinberg::int32 getPointCount() override { return mCount; }
    Steinberg::tresult getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                Steinberg::int32& index) override;

    void reset(Steinberg::Vst::ParamID id) { mId = id, mCount = 0; }

private:
    Steinberg::Vst::ParamID mId = 0;
    Steinberg::int32 mCount = 0;
    Steinberg::int32 mOffsets[kMaxPoints] = {};
    double mValues[kMaxPoints] = {};
};

// The parameter changes of one block, with room reserved up front (no allocation while a
// block is processed).
class ParameterChanges : public HostObject<Steinberg::Vst::IParameterChanges>
{
public:
    explicit ParameterChanges(int capacity = 512) : mQueues(static_cast<size_t>(capacity)) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::int32 getParameterCount() override { return mCount; }
    Steinberg::Vst::IParamValueQueue* getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* addParameterData(const Steinberg::Vst::ParamID& id,
                                                       Steinberg::int32& index) override;

    // Adds one point for `id` (the queue is created on first use).
    void add(Steinberg::Vst::ParamID id, int offset, double value);
    void clear() { mCount = 0; }
    // The last value given for `id`; false when there is none.
    bool lastValue(Steinberg::Vst::ParamID id, double& value);

private:
    std::vector<ParamValueQueue> mQueues;
    Steinberg::int32 mCount = 0;
};

class EventList : public HostObject<Steinberg::Vst::IEventList>
{
public:
    explicit EventList(int capacity = 2048) { mEvents.reserve(static_cast<size_t>(capacity)); }
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::int32 getEventCount() override
    {
        return static_cast<Steinberg::int32>(mEvents.size());
    }
    Steinberg::tresult getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult addEvent(Steinberg::Vst::Event& e) override;

    void clear() { mEvents.clear(); }
    const std::vector<Steinberg::Vst::Event>& events() const { return mEvents; }

    static Steinberg::Vst::Event noteOn(int offset, int channel, int pitch, float velocity);
    static Steinberg::Vst::Event noteOff(int offset, int channel, int pitch, float velocity = 0.0f);

private:
    std::vector<Steinberg::Vst::Event> mEvents;
};

// Records what the plug-in tells the host.
class ComponentHandler
    : public HostObject<Steinberg::Vst::IComponentHandler, Steinberg::Vst::IComponentHandler2>
{
public:
    struct Call
    {
        std::string what; // "begin", "perform", "end", "restart", "startGroup", "finishGroup"
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;
        Steinberg::int32 flags = 0;
    };

    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::tresult beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult performEdit(Steinberg::Vst::ParamID id,
                                   Steinberg::Vst::ParamValue valueNormalized) override;
    Steinberg::tresult endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult restartComponent(Steinberg::int32 flags) override;
    Steinberg::tresult setDirty(Steinberg::TBool) override { return Steinberg::kResultOk; }
    Steinberg::tresult requestOpenEditor(Steinberg::FIDString) override
    {
        return Steinberg::kResultFalse;
    }
    Steinberg::tresult startGroupEdit() override;
    Steinberg::tresult finishGroupEdit() override;

    std::vector<Call> calls;
    // Called with every call as it is recorded (optional).
    std::function<void(const Call&)> onCall;

private:
    void record(Call call);
};

// The UI thread's event loop a host offers an editor (Linux::IRunLoop): waits with poll() for
// the registered descriptors and timers and calls their handlers, holding a reference to each
// handler while it is registered and while it is being called. Handlers may register and
// unregister handlers from inside a callback.
class EditorRunLoop : public HostObject<Steinberg::Linux::IRunLoop>
{
public:
    ~EditorRunLoop();
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::tresult registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                            Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                     Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    // The host's own descriptor (its window system connection), served by the same wait.
    void watchHostFd(int fd, std::function<void()> onReadable);
    // Waits at most `maxWaitMs` (less when a timer is due sooner) and runs what is ready.
    void runOnce(int maxWaitMs);
    // Runs for `ms` milliseconds.
    void runFor(int ms);

    size_t eventHandlerCount() const { return mEventHandlers.size(); }
    size_t timerCount() const { return mTimers.size(); }
    // Registrations with a zero interval, a null handler or a second registration of the
    // same handler; a correct editor makes none.
    int refusedCount() const { return mRefused; }

private:
    struct EventEntry
    {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct TimerEntry
    {
        Steinberg::Linux::ITimerHandler* handler;
        uint64_t intervalMs;
        uint64_t dueMs;
    };
    bool isRegistered(Steinberg::Linux::IEventHandler* handler) const;
    bool isRegistered(Steinberg::Linux::ITimerHandler* handler) const;
    void fireDueTimers();

    std::vector<EventEntry> mEventHandlers;
    std::vector<TimerEntry> mTimers;
    int mHostFd = -1;
    std::function<void()> mOnHostFd;
    int mRefused = 0;
};

// The host window's side of an editor view (IPlugFrame). Offers `runLoop` to a queryInterface
// for Linux::IRunLoop, as hosts do; without one the view finds no run loop.
class PlugFrame : public HostObject<Steinberg::IPlugFrame>
{
public:
    explicit PlugFrame(EditorRunLoop* runLoop = nullptr) : mRunLoop(runLoop) {}
    Steinberg::tresult queryInterface(const Steinberg::TUID iid, void** obj) override;
    // Calls onResize (which resizes the host's window), then the view's onSize.
    Steinberg::tresult resizeView(Steinberg::IPlugView* view,
                                  Steinberg::ViewRect* newSize) override;

    std::function<void(int width, int height)> onResize;
    std::vector<Steinberg::ViewRect> resizes;

private:
    EditorRunLoop* mRunLoop;
};

// A module loaded from a bundle: dlopen, ModuleEntry, GetPluginFactory; the reverse on unload.
class Module
{
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // `bundle` is the .vst3 folder; the binary is Contents/x86_64-linux/<name>.so.
    bool load(const std::string& bundle, std::string& error);
    void unload();
    Steinberg::IPluginFactory* factory() const { return mFactory; }
    void* handle() const { return mHandle; }
    // The shared object's path inside a bundle.
    static std::string binaryPath(const std::string& bundle);

private:
    void* mHandle = nullptr;
    Steinberg::IPluginFactory* mFactory = nullptr;
    bool mEntered = false;
};

// One instance of an audio-processor class, initialised and driven as a host does it.
class Instance
{
public:
    Instance() = default;
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Creates the first "Audio Module Class" of the factory and initialises it. A plug-in
    // whose component is not its own controller gets its controller created and initialised.
    bool create(Steinberg::IPluginFactory* factory, HostApplication& host, std::string& error);
    // Bus arrangement (no inputs, stereo out), sample size, set-up, buses, activation and
    // processing on.
    bool start(double sampleRate, int maxBlockSize, bool use64Bit, std::string& error);
    void stop();
    void destroy();

    // Renders one block into `left` and `right` (resized to nFrames); the inputs are this
    // block's parameter changes and events.
    Steinberg::tresult process(int nFrames, std::vector<double>& left, std::vector<double>& right);
    // The output bus's silence flags the processor set in the last process (bit n: channel n).
    Steinberg::uint64 outputSilenceFlags = 0;

    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IMidiMapping* midiMapping = nullptr;
    ParameterChanges inputChanges;
    ParameterChanges outputChanges;
    EventList inputEvents;
    EventList outputEvents;
    Steinberg::Vst::ProcessContext context{};
    ComponentHandler handler;

    // The first parameter flagged as the program change (kNoParamId when none) and its step
    // count.
    Steinberg::Vst::ParamID programParam = Steinberg::Vst::kNoParamId;
    int programSteps = 0;

    bool use64Bit() const { return mUse64; }
    double sampleRate() const { return mSampleRate; }

private:
    bool mSeparateController = false;
    bool mActive = false;
    bool mUse64 = false;
    double mSampleRate = 48000.0;
    int mMaxBlock = 0;
    std::vector<float> mBuf32[2];
    std::vector<double> mBuf64[2];
};

} // namespace tarnhost
