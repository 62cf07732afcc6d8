/*
 * Adapts the instrument's processor to the VST 3 processing interface: it keeps the audio and
 * event buses the host negotiates, stores the processing set-up, and turns each process call's
 * host data into framework calls. Buses come from CreateBuses and may be rebuilt by
 * SetBusArrangements, and SetupProcessing must succeed before ProcessAudio renders anything.
 * Within a block, time info, parameter changes and input events are read before audio, so MIDI and
 * parameter values reach the driver first. MIDI the engine sends waits in mMidiOutputQueue until
 * ProcessOutputEvents, and audio-thread parameter changes wait until ProcessOutputParamChanges.
 */
#include "framework/vst3/IPlugVST3_ProcessorBase.h"

#include "framework/vst3/vst3_strings.h"

#include <algorithm>
#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace iplug
{

namespace
{

// Counts set bits, one per speaker: each step clears the lowest set bit, so 0b1011 takes three
// steps and gives 3.
int32 CountChannels(SpeakerArrangement arrangement)
{
    int32 count = 0;
    for (; arrangement; arrangement &= arrangement - 1)
        ++count;
    return count;
}

SpeakerArrangement ArrangementFor(int32 channels)
{
    if (channels == 1) return SpeakerArr::kMono;
    if (channels == 2) return SpeakerArr::kStereo;
    // Any other count becomes its low bits set, 3 giving 0b111 and 0 an empty arrangement; 64 or
    // more sets every bit, because shifting a 64-bit value by 64 is undefined.
    return channels >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << channels) - 1;
}

bool ValidDirection(MediaType type, BusDirection dir)
{
    // Guards every index into mBuses, which has kNumMediaTypes rows of two directions.
    return type >= 0 && type < kNumMediaTypes && (dir == kInput || dir == kOutput);
}

// A normalised value from a host, clamped to 0..1; false for NaN.
bool ClampNormalized(double& value)
{
    if (std::isnan(value)) return false;
    value = std::min(std::max(value, 0.0), 1.0);
    return true;
}

// Hosts send a MIDI value k as k / 127.f, which times 127 can fall just short of k: a small
// tolerance before truncating gives every k back (0.5 still gives 63).
uint8 ToDataByte(double normalized)
{
    // The result is clamped to 0..127, so input outside 0..1 saturates instead of wrapping in the
    // uint8 cast.
    constexpr double kTolerance = 1e-3;
    return static_cast<uint8>(
        std::min(127, std::max(0, static_cast<int>(normalized * 127.0 + kTolerance))));
}

} // namespace

IPlugVST3ProcessorBase::IPlugVST3ProcessorBase(const Config& config) : IPlugProcessor(config) {}

IPlugVST3ProcessorBase::~IPlugVST3ProcessorBase() = default;

bool IPlugVST3ProcessorBase::SendMidiMsg(const IMidiMsg& msg)
{
    return mMidiOutputQueue.Add(msg); // a full queue drops the message, it never grows
}

void IPlugVST3ProcessorBase::CreateBuses()
{
    // Every bus list is cleared first, so a repeated call rebuilds from scratch instead of
    // appending.
    for (auto& byType : mBuses)
        for (auto& buses : byType)
            buses.clear();

    if (!GetIOConfigs().empty())
    {
        // Only the first configuration shapes the initial buses; SetBusArrangements may later pick
        // another one.
        const IOConfig& config = GetIOConfigs().front();
        // Indexed by direction, which relies on kInput being 0 and kOutput 1.
        const std::vector<int>* sides[2] = {&config.inputBuses, &config.outputBuses};
        for (int dir = kInput; dir <= kOutput; ++dir)
        {
            const std::vector<int>& counts = *sides[dir];
            for (size_t i = 0; i < counts.size(); ++i)
            {
                Bus bus;
                WDL_String name;
                GetBusName(dir == kInput ? iplug::kInput : iplug::kOutput, static_cast<int>(i),
                           static_cast<int>(counts.size()), name);
                bus.name = name.Get();
                // A configured count of zero or less starts as a stereo bus.
                bus.channels = counts[i] > 0 ? counts[i] : 2;
                // The first bus of each direction is the main bus, and all later ones are
                // auxiliary.
                bus.busType = i == 0 ? kMain : kAux;
                mBuses[kAudio][dir].push_back(bus);
            }
        }
    }
    if (DoesMIDIIn())
        mBuses[kEvent][kInput].push_back(
            Bus{"MIDI Input", 1, kMain, BusInfo::kDefaultActive, false});
    if (DoesMIDIOut())
        mBuses[kEvent][kOutput].push_back(
            Bus{"MIDI Output", 1, kMain, BusInfo::kDefaultActive, false});
}

