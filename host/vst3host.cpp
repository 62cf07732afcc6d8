/*
 * Implements the host side of VST 3 for a Linux instrument bundle. Module opens the bundle's
 * shared library and takes its factory. Instance creates the component, finds or creates its
 * controller, sets up a stereo offline processor and runs blocks against fixed-size parameter and
 * event lists. MemoryStream carries component states, and ComponentHandler records the
 * controller's edit calls. EditorRunLoop and PlugFrame give an editor a poll-based run loop with
 * timers and file-descriptor handlers. For each block the caller clears and fills inputChanges and
 * inputEvents, then calls Instance::process.
 */
#include "host/vst3host.h"

#include "framework/vst3/vst3_strings.h"

#include <dlfcn.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace tarnhost
{

namespace
{

template <typename I, typename Object> tresult Answer(Object* object, const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    if (FUnknown::iid.matches(iid) || I::iid.matches(iid))
    {
        object->addRef();
        *obj = static_cast<I*>(object);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

// HostApplication ------------------------------------------------------------------------------

tresult HostApplication::queryInterface(const TUID iid, void** obj)
{
    return Answer<IHostApplication>(this, iid, obj);
}

tresult HostApplication::getName(String128 name)
{
    if (!name) return kInvalidArgument;
    // The name is converted into the 128-unit buffer that the interface provides.
    Utf8ToUtf16(mName.c_str(), name, 128);
    return kResultOk;
}

tresult HostApplication::createInstance(TUID /*cid*/, TUID /*iid*/, void** obj)
{
    if (obj) *obj = nullptr;
    // Refusing tells the instrument that this host creates no objects, so no message channel links
    // a component and a separate controller.
    return kResultFalse; // no messages between separate halves in this host
}

// MemoryStream ---------------------------------------------------------------------------------

tresult MemoryStream::queryInterface(const TUID iid, void** obj)
{
    return Answer<IBStream>(this, iid, obj);
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead)
{
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    // Clamped at 0 because seek may put mPos past the end; a read there succeeds with zero bytes.
    // Example: 10 bytes, position 8, request 5 gives 2 bytes and leaves the position at 10.
    const int64_t available = std::max<int64_t>(0, static_cast<int64_t>(mBytes.size()) - mPos);
    const int32 n = static_cast<int32>(std::min<int64_t>(numBytes, available));
    if (n > 0) std::memcpy(buffer, mBytes.data() + mPos, static_cast<size_t>(n));
    mPos += n;
    if (numBytesRead) *numBytesRead = n;
    return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytesWritten) *numBytesWritten = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    int64_t n = numBytes;
    // A limit of zero or more caps the stream's size. A write is cut short at the limit and
    // reports the bytes it took, and it fails only when nothing fits. Example: limit 100, position
    // 96, 10 bytes writes 4 with kResultOk; at position 100 the write gives kResultFalse. A
    // zero-byte write always succeeds.
    if (mLimit >= 0) n = std::min<int64_t>(n, std::max<int64_t>(0, mLimit - mPos));
    if (n < numBytes && n == 0) return kResultFalse;
    // A write after a seek past the end grows the vector, so the gap fills with zero bytes.
    if (static_cast<size_t>(mPos + n) > mBytes.size()) mBytes.resize(static_cast<size_t>(mPos + n));
    std::memcpy(mBytes.data() + mPos, buffer, static_cast<size_t>(n));
    mPos += n;
    if (numBytesWritten) *numBytesWritten = static_cast<int32>(n);
    return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result)
{
    int64_t base = 0;
    if (mode == kIBSeekCur)
        base = mPos;
    else if (mode == kIBSeekEnd)
        base = static_cast<int64_t>(mBytes.size());
    else if (mode != kIBSeekSet)
        return kInvalidArgument;
    // A seek before position 0 fails without moving; a seek past the end is allowed.
    if (base + pos < 0) return kResultFalse;
    mPos = base + pos;
    if (result) *result = mPos;
    return kResultOk;
}

tresult MemoryStream::tell(int64* pos)
{
    if (!pos) return kInvalidArgument;
    *pos = mPos;
    return kResultOk;
}

// Parameter changes ----------------------------------------------------------------------------

tresult ParamValueQueue::queryInterface(const TUID iid, void** obj)
{
    return Answer<IParamValueQueue>(this, iid, obj);
}

tresult ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    // Only points added since the queue was last reset, counted by mCount, are visible.
    if (index < 0 || index >= mCount) return kInvalidArgument;
    sampleOffset = mOffsets[index];
    value = mValues[index];
    return kResultOk;
}

tresult ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Points stay in offset order; a point at an existing offset replaces its value.
    for (int32 i = 0; i < mCount; ++i)
    {
        if (mOffsets[i] == sampleOffset)
        {
            mValues[i] = value;
            index = i;
            return kResultOk;
        }
    }
    // An equal offset was already handled above, so a replacement works even when the queue is
    // full. A new point fails when the kMaxPoints slots are taken or its offset is earlier than
    // the last one, which keeps the points sorted.
    if (mCount >= kMaxPoints || (mCount > 0 && sampleOffset < mOffsets[mCount - 1]))
        return kResultFalse;
    mOffsets[mCount] = sampleOffset;
    mValues[mCount] = value;
    index = mCount++;
    return kResultOk;
}

tresult ParameterChanges::queryInterface(const TUID iid, void** obj)
{
    return Answer<IParameterChanges>(this, iid, obj);
}

IParamValueQueue* ParameterChanges::getParameterData(int32 index)
{
    // An index outside the used queues gives null.
    return index >= 0 && index < mCount ? &mQueues[static_cast<size_t>(index)] : nullptr;
}

// Keeps one queue per parameter: an id already present gets its existing queue; otherwise the next
// pooled queue is reset for the id. When every queue in mQueues is taken the result is null.
// Nothing is allocated here.
IParamValueQueue* ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < mCount; ++i)
    {
        if (mQueues[static_cast<size_t>(i)].getParameterId() == id)
        {
            index = i;
            return &mQueues[static_cast<size_t>(i)];
        }
    }
    if (mCount >= static_cast<int32>(mQueues.size())) return nullptr;
    index = mCount++;
    mQueues[static_cast<size_t>(index)].reset(id);
    return &mQueues[static_cast<size_t>(index)];
}

