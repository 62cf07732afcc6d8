#pragma once

// The processor half of the VST 3 adapter: buses, processing set-up, and the pieces of a
// process call (host parameter changes, host events, audio, MIDI output).

#include "framework/IPlugAPIBase.h"
#include "framework/IPlugDriver.h"
#include "framework/IPlugMidi.h"
#include "framework/IPlugProcessor.h"
#include "framework/vst3/vst3_processor.h"

#include <atomic>
#include <string>
#include <vector>

namespace iplug
{

// Parameter ids of the adapter besides the instrument's own 0..n-1.
enum EVST3ParamIds : Steinberg::Vst::ParamID
{
    kBypassParam = 65536,
    kPresetParam = 65537,
    kMIDICCParamStartIdx = 65538,
};

// Number of MIDI channels that get controller parameters of their own (CH1 only); the host's
// controller assignment maps all kMidiChannels onto them.
constexpr int kVST3NumCCChannels = 1;
constexpr int kMidiChannels = 16;

// The host's musical time as the last process call described it.
struct VST3TimeInfo
{
    double samplePos = -1.0; // project time in samples; -1 when the host gave no musical position
    double ppqPos = 0.0;
    double tempo = 120.0;
    double lastBar = 0.0;
    double cycleStart = 0.0;
    double cycleEnd = 0.0;
    int numerator = 4;
    int denominator = 4;
    bool transportIsRunning = false;
    bool transportLoopEnabled = false;
};

class IPlugVST3ProcessorBase : public IPlugProcessor
{
public:
    static constexpr int kMidiOutputQueueSize = 512;

    explicit IPlugVST3ProcessorBase(const Config& config);
    ~IPlugVST3ProcessorBase() override;

    // Audio thread: queues a message for the host's output events of this block. A full queue
    // drops the message rather than growing on the audio thread.
    bool SendMidiMsg(const IMidiMsg& msg) override;

    // Buses (host main thread).
    struct Bus
    {
        std::string name;
        int32_t channels = 0;
        Steinberg::Vst::BusType busType = Steinberg::Vst::kMain;
        uint32_t flags = Steinberg::Vst::BusInfo::kDefaultActive;
        bool active = false;
    };
    // Audio buses from the channel configuration (the first one), event buses as configured.
    void CreateBuses();
    Steinberg::int32 BusCount(Steinberg::Vst::MediaType type,
                              Steinberg::Vst::BusDirection dir) const;
    Steinberg::tresult FillBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                   Steinberg::int32 index, Steinberg::Vst::BusInfo& info) const;
    Steinberg::tresult ActivateBus(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                   Steinberg::int32 index, bool state);
    // Rebuilds the audio buses for a requested arrangement; false when no configuration has
    // exactly the requested channel counts.
    bool SetBusArrangements(const Steinberg::Vst::SpeakerArrangement* inputs, int nIn,
                            const Steinberg::Vst::SpeakerArrangement* outputs, int nOut);
    Steinberg::tresult BusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                      Steinberg::Vst::SpeakerArrangement& arr) const;

    // Processing set-up (host processing context, while inactive). False for an unsupported
    // sample size or an unusable rate or block size.
    Steinberg::tresult SetupProcessing(const Steinberg::Vst::ProcessSetup& setup,
                                       IPlugDriver& driver);
    // True once a set-up succeeded: the engine has been reset and may render.
    bool IsSetUp() const { return mSetUp; }
    const Steinberg::Vst::ProcessSetup& GetProcessSetup() const { return mSetup; }

    bool GetBypassed() const { return mBypassed.load(); }
    bool IsOffline() const { return mOffline; }
    const VST3TimeInfo& GetTimeInfo() const { return mTimeInfo; }

protected:
    // Steps of a process call, audio thread only, in the order IPlugVST3::process runs them.
    void ProcessTimeInfo(const Steinberg::Vst::ProcessData& data);
    void ProcessParameterChanges(Steinberg::Vst::ProcessData& data, IPlugAPIBase& plug,
                                 IPlugDriver& driver);
    void ProcessInputEvents(Steinberg::Vst::ProcessData& data, IPlugDriver& driver);
    void ProcessAudio(Steinberg::Vst::ProcessData& data);
    void ProcessOutputEvents(Steinberg::Vst::ProcessData& data);
    // Parameter changes made on the audio thread (mapped MIDI controllers), reported to the
    // host through the block's output parameter changes.
    void QueueOutputParamChange(int paramIdx, double normalizedValue);
    void ProcessOutputParamChanges(Steinberg::Vst::ProcessData& data);
    void PrepareOutputParamChanges(int nParams);

    IMidiQueue mMidiOutputQueue{kMidiOutputQueueSize};

private:
    std::vector<Bus> mBuses[Steinberg::Vst::kNumMediaTypes][2];
    Steinberg::Vst::ProcessSetup mSetup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 0,
                                        48000.0};
    bool mSetUp = false;
    std::atomic<bool> mBypassed{false}; // written by the audio thread, read by getState
    bool mOffline = false;
    VST3TimeInfo mTimeInfo;

    // Audio-thread parameter changes waiting for the end of the block: the latest value per
    // parameter, in the order they first changed. Sized at initialisation.
    std::vector<double> mOutputParamValues;
    std::vector<char> mOutputParamPending;
    std::vector<int> mOutputParamOrder;
    int mNumOutputParams = 0;
};

} // namespace iplug