int32 IPlugVST3ProcessorBase::BusCount(MediaType type, BusDirection dir) const
{
    // An out-of-range type or direction reports no buses, so FillBusInfo, ActivateBus and
    // BusArrangement reject every index for it.
    return ValidDirection(type, dir) ? static_cast<int32>(mBuses[type][dir].size()) : 0;
}

tresult IPlugVST3ProcessorBase::FillBusInfo(MediaType type, BusDirection dir, int32 index,
                                            BusInfo& info) const
{
    if (index < 0 || index >= BusCount(type, dir)) return kInvalidArgument;
    const Bus& bus = mBuses[type][dir][static_cast<size_t>(index)];
    info.mediaType = type;
    info.direction = dir;
    info.channelCount = bus.channels;
    // The name is converted into the SDK's 128-unit UTF-16 name buffer.
    Utf8ToUtf16(bus.name.c_str(), info.name, 128);
    info.busType = bus.busType;
    info.flags = bus.flags;
    return kResultTrue;
}

tresult IPlugVST3ProcessorBase::ActivateBus(MediaType type, BusDirection dir, int32 index,
                                            bool state)
{
    if (index < 0 || index >= BusCount(type, dir)) return kInvalidArgument;
    // Only the flag is recorded; the bus layout is unchanged.
    mBuses[type][dir][static_cast<size_t>(index)].active = state;
    return kResultTrue;
}

bool IPlugVST3ProcessorBase::SetBusArrangements(const SpeakerArrangement* inputs, int nIn,
                                                const SpeakerArrangement* outputs, int nOut)
{
    // Negative counts, more buses than the plug-in allows, or a missing array fail before anything
    // is changed.
    if (nIn < 0 || nOut < 0 || nIn > MaxNBuses(iplug::kInput) || nOut > MaxNBuses(iplug::kOutput))
        return false;
    if ((nIn > 0 && !inputs) || (nOut > 0 && !outputs)) return false;

    // A requested bus of 0 channels counts as absent, as in the configuration strings.
    std::vector<int> requested[2];
    // Example: inputs {kMono, 0} and outputs {kStereo} give requested {1} and {2}.
    for (int i = 0; i < nIn; ++i)
        if (const int32 n = CountChannels(inputs[i])) requested[kInput].push_back(n);
    for (int i = 0; i < nOut; ++i)
        if (const int32 n = CountChannels(outputs[i])) requested[kOutput].push_back(n);

    // The first configuration that fits wins: each side needs the same number of buses, and each
    // configured count must be negative, which accepts any width, or equal the requested one. With
    // a configuration of inputs {-1} and outputs {2}, the request above matches.
    for (const IOConfig& config : GetIOConfigs())
    {
        const std::vector<int>* sides[2] = {&config.inputBuses, &config.outputBuses};
        bool matches = true;
        for (int dir = kInput; dir <= kOutput && matches; ++dir)
        {
            const std::vector<int>& have = *sides[dir];
            matches = have.size() == requested[dir].size();
            for (size_t i = 0; i < have.size() && matches; ++i)
                matches = have[i] < 0 || have[i] == requested[dir][i];
        }
        if (!matches) continue;
        // Only audio buses are rebuilt, from the requested counts rather than the configuration's,
        // so a negative entry takes the host's width; every rebuilt bus starts inactive.
        for (int dir = kInput; dir <= kOutput; ++dir)
        {
            std::vector<Bus>& buses = mBuses[kAudio][dir];
            buses.clear();
            const int n = static_cast<int>(requested[dir].size());
            for (int i = 0; i < n; ++i)
            {
                Bus bus;
                WDL_String name;
                GetBusName(dir == kInput ? iplug::kInput : iplug::kOutput, i, n, name);
                bus.name = name.Get();
                bus.channels = requested[dir][static_cast<size_t>(i)];
                bus.busType = i == 0 ? kMain : kAux;
                buses.push_back(bus);
            }
        }
        return true;
    }
    // With no match, the current buses stay as they are.
    return false;
}