// add returns no result: a change that finds no free queue, or whose point is rejected, leaves the
// lists as they were.
void ParameterChanges::add(ParamID id, int offset, double value)
{
    int32 index = 0;
    if (IParamValueQueue* queue = addParameterData(id, index))
        queue->addPoint(offset, value, index);
}

// Gives the point with the highest offset, which addPoint's ordering makes the latest; false if
// the id has no queue or its queue has no points.
bool ParameterChanges::lastValue(ParamID id, double& value)
{
    for (int32 i = 0; i < mCount; ++i)
    {
        ParamValueQueue& queue = mQueues[static_cast<size_t>(i)];
        int32 offset = 0;
        if (queue.getParameterId() == id && queue.getPointCount() > 0)
            return queue.getPoint(queue.getPointCount() - 1, offset, value) == kResultOk;
    }
    return false;
}

// Events ---------------------------------------------------------------------------------------

tresult EventList::queryInterface(const TUID iid, void** obj)
{
    return Answer<IEventList>(this, iid, obj);
}

tresult EventList::getEvent(int32 index, Event& e)
{
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = mEvents[static_cast<size_t>(index)];
    return kResultOk;
}

tresult EventList::addEvent(Event& e)
{
    // Comparing the size with the capacity keeps push_back from reallocating, so events fit only
    // in storage reserved beforehand; once that is full, every further add returns kResultFalse.
    if (mEvents.size() >= mEvents.capacity())
        return kResultFalse; // never grows while a block is processed
    mEvents.push_back(e);
    return kResultOk;
}

Event EventList::noteOn(int offset, int channel, int pitch, float velocity)
{
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOnEvent;
    e.noteOn.channel = static_cast<int16>(channel);
    e.noteOn.pitch = static_cast<int16>(pitch);
    e.noteOn.velocity = velocity;
    // A noteId of -1 marks the note as having no id.
    e.noteOn.noteId = -1;
    return e;
}

