/*
 * A single reference-counted object that a VST3 host sees as component, audio processor, edit
 * controller, MIDI mapping, unit info and channel-context listener. Most interface methods forward
 * to IPlugVST3ProcessorBase, IPlugAPIBase or mDriver. References to host objects are taken in
 * initialize and setComponentHandler and dropped by ReleaseHostObjects, from terminate or the
 * destructor. The component state stream holds the driver's chunk followed by an int32 bypass
 * flag. Calls to the component handler are made only off the audio thread: value changes made on
 * it are queued as output parameter changes, and begin, end and restart requests are dropped.
 */
#include "framework/vst3/IPlugVST3.h"

#include "framework/vst3/IPlugVST3View.h"
#include "framework/vst3/vst3_strings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

namespace
{

// A host stream longer than this is not a state of this plug-in.
constexpr int kMaxStateBytes = 16 * 1024 * 1024;
// The size limit is checked only between pieces and not after the last one, so an accepted stream
// may exceed kMaxStateBytes by up to one piece of 128 bytes.
constexpr int32 kStateReadPiece = 128;

// Takes a reference on the returned pointer, as queryInterface requires; the caller owes a
// release.
template <typename I> tresult Answer(I* object, void** obj)
{
    object->addRef();
    *obj = object;
    return kResultOk;
}

} // namespace

// Output parameter change slots are prepared once for NParams() parameters, before any process
// call.
IPlugVST3::IPlugVST3(const Config& config)
    : IPlugAPIBase(config), IPlugVST3ProcessorBase(config), mHostResize(config.plugHostResize)
{
    PrepareOutputParamChanges(NParams());
}

IPlugVST3::~IPlugVST3()
{
    // Covers destruction without a prior terminate; after terminate the pointers are already null
    // and nothing is released twice.
    ReleaseHostObjects();
}

void IPlugVST3::ReleaseHostObjects()
{
    // The second handler was obtained by querying the first and holds its own reference, so each
    // is released separately; the pointers are cleared so a later call does nothing.
    if (mComponentHandler2) mComponentHandler2->release();
    if (mComponentHandler) mComponentHandler->release();
    if (mHostContext) mHostContext->release();
    mComponentHandler2 = nullptr;
    mComponentHandler = nullptr;
    mHostContext = nullptr;
}

// FUnknown --------------------------------------------------------------------------------------

tresult IPlugVST3::queryInterface(const TUID iid, void** obj)
{
    // A null result pointer is refused before any reference is taken.
    if (!obj) return kInvalidArgument;
    // FUnknown and IPluginBase are answered by the component's sub-object.
    if (FUnknown::iid.matches(iid) || Steinberg::IPluginBase::iid.matches(iid) ||
        IComponent::iid.matches(iid))
        return Answer(static_cast<IComponent*>(this), obj);
    // Each cast picks the base sub-object whose vtable matches the asked interface; every
    // interface shares the one mRefCount.
    if (IAudioProcessor::iid.matches(iid)) return Answer(static_cast<IAudioProcessor*>(this), obj);
    if (IProcessContextRequirements::iid.matches(iid))
        return Answer(static_cast<IProcessContextRequirements*>(this), obj);
    if (IEditController::iid.matches(iid)) return Answer(static_cast<IEditController*>(this), obj);
    if (IEditController2::iid.matches(iid))
        return Answer(static_cast<IEditController2*>(this), obj);
    if (IMidiMapping::iid.matches(iid)) return Answer(static_cast<IMidiMapping*>(this), obj);
    if (IUnitInfo::iid.matches(iid)) return Answer(static_cast<IUnitInfo*>(this), obj);
    if (ChannelContext::IInfoListener::iid.matches(iid))
        return Answer(static_cast<ChannelContext::IInfoListener*>(this), obj);
    *obj = nullptr;
    return kNoInterface;
}

uint32 IPlugVST3::addRef()
{
    return ++mRefCount;
}

uint32 IPlugVST3::release()
{
    const uint32 count = --mRefCount;
    // The last release from any interface deletes the whole object.
    if (count == 0) delete this;
    return count;
}

// IPluginBase -----------------------------------------------------------------------------------