tresult IPlugVST3ProcessorBase::BusArrangement(BusDirection dir, int32 index,
                                               SpeakerArrangement& arr) const
{
    if (index < 0 || index >= BusCount(kAudio, dir)) return kInvalidArgument;
    // The arrangement comes from the channel count alone, so a 2-channel bus always reports stereo
    // and a 3-channel bus the low three speaker bits.
    arr = ArrangementFor(mBuses[kAudio][dir][static_cast<size_t>(index)].channels);
    return kResultTrue;
}

tresult IPlugVST3ProcessorBase::SetupProcessing(const ProcessSetup& setup, IPlugDriver& driver)
{
    // Only 32- and 64-bit samples are accepted; either failure leaves the previous set-up and
    // mSetUp as they were.
    if (setup.symbolicSampleSize != kSample32 && setup.symbolicSampleSize != kSample64)
        return kResultFalse;
    if (!IPlugDriver::UsableSetup(setup.sampleRate, setup.maxSamplesPerBlock))
        return kInvalidArgument;
    mSetup = setup;
    mOffline = setup.processMode == kOffline;
    // The MIDI output queue is sized here to the maximum block length.
    mMidiOutputQueue.Resize(setup.maxSamplesPerBlock);
    driver.SetupProcessing(setup.sampleRate, setup.maxSamplesPerBlock);
    // Set last, so ProcessAudio renders only after the driver has taken the new rate and block
    // size.
    mSetUp = true;
    return kResultOk;
}

void IPlugVST3ProcessorBase::ProcessTimeInfo(const ProcessData& data)
{
    const Vst::ProcessContext* context = data.processContext;
    // Without a context, the previous time info and offline flag are kept.
    if (!context) return;
    // A fresh record each call means any value the host does not flag valid falls back to its
    // default instead of last block's, and samplePos stays -1 without a musical position.
    VST3TimeInfo info;
    const uint32 state = context->state;
    if (state & Vst::ProcessContext::kProjectTimeMusicValid)
    {
        info.samplePos = static_cast<double>(context->projectTimeSamples);
        info.ppqPos = context->projectTimeMusic;
    }
    if (state & Vst::ProcessContext::kTempoValid) info.tempo = context->tempo;
    if (state & Vst::ProcessContext::kBarPositionValid) info.lastBar = context->barPositionMusic;
    if (state & Vst::ProcessContext::kCycleValid)
    {
        info.cycleStart = context->cycleStartMusic;
        info.cycleEnd = context->cycleEndMusic;
    }
    if (state & Vst::ProcessContext::kTimeSigValid)
    {
        info.numerator = context->timeSigNumerator;
        info.denominator = context->timeSigDenominator;
    }
    info.transportIsRunning = (state & Vst::ProcessContext::kPlaying) != 0;
    info.transportLoopEnabled = (state & Vst::ProcessContext::kCycleActive) != 0;
    mTimeInfo = info;
    // The offline flag follows each block's process mode, not only the set-up's.
    mOffline = data.processMode == kOffline;
}

