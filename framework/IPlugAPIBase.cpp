/*
 * Identifies the host from its name and carries parameter values and MIDI between the host, audio
 * and UI threads. While processing is active, a change made off the audio thread is queued by
 * index and replayed on the audio thread by DispatchPendingParamChanges. Values and MIDI the audio
 * thread produces for the editor are queued and delivered by the idle timer. Each direction has an
 * overflow flag, so a lost entry becomes a full refresh of every parameter. AudioThreadScope
 * records which thread is inside a process call, and that choice decides between the direct and
 * the queued path.
 */
#include "framework/IPlugAPIBase.h"

#include <cctype>
#include <cstring>
#include <string>

namespace iplug
{

namespace
{

// One table row: a lower-case fragment to search for and the host code it yields.
struct HostEntry
{
    const char* text;
    EHost host;
};

// Order matters: the first text found in the name wins ("wavelab elements" before "wavelab",
// "reaper" before "reason"; "standalone" and "www" last).
constexpr HostEntry kHostTable[] = {
    {"reaper", kHostReaper},
    {"protools", kHostProTools},
    {"cubase", kHostCubase},
    {"nuendo", kHostNuendo},
    {"cakewalk", kHostSonar},
    {"vegas", kHostVegas},
    {"fruity", kHostFL},
    {"samplitude", kHostSamplitude},
    {"live", kHostAbletonLive},
    {"tracktion", kHostTracktion},
    {"ntracks", kHostNTracks},
    {"melodyne", kHostMelodyneStudio},
    {"vstmanlib", kHostVSTScanner},
    {"aulab", kHostAULab},
    {"forte", kHostForte},
    {"chainer", kHostChainer},
    {"audition", kHostAudition},
    {"orion", kHostOrion},
    {"bias", kHostBias},
    {"sawstudio", kHostSAWStudio},
    {"logic", kHostLogic},
    {"garageband", kHostGarageBand},
    {"digital", kHostDigitalPerformer},
    {"audiomulch", kHostAudioMulch},
    {"presonus", kHostStudioOne},
    {"vst3plugintesthost", kHostVST3TestHost},
    {"ardour", kHostArdour},
    {"renoise", kHostRenoise},
    {"openmpt", kHostOpenMPT},
    {"wavelab elements", kHostWaveLabElements},
    {"wavelab", kHostWaveLab},
    {"twistedwave", kHostTwistedWave},
    {"bitwig studio", kHostBitwig},
    {"reason", kHostReason},
    {"gwvst", kHostGoldWave5x},
    {"waveform", kHostWaveform},
    {"audacity", kHostAudacity},
    {"acoustica", kHostAcoustica},
    {"plugindoctor", kHostPluginDoctor},
    {"izotope rx", kHostIzotopeRX},
    {"savihost", kHostSAVIHost},
    {"blue cat's vst host", kHostBlueCat},
    {"mixbus", kHostMixbus},
    {"standalone", kHostStandalone},
    {"www", kHostWWW},
};

} // namespace

// Searches a lower-cased copy, so "REAPER64" gives kHostReaper. A null name is searched as an
// empty string, which contains no entry's text and gives kHostUnknown.
EHost LookUpHost(const char* hostName)
{
    std::string name(hostName ? hostName : "");
    // The cast through unsigned char is needed because std::tolower is undefined for negative
    // values, which bytes above 127 give where char is signed.
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const HostEntry& entry : kHostTable)
    {
        if (name.find(entry.text) != std::string::npos) return entry.host;
    }
    return kHostUnknown;
}

IPlugAPIBase::IPlugAPIBase(const Config& config)
    : IPluginBase(config.nParams, config.nPresets, config)
{
    mTimer.reset(new Timer([this](Timer& timer) { OnTimer(timer); }, kIdleTimerMs));
}

IPlugAPIBase::~IPlugAPIBase()
{
    // Released here, before the other members go: mEditorOpen and mEditorRefreshOverflow, which
    // OnTimer reads, are declared after mTimer and would otherwise be destroyed first.
    mTimer.reset();
}

void IPlugAPIBase::SetHost(const char* hostName, int version)
{
    mHost = LookUpHost(hostName);
    mHostVersion = version;
    // HostSpecificInit runs after mHost and mHostVersion are set, so it can branch on them.
    HostSpecificInit();
    OnHostIdentified();
}

void IPlugAPIBase::SetParameterValue(int paramIdx, double normalizedValue)
{
    // An index outside the list is ignored. The change reaches OnParamChange with source kUI, so
    // off the audio thread during processing it is queued.
    IParam* param = GetParam(paramIdx);
    if (!param) return;
    param->SetNormalized(normalizedValue);
    InformHostOfParamChange(paramIdx, normalizedValue);
    OnParamChange(paramIdx, kUI, -1);
}

bool IPlugAPIBase::IsOnAudioThread() const
{
    // The acquire load pairs with the release store in ~AudioThreadScope.
    return mAudioThread.load(std::memory_order_acquire) == pthread_self();
}

// The exchange installs the calling thread and keeps the previous holder in one step, so a nested
// scope restores the outer thread when it ends.
IPlugAPIBase::AudioThreadScope::AudioThreadScope(const IPlugAPIBase& plug)
    : mPlug(plug), mPrevious(plug.mAudioThread.exchange(pthread_self(), std::memory_order_acq_rel))
{
}

IPlugAPIBase::AudioThreadScope::~AudioThreadScope()
{
    mPlug.mAudioThread.store(mPrevious, std::memory_order_release);
}