tresult IPlugVST3::initialize(FUnknown* context)
{
    // A one-object plug-in may be initialised through each of its interfaces.
    if (mVST3Initialized) return kResultOk;
    // Set before any work, so a second initialize through another interface returns at once
    // without creating buses again.
    mVST3Initialized = true;

    if (context)
    {
        // Kept until ReleaseHostObjects; a null context leaves mHostContext null and the host name
        // empty.
        context->addRef();
        mHostContext = context;
    }

    CreateBuses();
    PublishParameters(*this, IPlugVST3ProcessorBase::DoesMIDIIn());

    std::string hostName;
    if (IHostApplication* host = QueryInterface<IHostApplication>(context))
    {
        String128 name{};
        // The name is read only while the host is still unidentified; element 127 is forced to 0
        // so conversion stops inside the 128-unit String128.
        if (GetHost() == kHostUninit && host->getName(name) == kResultOk)
        {
            name[127] = 0;
            hostName = Utf16ToUtf8(name, 128);
        }
        host->release();
    }
    // Receives an empty name when there is no context, no IHostApplication or the host was already
    // known.
    mDriver.Initialize(hostName.c_str());
    return kResultOk;
}

tresult IPlugVST3::terminate()
{
    if (!mVST3Initialized) return kResultOk;
    mVST3Initialized = false;
    // Deactivates through setActive, so the driver is told, before the host objects are released.
    if (mActive) setActive(false);
    ReleaseHostObjects();
    return kResultOk;
}

// IComponent ------------------------------------------------------------------------------------

tresult IPlugVST3::getControllerClassId(TUID classId)
{
    // Processor and controller are this one object: there is no separate controller class.
    if (classId) std::fill(classId, classId + 16, 0);
    return kNotImplemented;
}

tresult IPlugVST3::setIoMode(IoMode /*mode*/)
{
    return kNotImplemented;
}

int32 IPlugVST3::getBusCount(MediaType type, BusDirection dir)
{
    return BusCount(type, dir);
}

tresult IPlugVST3::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus)
{
    return FillBusInfo(type, dir, index, bus);
}

tresult IPlugVST3::getRoutingInfo(RoutingInfo& /*inInfo*/, RoutingInfo& /*outInfo*/)
{
    return kNotImplemented;
}

tresult IPlugVST3::activateBus(MediaType type, BusDirection dir, int32 index, TBool state)
{
    return ActivateBus(type, dir, index, state != 0);
}

tresult IPlugVST3::setActive(TBool state)
{
    const bool active = state != 0;
    mDriver.SetActive(active);
    mActive = active;
    return kResultOk;
}

tresult IPlugVST3::SetComponentStateFromHost(IBStream* state)
{
    if (!state) return kInvalidArgument;

    // Remembered so the stream can be positioned relative to where the state began; a failing or
    // negative tell counts as 0.
    int64 start = 0;
    if (state->tell(&start) != kResultOk || start < 0) start = 0;

    IByteChunk chunk;
    uint8 buffer[kStateReadPiece];
    for (;;)
    {
        int32 bytesRead = 0;
        const tresult result = state->read(buffer, kStateReadPiece, &bytesRead);
        // Bounds the reported count to 0..128, so a negative or oversized count copies nothing
        // beyond the buffer.
        bytesRead = std::min(std::max(bytesRead, 0), kStateReadPiece);
        // WaveLab reports a failure on a short last piece that still carries bytes.
        const bool keepGoing = bytesRead > 0 && (result == kResultOk || GetHost() == kHostWaveLab);
        // Bytes are kept even from a failing read. Example: reads of 128, 128 and 40 bytes with
        // kResultOk continue until a read of 0 stops; in WaveLab a failing read of 40 bytes also
        // continues.
        if (bytesRead > 0) chunk.PutBytes(buffer, bytesRead);
        if (!keepGoing) break;
        // Over the limit, nothing is restored and the stream is not repositioned.
        if (chunk.Size() > kMaxStateBytes) return kResultFalse;
    }

    // RestoreState returns the position just after the driver's data, or a negative value when it
    // refuses the chunk.
    const int pos = mDriver.RestoreState(chunk, 0);
    PublishRestoredProgram(); // also when the bypass flag is missing: the program is restored

    // The bypass flag follows the chunk; the stream is left just after it.
    int32 bypass = 0;
    // Get reads the int32 at pos and returns the position after it, or a negative value when it is
    // missing.
    const int end = pos >= 0 ? chunk.Get(&bypass, pos) : -1;
    // Example: start 100, a 500-byte chunk whose driver data ends at 496: the flag ends at 500 and
    // the stream is put at 600. Without the flag, it is put after the whole chunk.
    state->seek(start + (end >= 0 ? end : chunk.Size()), IBStream::kIBSeekSet, nullptr);
    // A refused chunk changed nothing; one without the flag after it was restored all the same.
    if (end < 0) return kResultFalse;
    // The bypass flag is only ever set through the bypass parameter on the audio thread; this
    // instrument publishes none, so the stored value is not applied here.
    (void)bypass;
    // Runs only when both the state and the bypass flag were read.
    OnRestoreState();
    return kResultOk;
}