void IPlugVST3ProcessorBase::ProcessParameterChanges(ProcessData& data, IPlugAPIBase& plug,
                                                     IPlugDriver& driver)
{
    IParameterChanges* changes = data.inputParameterChanges;
    if (!changes) return;
    const int32 numQueues = changes->getParameterCount();
    for (int32 i = 0; i < numQueues; ++i)
    {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const int32 numPoints = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the block's last value counts.
        if (numPoints < 1 || queue->getPoint(numPoints - 1, offset, value) != kResultOk ||
            !ClampNormalized(value))
            continue;
        // A negative offset is treated as the block start.
        offset = std::max(0, offset);
        const ParamID id = queue->getParameterId();

        if (id == kBypassParam)
        {
            // Any value above 0.5 bypasses; exactly 0.5 does not.
            mBypassed.store(value > 0.5);
        }
        else if (id < static_cast<ParamID>(plug.NParams()))
        {
            const int paramIdx = static_cast<int>(id);
            // The parameter takes the clamped normalised value first, then the plug-in is told of
            // the change with its block offset.
            plug.GetParam(paramIdx)->SetNormalized(value);
            plug.OnParamChange(paramIdx, kHost, offset);
        }
        else if (id >= kMIDICCParamStartIdx &&
                 id < kMIDICCParamStartIdx + kCountCtrlNumber * kVST3NumCCChannels)
        {
            // Controller parameters become the MIDI messages they stand for.
            const int k = static_cast<int>(id - kMIDICCParamStartIdx);
            // With one controller channel, k stays below kCountCtrlNumber and channel is always 0.
            const int channel = k / kCountCtrlNumber;
            const int number = k % kCountCtrlNumber;
            IMidiMsg msg;
            msg.mOffset = offset;
            if (number == kPitchBend)
            {
                // Maps 0..1 onto the 14-bit bend range: 0 gives 0 and 0.5 gives 8192, data bytes 0
                // and 64. 1.0 would give 16384, so it is clamped to 8191 before the offset, giving
                // 16383, split into two 7-bit bytes, low byte first.
                int v = static_cast<int>((value * 2.0 - 1.0) * 8192.0);
                v = std::min(std::max(v, -8192), 8191) + 8192;
                msg.mStatus = static_cast<uint8>(0xE0 | channel);
                msg.mData1 = static_cast<uint8>(v & 0x7F);
                msg.mData2 = static_cast<uint8>((v >> 7) & 0x7F);
            }
            else if (number == kAfterTouch)
            {
                msg.mStatus = static_cast<uint8>(0xD0 | channel);
                // Channel pressure has one data byte; mData2 keeps the IMidiMsg default.
                msg.mData1 = ToDataByte(value);
            }
            else
            {
                msg.mStatus = static_cast<uint8>(0xB0 | channel);
                // Any other controller number becomes a control change for that controller.
                msg.mData1 = static_cast<uint8>(number);
                msg.mData2 = ToDataByte(value);
            }
            driver.ReceiveMidi(msg);
        }
        // Anything else, the program parameter included, acts only through the controller.
    }
}

void IPlugVST3ProcessorBase::ProcessInputEvents(ProcessData& data, IPlugDriver& driver)
{
    IEventList* events = data.inputEvents;
    if (!events) return;
    // Event offsets are clamped into 0..numSamples-1, or to 0 for an empty block.
    const int32 lastOffset = std::max(0, data.numSamples - 1);
    const int32 numEvents = events->getEventCount();
    for (int32 i = 0; i < numEvents; ++i)
    {
        Event event{};
        // An event the list cannot deliver is skipped, and the rest are still read.
        if (events->getEvent(i, event) != kResultOk) continue;
        const int32 offset = std::min(std::max(0, event.sampleOffset), lastOffset);
        IMidiMsg msg;
        msg.mOffset = offset;
        int16 channel = 0, pitch = 0;
        double amount = 0.0;
        switch (event.type)
        {
        case Event::kNoteOnEvent:
            channel = event.noteOn.channel, pitch = event.noteOn.pitch;
            amount = event.noteOn.velocity;
            msg.mStatus = 0x90;
            break;
        case Event::kNoteOffEvent:
            channel = event.noteOff.channel, pitch = event.noteOff.pitch;
            msg.mStatus = 0x80;
            break;
        case Event::kPolyPressureEvent:
            channel = event.polyPressure.channel, pitch = event.polyPressure.pitch;
            amount = event.polyPressure.pressure;
            msg.mStatus = 0xA0;
            break;
        case Event::kDataEvent:
        {
            // Larger messages than the framework carries are dropped, never cut short.
            if (event.data.type != DataEvent::kMidiSysEx || !event.data.bytes ||
                event.data.size > static_cast<uint32>(SysExData::kMaxBytes))
                continue;
            SysExData sysEx;
            sysEx.mOffset = offset;
            sysEx.mSize = static_cast<int32_t>(event.data.size);
            std::copy(event.data.bytes, event.data.bytes + event.data.size, sysEx.mData);
            // SysEx goes to ProcessSysEx instead of through the driver's MIDI path.
            ProcessSysEx(sysEx);
            continue;
        }
        default:
            // Other event types are ignored.
            continue;
        }
        // A channel or key outside MIDI's range would turn into a different message.
        if (channel < 0 || channel > 15 || pitch < 0 || pitch > 127) continue;
        // A NaN velocity or pressure becomes 0 before conversion.
        if (std::isnan(amount)) amount = 0.0;
        msg.mStatus = static_cast<uint8>(msg.mStatus | channel);
        msg.mData1 = static_cast<uint8>(pitch);
        // Note offs always carry release velocity 0; velocity and pressure are clamped to 0..1 and
        // scaled by ToDataByte, so 1.0 gives 127.
        msg.mData2 = msg.mStatus >> 4 == 0x8 ? 0 : ToDataByte(std::min(std::max(amount, 0.0), 1.0));
        // A note on with velocity 0 would be a note off: the softest note plays at 1.
        if (msg.mStatus >> 4 == 0x9 && msg.mData2 == 0) msg.mData2 = 1;
        driver.ReceiveMidi(msg);
    }
}