void IPlugAPIBase::OnParamChange(int paramIdx, EParamSource source, int sampleOffset)
{
    // Before activation, or on the audio thread itself, the base dispatches at once. A full
    // hand-over queue loses the index but sets the overflow flag instead.
    if (IsProcessingActive() && !IsOnAudioThread())
    {
        // The audio thread owns the engine now: hand the change over.
        if (!mParamHandOver.Push(paramIdx))
            mParamHandOverOverflow.store(true, std::memory_order_release);
        return;
    }
    IPluginBase::OnParamChange(paramIdx, source, sampleOffset);
}

void IPlugAPIBase::DispatchPendingParamChanges()
{
    // Which indices were lost is unknown, so the queue is emptied and every parameter is
    // dispatched. The exchange clears the flag as it reads it, so a later overflow is seen by the
    // next call.
    if (mParamHandOverOverflow.exchange(false, std::memory_order_acq_rel))
    {
        int ignored;
        while (mParamHandOver.Pop(ignored))
        {
        }
        for (int i = 0; i < NParams(); ++i)
            OnParamChange(i);
        return;
    }
    int paramIdx;
    while (mParamHandOver.Pop(paramIdx))
        OnParamChange(paramIdx);
}

void IPlugAPIBase::SendParameterValueFromDelegate(int paramIdx, double value, bool normalized)
{
    // On the audio thread the value is normalised and queued. OnTimer later calls this method
    // again on the UI thread, where it reaches the base.
    if (IsOnAudioThread())
    {
        // The audio thread never touches a control: the idle timer shows the value.
        if (!IsEditorOpen()) return;
        const IParam* param = GetParam(paramIdx);
        if (!param) return;
        const ParamTuple tuple{paramIdx, normalized ? value : param->ToNormalized(value)};
        // A full queue makes the next timer tick resend every parameter's current value.
        if (!mParamChangeFromProcessor.Push(tuple))
            mEditorRefreshOverflow.store(true, std::memory_order_release);
        return;
    }
    IPluginBase::SendParameterValueFromDelegate(paramIdx, value, normalized);
}

void IPlugAPIBase::SendParameterValueFromUI(int paramIdx, double normalizedValue)
{
    SetParameterValue(paramIdx, normalizedValue);
    IPluginBase::SendParameterValueFromUI(paramIdx, normalizedValue);
}

void IPlugAPIBase::SendParameterValueFromAPI(int paramIdx, double value, bool normalized)
{
    const IParam* param = GetParam(paramIdx);
    // Queues whatever the calling thread, but only while an editor is open.
    if (!param || !IsEditorOpen()) return;
    mParamChangeFromProcessor.Push({paramIdx, normalized ? value : param->ToNormalized(value)});
}

void IPlugAPIBase::TransmitMidiMsgFromProcessor(const IMidiMsg& msg)
{
    if (IsEditorOpen()) mMidiMsgsFromProcessor.Push(msg);
}

void IPlugAPIBase::TransmitSysExDataFromProcessor(const SysExData& data)
{
    if (IsEditorOpen()) mSysExDataFromProcessor.Push(data);
}

void IPlugAPIBase::OnUIOpen()
{
    // Open first, then drop anything older: what arrives from here on is current, and the
    // base shows every current value.
    mEditorOpen.store(true, std::memory_order_release);
    DiscardEditorQueues();
    IPluginBase::OnUIOpen();
}

void IPlugAPIBase::OnUIClose()
{
    mEditorOpen.store(false, std::memory_order_release);
    // The flag is cleared first, so the audio thread stops adding entries before the queues are
    // emptied.
    DiscardEditorQueues();
    IPluginBase::OnUIClose();
}

void IPlugAPIBase::DiscardEditorQueues()
{
    IMidiMsg msg;
    while (mMidiMsgsFromProcessor.Pop(msg))
    {
    }
    SysExData sysEx;
    while (mSysExDataFromProcessor.Pop(sysEx))
    {
    }
    ParamTuple tuple;
    while (mParamChangeFromProcessor.Pop(tuple))
    {
    }
    mEditorRefreshOverflow.store(false, std::memory_order_release);
}

size_t IPlugAPIBase::EditorQueueSize() const
{
    // Counts parameter values and MIDI only; queued SysEx is not included.
    return static_cast<size_t>(mParamChangeFromProcessor.ElementsAvailable() +
                               mMidiMsgsFromProcessor.ElementsAvailable());
}

void IPlugAPIBase::OnTimer(Timer& /*timer*/)
{
    // MIDI, then SysEx, then parameter values, each queue drained until empty. Because the timer
    // runs off the audio thread, each resend goes to the base rather than back into the queue.
    if (HasUI() && IsEditorOpen())
    {
        IMidiMsg msg;
        while (mMidiMsgsFromProcessor.Pop(msg))
            SendMidiMsgFromDelegate(msg);

        SysExData sysEx;
        while (mSysExDataFromProcessor.Pop(sysEx))
            SendSysexMsgFromDelegate(sysEx);

        ParamTuple tuple;
        while (mParamChangeFromProcessor.Pop(tuple))
            SendParameterValueFromDelegate(tuple.idx, tuple.value, true);
        if (mEditorRefreshOverflow.exchange(false, std::memory_order_acq_rel))
        {
            for (int i = 0; i < NParams(); ++i)
                SendParameterValueFromDelegate(i, GetParam(i)->GetNormalized(), true);
        }
    }
    // Runs on every tick, whether or not an editor is open.
    OnIdle();
}

} // namespace iplug