void IPlugVST3::PublishRestoredProgram()
{
    PublishedParam* program = FindParam(kPresetParam);
    if (!program || NPresets() < 1) return;
    // Maps the preset index onto 0..1. Example: 5 presets and current index 2 give 2/4 = 0.5; a
    // single preset gives 0.0.
    const double value =
        NPresets() > 1 ? GetCurrentPresetIdx() / static_cast<double>(NPresets() - 1) : 0.0;
    if (program->value == value) return;
    program->value = value;
    // The host is told only when the value actually changed; RestartComponent drops the call on
    // the audio thread.
    RestartComponent(kParamValuesChanged);
}

tresult IPlugVST3::GetComponentStateForHost(IBStream* state)
{
    if (!state) return kInvalidArgument;
    IByteChunk chunk;
    if (!mDriver.SaveState(chunk)) return kResultFalse;
    const int32 bypass = GetBypassed() ? 1 : 0;
    // Layout read back by SetComponentStateFromHost: the driver's data, then the bypass flag as 1
    // or 0.
    chunk.Put(&bypass);

    // A short write would leave a project that cannot be restored: report it.
    int32 written = 0;
    if (state->write(chunk.GetData(), chunk.Size(), &written) != kResultOk ||
        written != chunk.Size())
        return kResultFalse;
    return kResultOk;
}

// IAudioProcessor -------------------------------------------------------------------------------

tresult IPlugVST3::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                      SpeakerArrangement* outputs, int32 numOuts)
{
    // Ardour and Mixbus ask for arrangements the instrument does not offer and then refuse to
    // use it; they are told yes and keep the instrument's own buses.
    if (GetHost() == kHostArdour || GetHost() == kHostMixbus) return kResultTrue;
    // Any other host gets kResultTrue only when the processor base accepts the arrangement.
    return SetBusArrangements(inputs, numIns, outputs, numOuts) ? kResultTrue : kResultFalse;
}

tresult IPlugVST3::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    return BusArrangement(dir, index, arr);
}

tresult IPlugVST3::canProcessSampleSize(int32 symbolicSampleSize)
{
    // Both 32-bit and 64-bit sample processing are accepted.
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue
                                                                              : kResultFalse;
}

uint32 IPlugVST3::getLatencySamples()
{
    // A negative latency is reported as 0.
    return static_cast<uint32>(std::max(0, GetLatency()));
}

uint32 IPlugVST3::getTailSamples()
{
    // A tail size of INT_MAX means an endless tail; negative sizes are reported as 0.
    return GetTailSize() == INT_MAX ? kInfiniteTail
                                    : static_cast<uint32>(std::max(0, GetTailSize()));
}

tresult IPlugVST3::setupProcessing(ProcessSetup& setup)
{
    return SetupProcessing(setup, mDriver);
}

tresult IPlugVST3::setProcessing(TBool state)
{
    mDriver.SetProcessing(state != 0);
    return kResultOk;
}

tresult IPlugVST3::process(ProcessData& data)
{
    // Marks this thread as the audio thread for the whole call, so host notifications made during
    // processing take the queued path.
    AudioThreadScope audioThread(*this);
    ProcessTimeInfo(data);
    ProcessParameterChanges(data, *this, mDriver);
    ProcessInputEvents(data, mDriver);
    mDriver.ReceiveEditorMidi();
    ProcessAudio(data);
    ProcessOutputEvents(data);
    // Sent last, so parameter changes queued by InformHostOfParamChange while processing this
    // block go out with it.
    ProcessOutputParamChanges(data);
    return kResultOk;
}

uint32 IPlugVST3::getProcessContextRequirements()
{
    using R = IProcessContextRequirements;
    return R::kNeedProjectTimeMusic | R::kNeedBarPositionMusic | R::kNeedCycleMusic |
           R::kNeedTempo | R::kNeedTimeSignature | R::kNeedTransportState;
}

// IEditController -------------------------------------------------------------------------------

