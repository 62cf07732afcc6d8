#pragma once

#include "framework/IPlugPluginBase.h"
#include "framework/IPlugQueue.h"
#include "framework/timer.h"

#include <pthread.h>

#include <atomic>
#include <memory>

namespace iplug
{

// Host identification codes.
enum EHost
{
    kHostUninit = -1,
    kHostUnknown = 0,
    kHostReaper = 1,
    kHostProTools = 2,
    kHostCubase = 3,
    kHostNuendo = 4,
    kHostSonar = 5,
    kHostVegas = 6,
    kHostFL = 7,
    kHostSamplitude = 8,
    kHostAbletonLive = 9,
    kHostTracktion = 10,
    kHostNTracks = 11,
    kHostMelodyneStudio = 12,
    kHostVSTScanner = 13,
    kHostAULab = 14,
    kHostForte = 15,
    kHostChainer = 16,
    kHostAudition = 17,
    kHostOrion = 18,
    kHostBias = 19,
    kHostSAWStudio = 20,
    kHostLogic = 21,
    kHostGarageBand = 22,
    kHostDigitalPerformer = 23,
    kHostStandalone = 24,
    kHostAudioMulch = 25,
    kHostStudioOne = 26,
    kHostVST3TestHost = 27,
    kHostArdour = 28,
    kHostRenoise = 29,
    kHostOpenMPT = 30,
    kHostWaveLab = 31,
    kHostWaveLabElements = 32,
    kHostTwistedWave = 33,
    kHostBitwig = 34,
    kHostWWW = 35,
    kHostReason = 36,
    kHostGoldWave5x = 37,
    kHostWaveform = 38,
    kHostAudacity = 39,
    kHostAcoustica = 40,
    kHostPluginDoctor = 41,
    kHostIzotopeRX = 42,
    kHostSAVIHost = 43,
    kHostBlueCat = 44,
    kHostMixbus = 45,
};

// The host code for a host's name: the first entry of the table whose text occurs in the
// lower-cased name, kHostUnknown when none does.
EHost LookUpHost(const char* hostName);

// Routes parameter values and MIDI between host, engine and editor, owns the queues between
// threads and runs the 20 ms idle timer.
//
// Threads. While processing is active, the engine belongs to the audio thread. A parameter
// change that reaches OnParamChange on another thread is not dispatched there: its index goes
// into a single-producer single-consumer queue that the audio thread drains at the start of
// every control block (DispatchPendingParamChanges). A full queue sets a flag that makes the
// next drain re-dispatch every parameter. Editor updates that the audio thread asks for
// (SendParameterValueFromDelegate) travel the other way through the processor-to-editor
// queue, drained by the idle timer.
class IPlugAPIBase : public IPluginBase
{
public:
    static constexpr int kMidiQueueSize = 32;
    static constexpr int kSysExQueueSize = 4;
    static constexpr int kParamQueueSize = 512;
    static constexpr int kParamHandOverSize = 256;
    static constexpr uint32_t kIdleTimerMs = 20;

    explicit IPlugAPIBase(const Config& config);
    ~IPlugAPIBase() override;

    // Parameters.
    // The parameter takes the normalised value, the host is told, then OnParamChange runs.
    void SetParameterValue(int paramIdx, double normalizedValue);
    void OnParamChange(int paramIdx, EParamSource source, int sampleOffset = -1) override;
    using IEditorDelegate::OnParamChange;
    void SendParameterValueFromDelegate(int paramIdx, double value, bool normalized) override;
    void SendParameterValueFromUI(int paramIdx, double normalizedValue) override;
    void BeginInformHostOfParamChangeFromUI(int paramIdx) override
    {
        BeginInformHostOfParamChange(paramIdx);
    }
    void EndInformHostOfParamChangeFromUI(int paramIdx) override
    {
        EndInformHostOfParamChange(paramIdx);
    }