void IPlugVST3ProcessorBase::ProcessAudio(ProcessData& data)
{
    const int nFrames = data.numSamples;
    if (nFrames < 1) return;
    // Only the first output bus is rendered, and its channel count, floored at 0, bounds every
    // channel loop below.
    AudioBusBuffers* out = data.numOutputs > 0 ? data.outputs : nullptr;
    const int nChannels = out ? std::max(0, out->numChannels) : 0;
    const bool is64 = data.symbolicSampleSize == kSample64;
    // Buffers are checked for the block's sample size; without them the engine still runs, with no
    // channels.
    const bool haveBuffers =
        out && (is64 ? out->channelBuffers64 != nullptr : out->channelBuffers32 != nullptr);

    if (!mSetUp || mBypassed.load())
    {
        // Nothing may render before the engine was reset; an instrument passes silence through.
        for (int c = 0; haveBuffers && c < nChannels; ++c)
        {
            if (is64 && out->channelBuffers64[c])
                std::fill(out->channelBuffers64[c], out->channelBuffers64[c] + nFrames, 0.0);
            else if (!is64 && out->channelBuffers32[c])
                std::fill(out->channelBuffers32[c], out->channelBuffers32[c] + nFrames, 0.0f);
        }
        // Every channel is flagged silent: with 3 channels the mask is 0b111, with 64 or more
        // every bit.
        if (out) out->silenceFlags = nChannels >= 64 ? ~uint64(0) : (uint64(1) << nChannels) - 1;
        return;
    }

    if (is64)
        ProcessBuffers(haveBuffers ? out->channelBuffers64 : nullptr, haveBuffers ? nChannels : 0,
                       nFrames);
    else
        ProcessBuffers(haveBuffers ? out->channelBuffers32 : nullptr, haveBuffers ? nChannels : 0,
                       nFrames);
    // Channels beyond the instrument's own are silent.
    for (int c = MaxNChannels(iplug::kOutput); haveBuffers && c < nChannels; ++c)
    {
        if (is64 && out->channelBuffers64[c])
            std::fill(out->channelBuffers64[c], out->channelBuffers64[c] + nFrames, 0.0);
        else if (!is64 && out->channelBuffers32[c])
            std::fill(out->channelBuffers32[c], out->channelBuffers32[c] + nFrames, 0.0f);
    }
    // An engine that wrote nothing but zeros says so: the host may skip every channel.
    if (out)
        out->silenceFlags =
            !IsOutputSilent() ? 0 : nChannels >= 64 ? ~uint64(0) : (uint64(1) << nChannels) - 1;
}