tresult IPlugVST3::setComponentState(IBStream* /*state*/)
{
    // The controller shares the component's parameters: nothing to align.
    return kResultOk;
}

tresult IPlugVST3::SetEditorState(IBStream* /*state*/)
{
    return kResultOk;
}

tresult IPlugVST3::GetEditorState(IBStream* /*state*/)
{
    return kResultOk;
}

int32 IPlugVST3::getParameterCount()
{
    return ParameterCount();
}

tresult IPlugVST3::getParameterInfo(int32 paramIndex, ParameterInfo& info)
{
    return FillParameterInfo(paramIndex, info);
}

tresult IPlugVST3::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string)
{
    if (!string || !FindParam(id) || std::isnan(valueNormalized)) return kInvalidArgument;
    // NaN is refused above; other values are clamped to 0..1 before display.
    valueNormalized = std::min(std::max(valueNormalized, 0.0), 1.0);
    std::string text;
    // Plug-in parameters show their own display text; the program parameter shows a preset name;
    // any other published ID shows the value with three decimals, such as 0.25 as "0.250".
    if (id < static_cast<ParamID>(NParams()))
    {
        WDL_String display;
        GetParam(static_cast<int>(id))->GetDisplay(valueNormalized, true, display);
        text = display.Get();
    }
    else if (id == kPresetParam)
    {
        AdoptPendingPreset();
        text = GetPresetName(PresetIndexFromNormalized(valueNormalized));
    }
    else
    {
        char number[32];
        std::snprintf(number, sizeof(number), "%.3f", valueNormalized);
        text = number;
    }
    // Written into the host's 128-unit String128.
    Utf8ToUtf16(text.c_str(), string, 128);
    return kResultOk;
}

tresult IPlugVST3::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized)
{
    if (!string || !FindParam(id)) return kInvalidArgument;
    const std::string text = Utf16ToUtf8(string, 128);
    if (id < static_cast<ParamID>(NParams()))
    {
        const IParam* param = GetParam(static_cast<int>(id));
        // The text is parsed by the parameter's own StringToValue, then normalised.
        valueNormalized = param->ToNormalized(param->StringToValue(text.c_str()));
        return kResultOk;
    }
    char* end = nullptr;
    // Text with no leading number or with NaN is refused. For the program parameter the number is
    // a preset index: "2" with 5 presets gives 0.5; other IDs are clamped to 0..1.
    const double value = std::strtod(text.c_str(), &end);
    if (end == text.c_str() || std::isnan(value)) return kResultFalse;
    valueNormalized = id == kPresetParam ? plainParamToNormalized(id, value)
                                         : std::min(std::max(value, 0.0), 1.0);
    return kResultOk;
}

ParamValue IPlugVST3::normalizedParamToPlain(ParamID id, ParamValue valueNormalized)
{
    if (id < static_cast<ParamID>(NParams()))
        return GetParam(static_cast<int>(id))->FromNormalized(valueNormalized);
    // Without presets the program value stays normalised; with presets it becomes an index.
    if (id == kPresetParam && NPresets() > 0) return PresetIndexFromNormalized(valueNormalized);
    return valueNormalized;
}

ParamValue IPlugVST3::plainParamToNormalized(ParamID id, ParamValue plainValue)
{
    if (id < static_cast<ParamID>(NParams()))
        return GetParam(static_cast<int>(id))->ToNormalized(plainValue);
    if (id == kPresetParam && NPresets() > 1)
        return std::min(std::max(plainValue / (NPresets() - 1), 0.0), 1.0);
    return plainValue;
}

ParamValue IPlugVST3::getParamNormalized(ParamID id)
{
    if (id < static_cast<ParamID>(NParams()))
        return GetParam(static_cast<int>(id))->GetNormalized();
    const PublishedParam* param = FindParam(id);
    // An unknown ID reads as 0.0.
    return param ? param->value : 0.0;
}

tresult IPlugVST3::setParamNormalized(ParamID id, ParamValue value)
{
    PublishedParam* published = FindParam(id);
    if (!published || std::isnan(value)) return kResultFalse;
    value = std::min(std::max(value, 0.0), 1.0);
    // An ignored program change leaves the parameter on the program that plays.
    if (id == kPresetParam && !TakesHostProgramChanges()) return kResultOk;
    // The published value is updated before the change reaches the parameter or the preset.
    published->value = value;

    if (id < static_cast<ParamID>(NParams()))
    {
        // The editor follows; the engine receives the change through process.
        const int paramIdx = static_cast<int>(id);
        GetParam(paramIdx)->SetNormalized(value);
        OnParamChangeUI(paramIdx, kHost);
        SendParameterValueFromDelegate(paramIdx, value, true);
    }
    else if (id == kPresetParam)
    {
        // The preset is chosen from the clamped normalised value.
        RestorePreset(PresetIndexFromNormalized(value));
    }
    return kResultOk;
}