    // The host adapter's hooks.
    virtual bool CompareState(const uint8_t* /*incomingState*/, int /*startPos*/) const
    {
        return false;
    }
    virtual bool OnHostRequestingAboutBox() { return false; }
    virtual bool OnHostRequestingProductHelp() { return false; }
    virtual void OnHostIdentified() {}
    virtual void OnIdle() {}
    virtual void SendParameterValueFromAPI(int paramIdx, double value, bool normalized);
    virtual void HostSpecificInit() {}
    virtual bool EditorResize(int /*viewWidth*/, int /*viewHeight*/) { return false; }
    virtual void BeginInformHostOfParamChange(int /*paramIdx*/) {}
    virtual void EndInformHostOfParamChange(int /*paramIdx*/) {}
    virtual void InformHostOfParamChange(int /*paramIdx*/, double /*normalizedValue*/) {}
    // Audio thread: hands a message the processor received to the editor.
    virtual void TransmitMidiMsgFromProcessor(const IMidiMsg& msg);
    virtual void TransmitSysExDataFromProcessor(const SysExData& data);

    // MIDI from the editor.
    void DeferMidiMsg(const IMidiMsg& msg) override { mMidiMsgsFromEditor.Push(msg); }
    void DeferSysexMsg(const SysExData& msg) override { mSysExDataFromEditor.Push(msg); }
    void SendMidiMsgFromUI(const IMidiMsg& msg) override { DeferMidiMsg(msg); }
    void SendSysexMsgFromUI(const SysExData& msg) override { DeferSysexMsg(msg); }

    // Host identity.
    void SetHost(const char* hostName, int version);
    EHost GetHost() const { return mHost; }
    int GetHostVersion() const { return mHostVersion; }

    // The editor's window opened or closed (UI thread). While it is closed the audio thread
    // keeps nothing for it: an editor reads the current values when it opens.
    void OnUIOpen() override;
    void OnUIClose() override;
    bool IsEditorOpen() const { return mEditorOpen.load(std::memory_order_acquire); }
    // Entries waiting in the processor-to-editor queues (parameter values and MIDI).
    size_t EditorQueueSize() const;

    // The idle timer (UI thread): hands queued processor MIDI and editor updates to the
    // editor, then OnIdle.
    void OnTimer(Timer& timer);
    Timer& GetIdleTimer() { return *mTimer; }

    // Processing state and the audio thread. The adapter marks processing active while the
    // host may call process, and wraps every process call in an AudioThreadScope.
    void SetProcessingActive(bool active) { mProcessingActive.store(active); }
    bool IsProcessingActive() const { return mProcessingActive.load(); }
    bool IsOnAudioThread() const;

    class AudioThreadScope
    {
    public:
        explicit AudioThreadScope(const IPlugAPIBase& plug);
        ~AudioThreadScope();
        AudioThreadScope(const AudioThreadScope&) = delete;
        AudioThreadScope& operator=(const AudioThreadScope&) = delete;

    private:
        const IPlugAPIBase& mPlug;
        pthread_t mPrevious;
    };

    // Audio thread, at the start of every control block: runs the dispatcher for every
    // parameter changed on another thread since the last call.
    void DispatchPendingParamChanges();

    // Audio thread, at the start of a process call: every MIDI message the editor queued.
    template <typename Handler> void ProcessEditorMidi(Handler&& handler)
    {
        IMidiMsg msg;
        while (mMidiMsgsFromEditor.Pop(msg))
            handler(msg);
    }

protected:
    IPlugQueue<IMidiMsg> mMidiMsgsFromEditor{kMidiQueueSize};
    IPlugQueue<IMidiMsg> mMidiMsgsFromProcessor{kMidiQueueSize};
    IPlugQueue<SysExData> mSysExDataFromEditor{kSysExQueueSize};
    IPlugQueue<SysExData> mSysExDataFromProcessor{kSysExQueueSize};
    IPlugQueue<ParamTuple> mParamChangeFromProcessor{kParamQueueSize};

private:
    // UI thread: drops what the audio thread queued for an editor.
    void DiscardEditorQueues();

    EHost mHost = kHostUninit;
    int mHostVersion = 0;
    std::unique_ptr<Timer> mTimer;

    std::atomic<bool> mProcessingActive{false};
    std::atomic<bool> mEditorOpen{false};
    // The thread inside this instance's process call, or 0. Kept here rather than in
    // thread-local storage: a module loaded with dlopen gets such storage from the heap on its
    // first use in every new thread, which would allocate in the host's audio thread.
    mutable std::atomic<pthread_t> mAudioThread{0};
    IPlugQueue<int> mParamHandOver{kParamHandOverSize};
    std::atomic<bool> mParamHandOverOverflow{false};
    std::atomic<bool> mEditorRefreshOverflow{false};
};

} // namespace iplug