Event EventList::noteOff(int offset, int channel, int pitch, float velocity)
{
    Event e{};
    e.sampleOffset = offset;
    e.type = Event::kNoteOffEvent;
    e.noteOff.channel = static_cast<int16>(channel);
    e.noteOff.pitch = static_cast<int16>(pitch);
    e.noteOff.velocity = velocity;
    e.noteOff.noteId = -1;
    return e;
}

// Component handler ----------------------------------------------------------------------------

tresult ComponentHandler::queryInterface(const TUID iid, void** obj)
{
    // Also answers IComponentHandler2, which Answer cannot do since it serves one interface. Each
    // match adds a reference and casts to the interface asked for.
    if (!obj) return kInvalidArgument;
    if (FUnknown::iid.matches(iid) || IComponentHandler::iid.matches(iid))
    {
        addRef();
        *obj = static_cast<IComponentHandler*>(this);
        return kResultOk;
    }
    if (IComponentHandler2::iid.matches(iid))
    {
        addRef();
        *obj = static_cast<IComponentHandler2*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult ComponentHandler::beginEdit(ParamID id)
{
    // Each edit call is recorded with its kind, parameter, value and flags, and always accepted.
    record({"begin", id, 0.0, 0});
    return kResultOk;
}

tresult ComponentHandler::performEdit(ParamID id, ParamValue valueNormalized)
{
    record({"perform", id, valueNormalized, 0});
    return kResultOk;
}

tresult ComponentHandler::endEdit(ParamID id)
{
    record({"end", id, 0.0, 0});
    return kResultOk;
}

tresult ComponentHandler::restartComponent(int32 flags)
{
    record({"restart", 0, 0.0, flags});
    return kResultOk;
}

tresult ComponentHandler::startGroupEdit()
{
    record({"startGroup", 0, 0.0, 0});
    return kResultOk;
}

tresult ComponentHandler::finishGroupEdit()
{
    record({"finishGroup", 0, 0.0, 0});
    return kResultOk;
}

// onCall receives a reference to the stored entry; it stays valid only until a later push_back
// reallocates calls.
void ComponentHandler::record(Call call)
{
    calls.push_back(call);
    if (onCall) onCall(calls.back());
}

// EditorRunLoop --------------------------------------------------------------------------------

namespace
{

uint64_t nowMs()
{
    // The monotonic clock ignores changes to the wall clock, so timer deadlines do not jump.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

} // namespace

// Each registration took a reference, so the destructor releases each handler still registered.
EditorRunLoop::~EditorRunLoop()
{
    // Whatever an editor left registered is released with the loop.
    for (EventEntry& entry : mEventHandlers)
        entry.handler->release();
    for (TimerEntry& entry : mTimers)
        entry.handler->release();
}

tresult EditorRunLoop::queryInterface(const TUID iid, void** obj)
{
    return Answer<Linux::IRunLoop>(this, iid, obj);
}

bool EditorRunLoop::isRegistered(Linux::IEventHandler* handler) const
{
    return std::any_of(mEventHandlers.begin(), mEventHandlers.end(),
                       [handler](const EventEntry& e) { return e.handler == handler; });
}

bool EditorRunLoop::isRegistered(Linux::ITimerHandler* handler) const
{
    return std::any_of(mTimers.begin(), mTimers.end(),
                       [handler](const TimerEntry& e) { return e.handler == handler; });
}

tresult EditorRunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // Refuses a null handler, a negative descriptor or a handler already registered, and counts
    // each refusal in mRefused; a handler therefore watches one descriptor.
    if (!handler || fd < 0 || isRegistered(handler))
    {
        ++mRefused;
        return kInvalidArgument;
    }
    // The loop holds a reference while the handler is registered; unregistering releases it.
    handler->addRef();
    mEventHandlers.push_back({handler, fd});
    return kResultTrue;
}

tresult EditorRunLoop::unregisterEventHandler(Linux::IEventHandler* handler)
{
    auto it = std::find_if(mEventHandlers.begin(), mEventHandlers.end(),
                           [handler](const EventEntry& e) { return e.handler == handler; });
    if (it == mEventHandlers.end()) return kInvalidArgument;
    // The entry is erased before the release, so a release that destroys the handler leaves no
    // entry pointing at it.
    mEventHandlers.erase(it);
    handler->release();
    return kResultTrue;
}

tresult EditorRunLoop::registerTimer(Linux::ITimerHandler* handler,
                                     Linux::TimerInterval milliseconds)
{
    // A zero interval is refused; an accepted timer first falls due one interval from now.
    if (!handler || milliseconds == 0 || isRegistered(handler))
    {
        ++mRefused;
        return kInvalidArgument;
    }
    handler->addRef();
    mTimers.push_back({handler, milliseconds, nowMs() + milliseconds});
    return kResultTrue;
}

tresult EditorRunLoop::unregisterTimer(Linux::ITimerHandler* handler)
{
    auto it = std::find_if(mTimers.begin(), mTimers.end(),
                           [handler](const TimerEntry& e) { return e.handler == handler; });
    if (it == mTimers.end()) return kInvalidArgument;
    mTimers.erase(it);
    handler->release();
    return kResultTrue;
}

// Only one host descriptor is watched: a later call replaces the earlier one, and a negative
// descriptor turns the watch off.
void EditorRunLoop::watchHostFd(int fd, std::function<void()> onReadable)
{
    mHostFd = fd;
    mOnHostFd = std::move(onReadable);
}

void EditorRunLoop::runOnce(int maxWaitMs)
{
    // The wait is the shorter of maxWaitMs and the time to the earliest timer, and an overdue
    // timer makes poll return at once. Example: with maxWaitMs 100 and a timer due in 16 ms, poll
    // waits at most 16 ms.
    int timeout = std::max(0, maxWaitMs);
    const uint64_t now = nowMs();
    for (const TimerEntry& timer : mTimers)
        timeout =
            std::min<int>(timeout, timer.dueMs > now ? static_cast<int>(timer.dueMs - now) : 0);

    std::vector<pollfd> fds;
    // Dispatch iterates a copy, so a callback that registers or unregisters does not disturb it.
    // fds[i] matches polled[i], and the host descriptor, if watched, is the last entry.
    std::vector<EventEntry> polled = mEventHandlers;
    for (const EventEntry& entry : polled)
        fds.push_back({entry.fd, POLLIN, 0});
    if (mHostFd >= 0) fds.push_back({mHostFd, POLLIN, 0});
    // A poll failure returns a negative count, which skips dispatch; due timers still fire below.
    const int ready = poll(fds.data(), fds.size(), timeout);

    if (ready > 0)
    {
        for (size_t i = 0; i < polled.size(); ++i)
        {
            // A callback before this one may have unregistered it.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)) ||
                !isRegistered(polled[i].handler))
                continue;
            Linux::IEventHandler* handler = polled[i].handler;
            // The extra reference keeps the handler alive through onFDIsSet even if it unregisters
            // itself there.
            handler->addRef();
            handler->onFDIsSet(polled[i].fd);
            handler->release();
        }
        // Only POLLIN triggers the host callback, while handlers are also called on hang-up or
        // error.
        if (mHostFd >= 0 && (fds.back().revents & POLLIN) && mOnHostFd) mOnHostFd();
    }
    // Timers are checked after descriptor dispatch on every pass, including a pass that timed out.
    fireDueTimers();
}

void EditorRunLoop::fireDueTimers()
{
    const uint64_t now = nowMs();
    std::vector<Linux::ITimerHandler*> due;
    // Due handlers are collected and rescheduled before any of them fires, so a timer callback
    // that registers or unregisters timers cannot disturb this loop.
    for (TimerEntry& timer : mTimers)
    {
        if (timer.dueMs > now) continue;
        due.push_back(timer.handler);
        // Late timers do not catch up: the next one is an interval from now.
        timer.dueMs = now + timer.intervalMs;
    }
    for (Linux::ITimerHandler* handler : due)
    {
        // A handler that an earlier callback unregistered in this pass is skipped.
        if (!isRegistered(handler)) continue;
        handler->addRef();
        handler->onTimer();
        handler->release();
    }
}

void EditorRunLoop::runFor(int ms)
{
    const uint64_t end = nowMs() + static_cast<uint64_t>(std::max(0, ms));
    // Repeats single passes, each waiting at most the time left, until ms have passed; zero or a
    // negative value returns at once.
    for (uint64_t now = nowMs(); now < end; now = nowMs())
        runOnce(static_cast<int>(end - now));
}

// PlugFrame ------------------------------------------------------------------------------------

tresult PlugFrame::queryInterface(const TUID iid, void** obj)
{
    if (!obj) return kInvalidArgument;
    // The run loop is offered only when one was given, ahead of the frame's own interfaces, with a
    // reference added for the caller.
    if (mRunLoop && Linux::IRunLoop::iid.matches(iid))
    {
        mRunLoop->addRef();
        *obj = static_cast<Linux::IRunLoop*>(mRunLoop);
        return kResultOk;
    }
    return Answer<IPlugFrame>(this, iid, obj);
}

tresult PlugFrame::resizeView(IPlugView* view, ViewRect* newSize)
{
    if (!view || !newSize) return kInvalidArgument;
    resizes.push_back(*newSize);
    if (onResize) onResize(newSize->getWidth(), newSize->getHeight());
    // Every request is logged and reported to onResize, then the view is told its new size, and
    // the view's answer becomes the result.
    return view->onSize(newSize);
}

// Module ---------------------------------------------------------------------------------------

Module::~Module()
{
    unload();
}

// Strips trailing slashes, keeping a lone "/", and removes ".vst3" from the last path component
// only when something precedes it. Example: "plugins/Tarn.vst3/" gives
// "plugins/Tarn.vst3/Contents/x86_64-linux/Tarn.so".
std::string Module::binaryPath(const std::string& bundle)
{
    std::string folder = bundle;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    const size_t slash = folder.find_last_of('/');
    std::string name = slash == std::string::npos ? folder : folder.substr(slash + 1);
    const std::string suffix = ".vst3";
    if (name.size() > suffix.size() &&
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        name.erase(name.size() - suffix.size());
    return folder + "/Contents/x86_64-linux/" + name + ".so";
}

bool Module::load(const std::string& bundle, std::string& error)
{
    // Any earlier library is unloaded first, so one Module holds at most one.
    unload();
    const std::string path = binaryPath(bundle);
    // RTLD_NODELETE: the code stays mapped after dlclose, so nothing the module or its own
    // libraries left registered (exit handlers, caches) can outlive it.
    mHandle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!mHandle)
    {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    // All three exports must be present before any module code runs; a missing one unloads the
    // library again.
    auto entry = reinterpret_cast<ModuleEntryFunc>(dlsym(mHandle, "ModuleEntry"));
    auto exitFunc = reinterpret_cast<ModuleExitFunc>(dlsym(mHandle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc>(dlsym(mHandle, "GetPluginFactory"));
    if (!entry || !exitFunc || !getFactory)
    {
        error = path + " does not export ModuleEntry, ModuleExit and GetPluginFactory";
        unload();
        return false;
    }
    if (!entry(mHandle))
    {
        error = "ModuleEntry of " + path + " failed";
        unload();
        return false;
    }
    // Recording a successful ModuleEntry means unload calls ModuleExit only for a module that was
    // entered.
    mEntered = true;
    mFactory = getFactory();
    if (!mFactory)
    {
        error = "GetPluginFactory of " + path + " returned nothing";
        unload();
        return false;
    }
    return true;
}

void Module::unload()
{
    // The factory is released before ModuleExit and dlclose, while its code is still mapped.
    if (mFactory) mFactory->release();
    mFactory = nullptr;
    if (mHandle && mEntered)
    {
        // ModuleExit is looked up again because only the handle is kept.
        if (auto exitFunc = reinterpret_cast<ModuleExitFunc>(dlsym(mHandle, "ModuleExit")))
            exitFunc();
    }
    mEntered = false;
    if (mHandle) dlclose(mHandle);
    mHandle = nullptr;
}

// Instance -------------------------------------------------------------------------------------

Instance::~Instance()
{
    destroy();
}

bool Instance::create(IPluginFactory* factory, HostApplication& host, std::string& error)
{
    // Any earlier instance is torn down first, then the first class whose category is the audio
    // module class is taken.
    destroy();
    if (!factory)
    {
        error = "no factory";
        return false;
    }
    PClassInfo info{};
    int32 found = -1;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        if (factory->getClassInfo(i, &info) == kResultOk &&
            std::strncmp(info.category, kVstAudioEffectClass, sizeof(info.category)) == 0)
        {
            found = i;
            break;
        }
    }
    if (found < 0)
    {
        error = "the module offers no audio processor class";
        return false;
    }
    void* object = nullptr;
    if (factory->createInstance(info.cid, IComponent::iid.data(), &object) != kResultOk || !object)
    {
        error = "the factory could not create the instrument";
        return false;
    }
    component = static_cast<IComponent*>(object);
    if (component->initialize(static_cast<IHostApplication*>(&host)) != kResultOk)
    {
        error = "the instrument refused to initialise";
        component->release();
        component = nullptr;
        return false;
    }
    // An instrument built as a single object answers IEditController itself. Otherwise the
    // controller class the component names is created and initialised, and mSeparateController
    // makes destroy terminate it. If that class cannot be created, controller stays null and
    // create still succeeds.
    controller = QueryInterface<IEditController>(component);
    if (!controller)
    {
        TUID controllerId = {};
        if (component->getControllerClassId(controllerId) == kResultOk &&
            factory->createInstance(controllerId, IEditController::iid.data(), &object) ==
                kResultOk &&
            object)
        {
            controller = static_cast<IEditController*>(object);
            mSeparateController = true;
            controller->initialize(static_cast<IHostApplication*>(&host));
        }
    }
    processor = QueryInterface<IAudioProcessor>(component);
    if (!processor)
    {
        error = "the instrument has no audio processor";
        // destroy undoes the partly built instance, terminating and releasing the component and
        // any controller.
        destroy();
        return false;
    }
    if (controller)
    {
        // Edits the controller reports are recorded by handler.
        controller->setComponentHandler(&handler);
        midiMapping = QueryInterface<IMidiMapping>(controller);
        ParameterInfo param{};
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            if (controller->getParameterInfo(i, param) == kResultOk &&
                (param.flags & ParameterInfo::kIsProgramChange))
            {
                // The first parameter flagged for program changes becomes programParam, and its
                // stepCount is the highest program number, for example 127 for 128 programs.
                programParam = param.id;
                programSteps = param.stepCount;
                break;
            }
        }
    }
    return true;
}

bool Instance::start(double sampleRate, int maxBlockSize, bool use64Bit, std::string& error)
{
    if (!processor)
    {
        error = "no instance";
        return false;
    }
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // Asks for one stereo output and no inputs. If that is refused, the instance is used only when
    // its current output arrangement is already stereo.
    if (processor->setBusArrangements(nullptr, 0, &stereo, 1) != kResultTrue)
    {
        SpeakerArrangement arrangement = 0;
        if (processor->getBusArrangement(kOutput, 0, arrangement) != kResultTrue ||
            arrangement != SpeakerArr::kStereo)
        {
            error = "the instrument has no stereo output";
            return false;
        }
    }
    const int32 sampleSize = use64Bit ? kSample64 : kSample32;
    if (processor->canProcessSampleSize(sampleSize) != kResultTrue)
    {
        error =
            use64Bit ? "64-bit processing is not supported" : "32-bit processing is not supported";
        return false;
    }
    // Processing runs in offline mode, and maxBlockSize bounds every later process call.
    ProcessSetup setup{kOffline, sampleSize, maxBlockSize, sampleRate};
    if (processor->setupProcessing(setup) != kResultOk)
    {
        error = "the instrument refused the processing set-up";
        return false;
    }
    // Every audio and event bus in both directions is activated before setActive.
    for (MediaType type : {kAudio, kEvent})
        for (BusDirection dir : {kInput, kOutput})
            for (int32 i = 0; i < component->getBusCount(type, dir); ++i)
                component->activateBus(type, dir, i, true);
    if (component->setActive(true) != kResultOk)
    {
        error = "the instrument refused to activate";
        return false;
    }
    // setProcessing follows setActive, and stop reverses that order.
    processor->setProcessing(true);
    mActive = true;
    mUse64 = use64Bit;
    mSampleRate = sampleRate;
    mMaxBlock = maxBlockSize;
    for (int c = 0; c < 2; ++c)
    {
        // Both buffer pairs are sized to maxBlockSize; process clamps its frame count to this.
        mBuf32[c].assign(static_cast<size_t>(maxBlockSize), 0.0f);
        mBuf64[c].assign(static_cast<size_t>(maxBlockSize), 0.0);
    }
    // The transport is fixed: playing at 120 bpm in 4/4 from time zero. Only project time moves,
    // in process.
    context = ProcessContext{};
    context.state = ProcessContext::kPlaying | ProcessContext::kTempoValid |
                    ProcessContext::kTimeSigValid | ProcessContext::kProjectTimeMusicValid;
    context.sampleRate = sampleRate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    return true;
}

void Instance::stop()
{
    if (!mActive) return;
    processor->setProcessing(false);
    component->setActive(false);
    mActive = false;
}

void Instance::destroy()
{
    // Teardown runs in the reverse of create: processing off, then the mapping and controller,
    // then the processor and component. Each step checks its pointer, so a partly built or empty
    // instance tears down too.
    stop();
    if (midiMapping) midiMapping->release();
    midiMapping = nullptr;
    if (controller)
    {
        // The handler is detached before the controller is released.
        controller->setComponentHandler(nullptr);
        if (mSeparateController) controller->terminate();
        controller->release();
    }
    controller = nullptr;
    mSeparateController = false;
    if (processor) processor->release();
    processor = nullptr;
    if (component)
    {
        component->terminate();
        component->release();
    }
    component = nullptr;
    programParam = kNoParamId;
    programSteps = 0;
}

tresult Instance::process(int nFrames, std::vector<double>& left, std::vector<double>& right)
{
    // A request larger than mMaxBlock renders only mMaxBlock frames, and left and right get that
    // length.
    nFrames = std::min(std::max(nFrames, 0), mMaxBlock);
    AudioBusBuffers output{};
    output.numChannels = 2;
    float* channels32[2] = {mBuf32[0].data(), mBuf32[1].data()};
    double* channels64[2] = {mBuf64[0].data(), mBuf64[1].data()};
    // Only the pointer matching symbolicSampleSize is set.
    if (mUse64)
        output.channelBuffers64 = channels64;
    else
        output.channelBuffers32 = channels32;

    ProcessData data{};
    data.processMode = kOffline;
    data.symbolicSampleSize = mUse64 ? kSample64 : kSample32;
    data.numSamples = nFrames;
    data.numInputs = 0;
    data.numOutputs = 1;
    data.outputs = &output;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &inputEvents;
    data.outputEvents = &outputEvents;
    data.processContext = &context;
    const tresult result = processor->process(data);
    outputSilenceFlags = output.silenceFlags;

    // The output is copied into double vectors whatever the sample size, so callers see one
    // format.
    left.resize(static_cast<size_t>(nFrames));
    right.resize(static_cast<size_t>(nFrames));
    for (int i = 0; i < nFrames; ++i)
    {
        left[static_cast<size_t>(i)] =
            mUse64 ? mBuf64[0][static_cast<size_t>(i)] : mBuf32[0][static_cast<size_t>(i)];
        right[static_cast<size_t>(i)] =
            mUse64 ? mBuf64[1][static_cast<size_t>(i)] : mBuf32[1][static_cast<size_t>(i)];
    }
    // Project time advances after each block. Example: 512 frames at 48000 Hz and 120 bpm add 512
    // samples and 512/48000 × 120/60, about 0.0213 quarter notes.
    context.projectTimeSamples += nFrames;
    context.projectTimeMusic += nFrames / mSampleRate * context.tempo / 60.0;
    return result;
}

} // namespace tarnhost