tresult IPlugVST3::setComponentHandler(IComponentHandler* handler)
{
    // Setting the same handler again changes no reference counts.
    if (handler == mComponentHandler) return kResultTrue;
    if (mComponentHandler2) mComponentHandler2->release();
    if (mComponentHandler) mComponentHandler->release();
    mComponentHandler = handler;
    // IComponentHandler2 is queried afresh for each new handler, after the old references are
    // released.
    mComponentHandler2 = nullptr;
    if (handler)
    {
        handler->addRef();
        mComponentHandler2 = QueryInterface<IComponentHandler2>(handler);
    }
    return kResultTrue;
}

IPlugView* IPlugVST3::createView(FIDString name)
{
    if (!name || std::strcmp(name, kEditorViewName) != 0) return nullptr;
    // Only the view name kEditorViewName is accepted; mView tracks the latest view and
    // ViewDestroyed clears it.
    mView = new IPlugVST3View(*this);
    return mView->AsPlugView();
}

void IPlugVST3::ViewDestroyed(IPlugVST3View* view)
{
    // A view destroyed after a newer one was created leaves mView on the newer one.
    if (mView == view) mView = nullptr;
}

bool IPlugVST3::EditorResize(int viewWidth, int viewHeight)
{
    // Stored first: hosts ask getSize (and call onSize) from inside resizeView.
    SetEditorSize(viewWidth, viewHeight);
    // The stored size is applied to the view only when it is attached.
    if (mView && mView->IsAttached()) mView->ResizeFromEditor();
    return true;
}

bool IPlugVST3::EditorResizeFromUI(int viewWidth, int viewHeight, bool /*needsPlatformResize*/)
{
    return EditorResize(viewWidth, viewHeight);
}

bool IPlugVST3::PopupHostContextMenuForParam(igraphics::IControl* /*pControl*/, int paramIdx,
                                             float x, float y)
{
    if (!mView || !mView->IsAttached() || paramIdx < 0 || paramIdx >= NParams()) return false;
    // IComponentHandler3 is queried on each request and released once the menu is created; the
    // coordinates are rounded to the nearest unit.
    auto* handler3 = QueryInterface<IComponentHandler3>(mComponentHandler);
    if (!handler3) return false;
    const ParamID id = static_cast<ParamID>(paramIdx);
    IContextMenu* menu = handler3->createContextMenu(mView->AsPlugView(), &id);
    handler3->release();
    if (!menu) return false;
    menu->popup(static_cast<UCoord>(std::lround(x)), static_cast<UCoord>(std::lround(y)));
    menu->release();
    return true;
}

// IEditController2 ------------------------------------------------------------------------------

tresult IPlugVST3::setKnobMode(KnobMode mode)
{
    // Modes outside kCircularMode..kLinearMode are refused and the stored mode stays.
    if (mode < kCircularMode || mode > kLinearMode) return kResultFalse;
    mKnobMode = mode;
    return kResultTrue;
}

tresult IPlugVST3::openHelp(TBool onlyCheck)
{
    // A check-only call always gets kResultFalse; only a real request reaches the handler.
    if (onlyCheck) return kResultFalse;
    return OnHostRequestingProductHelp() ? kResultTrue : kResultFalse;
}

tresult IPlugVST3::openAboutBox(TBool onlyCheck)
{
    if (onlyCheck) return kResultFalse;
    return OnHostRequestingAboutBox() ? kResultTrue : kResultFalse;
}

// IMidiMapping ----------------------------------------------------------------------------------

tresult IPlugVST3::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                               CtrlNumber midiControllerNumber, ParamID& id)
{
    return MidiControllerParamId(busIndex, channel, midiControllerNumber, id) ? kResultTrue
                                                                              : kResultFalse;
}

// IUnitInfo -------------------------------------------------------------------------------------

int32 IPlugVST3::getUnitCount()
{
    return UnitCount();
}

tresult IPlugVST3::getUnitInfo(int32 unitIndex, UnitInfo& info)
{
    return FillUnitInfo(unitIndex, info);
}