void IPlugVST3ProcessorBase::ProcessOutputEvents(ProcessData& data)
{
    // Messages timed within this block are sent; later ones stay queued.
    const int nFrames = std::max(0, data.numSamples);
    IEventList* events = data.outputEvents;
    while (!mMidiOutputQueue.Empty())
    {
        const IMidiMsg& msg = mMidiOutputQueue.Peek();
        if (msg.mOffset >= nFrames) break; // belongs to a later block
        // Without an output event list, due messages are still removed, so they are dropped rather
        // than delayed.
        if (events)
        {
            Event event{};
            event.busIndex = 0;
            event.sampleOffset = std::max(0, msg.mOffset);
            const int16 channel = static_cast<int16>(msg.Channel());
            bool send = true;
            switch (msg.StatusMsg())
            {
            case IMidiMsg::kNoteOn:
                event.type = Event::kNoteOnEvent;
                event.noteOn.channel = channel;
                event.noteOn.pitch = msg.mData1;
                // Velocities go back to 0..1 by dividing by 127.
                event.noteOn.velocity = static_cast<float>(msg.mData2) / 127.0f;
                event.noteOn.noteId = -1;
                break;
            case IMidiMsg::kNoteOff:
                event.type = Event::kNoteOffEvent;
                event.noteOff.channel = channel;
                event.noteOff.pitch = msg.mData1;
                event.noteOff.velocity = static_cast<float>(msg.mData2) / 127.0f;
                event.noteOff.noteId = -1;
                break;
            case IMidiMsg::kPolyAftertouch:
                // Messages without a dedicated VST 3 event type leave as legacy MIDI controller
                // output events, tagged with the SDK controller constants for poly pressure,
                // program change, channel pressure and pitch bend.
                event.type = Event::kLegacyMIDICCOutEvent;
                event.midiCCOut = {static_cast<uint8>(kCtrlPolyPressure),
                                   static_cast<int8>(channel), static_cast<int8>(msg.mData1),
                                   static_cast<int8>(msg.mData2)};
                break;
            case IMidiMsg::kControlChange:
                event.type = Event::kLegacyMIDICCOutEvent;
                event.midiCCOut = {msg.mData1, static_cast<int8>(channel),
                                   static_cast<int8>(msg.mData2), 0};
                break;
            case IMidiMsg::kProgramChange:
                event.type = Event::kLegacyMIDICCOutEvent;
                event.midiCCOut = {static_cast<uint8>(kCtrlProgramChange),
                                   static_cast<int8>(channel), static_cast<int8>(msg.mData1), 0};
                break;
            case IMidiMsg::kChannelAftertouch:
                event.type = Event::kLegacyMIDICCOutEvent;
                event.midiCCOut = {static_cast<uint8>(kAfterTouch), static_cast<int8>(channel),
                                   static_cast<int8>(msg.mData1), 0};
                break;
            case IMidiMsg::kPitchWheel:
                event.type = Event::kLegacyMIDICCOutEvent;
                event.midiCCOut = {static_cast<uint8>(kPitchBend), static_cast<int8>(channel),
                                   static_cast<int8>(msg.mData1), static_cast<int8>(msg.mData2)};
                break;
            default:
                // Any other status is removed from the queue without being sent.
                send = false;
                break;
            }
            if (send) events->addEvent(event);
        }
        mMidiOutputQueue.Remove();
    }
    // The remaining messages move one block earlier, so an offset of nFrames + 10 becomes 10 for
    // the next call.
    mMidiOutputQueue.SubtractOffsets(nFrames);
    mMidiOutputQueue.Compact();
}

void IPlugVST3ProcessorBase::PrepareOutputParamChanges(int nParams)
{
    // All three vectors are sized once to the parameter count, so queuing on the audio thread only
    // writes into them.
    mOutputParamValues.assign(static_cast<size_t>(std::max(nParams, 0)), 0.0);
    mOutputParamPending.assign(static_cast<size_t>(std::max(nParams, 0)), 0);
    mOutputParamOrder.assign(static_cast<size_t>(std::max(nParams, 0)), 0);
    mNumOutputParams = 0;
}

void IPlugVST3ProcessorBase::QueueOutputParamChange(int paramIdx, double normalizedValue)
{
    // Indices outside the prepared range, including every index before PrepareOutputParamChanges
    // runs, are ignored.
    if (paramIdx < 0 || paramIdx >= static_cast<int>(mOutputParamValues.size())) return;
    const size_t i = static_cast<size_t>(paramIdx);
    mOutputParamValues[i] = normalizedValue;
    // The pending flag lets each parameter enter the order list once per block, so
    // mNumOutputParams never exceeds the parameter count; later changes only overwrite the value.
    if (!mOutputParamPending[i])
    {
        mOutputParamPending[i] = 1;
        mOutputParamOrder[static_cast<size_t>(mNumOutputParams++)] = paramIdx;
    }
}

void IPlugVST3ProcessorBase::ProcessOutputParamChanges(ProcessData& data)
{
    IParameterChanges* changes = data.outputParameterChanges;
    for (int n = 0; n < mNumOutputParams; ++n)
    {
        const int paramIdx = mOutputParamOrder[static_cast<size_t>(n)];
        // Clearing the flag lets the parameter queue again in the next block.
        mOutputParamPending[static_cast<size_t>(paramIdx)] = 0;
        if (!changes)
            continue; // a host without output changes learns the value from the next state
        // The framework index is used as the host parameter id, the same 0..n-1 range
        // ProcessParameterChanges accepts.
        const ParamID id = static_cast<ParamID>(paramIdx);
        int32 queueIndex = 0, pointIndex = 0;
        if (IParamValueQueue* queue = changes->addParameterData(id, queueIndex))
            queue->addPoint(0, mOutputParamValues[static_cast<size_t>(paramIdx)], pointIndex);
    }
    // The list is emptied whether or not the host took the changes.
    mNumOutputParams = 0;
}

} // namespace iplug