int32 IPlugVST3::getProgramListCount()
{
    // There is at most one program list.
    return HasProgramList() ? 1 : 0;
}

tresult IPlugVST3::getProgramListInfo(int32 listIndex, ProgramListInfo& info)
{
    return FillProgramListInfo(listIndex, info);
}

tresult IPlugVST3::getProgramName(ProgramListID listId, int32 programIndex, String128 name)
{
    // The only list ID accepted is kPresetParam; indexes outside 0..NPresets()-1 are refused.
    if (!name || listId != static_cast<ProgramListID>(kPresetParam) || !HasProgramList() ||
        programIndex < 0 || programIndex >= NPresets())
        return kInvalidArgument;
    AdoptPendingPreset();
    Utf8ToUtf16(GetPresetName(programIndex), name, 128);
    return kResultTrue;
}

tresult IPlugVST3::getProgramInfo(ProgramListID /*listId*/, int32 /*programIndex*/,
                                  CString /*attributeId*/, String128 /*attributeValue*/)
{
    return kResultFalse;
}

tresult IPlugVST3::hasProgramPitchNames(ProgramListID /*listId*/, int32 /*programIndex*/)
{
    return kResultFalse;
}

tresult IPlugVST3::getProgramPitchName(ProgramListID /*listId*/, int32 /*programIndex*/,
                                       int16 /*midiPitch*/, String128 /*name*/)
{
    return kResultFalse;
}

UnitID IPlugVST3::getSelectedUnit()
{
    return mSelectedUnit;
}

tresult IPlugVST3::selectUnit(UnitID unitId)
{
    // Any unit ID is stored as given.
    mSelectedUnit = unitId;
    return kResultTrue;
}

tresult IPlugVST3::getUnitByBus(MediaType /*type*/, BusDirection /*dir*/, int32 /*busIndex*/,
                                int32 /*channel*/, UnitID& /*unitId*/)
{
    return kResultFalse;
}

tresult IPlugVST3::setUnitProgramData(int32 /*listOrUnitId*/, int32 /*programIndex*/,
                                      IBStream* /*data*/)
{
    return kResultFalse;
}

// IInfoListener ---------------------------------------------------------------------------------

tresult IPlugVST3::setChannelContextInfos(IAttributeList* list)
{
    return SetChannelContextInfos(list);
}

// Framework to host -----------------------------------------------------------------------------

void IPlugVST3::BeginInformHostOfParamChange(int paramIdx)
{
    // Begin and end of an edit are dropped on the audio thread rather than queued.
    if (mComponentHandler && !IsOnAudioThread())
        mComponentHandler->beginEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::InformHostOfParamChange(int paramIdx, double normalizedValue)
{
    if (IsOnAudioThread())
    {
        // The component handler belongs to the host's UI thread.
        QueueOutputParamChange(paramIdx, normalizedValue);
        return;
    }
    if (mComponentHandler)
        mComponentHandler->performEdit(static_cast<ParamID>(paramIdx), normalizedValue);
}

void IPlugVST3::EndInformHostOfParamChange(int paramIdx)
{
    if (mComponentHandler && !IsOnAudioThread())
        mComponentHandler->endEdit(static_cast<ParamID>(paramIdx));
}

void IPlugVST3::RestartComponent(int32 flags)
{
    // A restart requested on the audio thread is dropped.
    if (mComponentHandler && !IsOnAudioThread()) mComponentHandler->restartComponent(flags);
}

void IPlugVST3::InformHostOfParameterDetailsChange()
{
    RestartComponent(kParamTitlesChanged);
}

void IPlugVST3::DirtyParametersFromUI()
{
    // Published values take every parameter's current normalised value before the host is told,
    // inside one group edit when IComponentHandler2 exists.
    for (int i = 0; i < NParams(); ++i)
    {
        if (PublishedParam* published = FindParam(static_cast<ParamID>(i)))
            published->value = GetParam(i)->GetNormalized();
    }
    if (mComponentHandler2) mComponentHandler2->startGroupEdit();
    IPlugAPIBase::DirtyParametersFromUI();
    if (mComponentHandler2) mComponentHandler2->finishGroupEdit();
}

void IPlugVST3::SetLatency(int samples)
{
    IPlugVST3ProcessorBase::SetLatency(samples);
    // The host is told the latency changed, except on the audio thread.
    RestartComponent(kLatencyChanged);
}

} // namespace iplug
