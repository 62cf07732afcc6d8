#pragma once

#include "framework/IPlugConfig.h"
#include "framework/IPlugConstants.h"
#include "framework/IPlugMidi.h"
#include "framework/IPlugStructs.h"
#include "framework/WDL_String.h"

#include <vector>

namespace iplug
{

// One channel I/O configuration: the channel counts of the input and output buses.
// A count of -1 stands for "*" (any count).
struct IOConfig
{
    std::vector<int> inputBuses;
    std::vector<int> outputBuses;

    int NChannels(ERoute route) const;
};

// Parses a channel I/O string such as "0-2" or "1-1 2.2-2": space-separated configurations,
// each input side, '-', output side; each side a dot-separated list of bus channel counts.
// Buses of 0 channels are omitted. Returns false (and leaves `configs` empty) on a malformed
// string.
bool ParseChannelIOStr(const char* text, std::vector<IOConfig>& configs);

// The audio side of a plug-in: sample rate, block size, channel data and the render call.
//
// Threads: ProcessBlock, ProcessMidiMsg and the buffer processing run on the audio thread;
// the setters run in the host's setup calls, outside rendering.
class IPlugProcessor
{
public:
    explicit IPlugProcessor(const Config& config);
    virtual ~IPlugProcessor();
    IPlugProcessor(const IPlugProcessor&) = delete;
    IPlugProcessor& operator=(const IPlugProcessor&) = delete;

    virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
    virtual void ProcessMidiMsg(const IMidiMsg& /*msg*/) {}
    virtual void ProcessSysEx(const SysExData& /*msg*/) {}
    virtual void OnReset() {}
    virtual void OnActivate(bool /*active*/) {}
    // Adds a message to the outgoing MIDI of this block; false when there is no MIDI output.
    virtual bool SendMidiMsg(const IMidiMsg& /*msg*/) { return false; }
    virtual bool SendMidiMsgs(const IMidiMsg* msgs, int count);
    virtual bool SendSysEx(const SysExData& /*msg*/) { return false; }
    virtual void GetBusName(ERoute direction, int busIdx, int nBuses, WDL_String& text) const;
    virtual void SetLatency(int samples) { mLatency = samples; }
    virtual void SetTailSize(int samples) { mTailSize = samples; }

    double GetSampleRate() const { return mSampleRate; }
    int GetBlockSize() const { return mBlockSize; }
    int GetLatency() const { return mLatency; }
    int GetTailSize() const { return mTailSize; }
    bool DoesMIDIIn() const { return mDoesMIDIIn; }
    bool DoesMIDIOut() const { return mDoesMIDIOut; }
    const std::vector<IOConfig>& GetIOConfigs() const { return mIOConfigs; }
    int MaxNChannels(ERoute route) const;
    int MaxNBuses(ERoute route) const;

    void SetSampleRate(double sampleRate) { mSampleRate = sampleRate; }
    // Resizes and zeroes every channel's scratch buffer and sizes the MIDI input queue for a
    // block of that many messages; the same size again does nothing. The host's processing
    // set-up only: this is the one place the audio path's buffers are allocated.
    void SetBlockSize(int blockSize);

    // MIDI messages dropped because the input queue was full (any thread, diagnostics).
    uint32_t GetDroppedMidiMessages() const { return mMidiQueue.Dropped(); }

    // Renders nFrames into the host's output channels. The 64-bit form hands the host's
    // pointers straight to ProcessBlock; the 32-bit form renders into the 64-bit scratch
    // buffers and converts exactly nFrames samples per connected channel. Blocks longer than
    // the block size the host announced are rendered in pieces.
    void ProcessBuffers(double** outputs, int nOutputs, int nFrames);
    void ProcessBuffers(float** outputs, int nOutputs, int nFrames);
    // Audio thread, after ProcessBuffers: every ProcessBlock call it made reported a silent
    // block (SetBlockSilent), so the host may take every channel for silence.
    bool IsOutputSilent() const { return mOutputSilent; }

protected:
    // Audio thread, from ProcessBlock: this call wrote nothing but zeros because the engine
    // had nothing to sound. Forgotten after each call; a plug-in that never says so is never
    // silent to the host.
    void SetBlockSilent(bool silent) { mBlockSilent = silent; }

    // The MIDI input queue: ProcessMidiMsg files into it, the block loop takes from it. Audio
    // thread only, sized by SetBlockSize.
    IMidiQueue mMidiQueue;

private:
    // One ProcessBlock call over the prepared pointers; keeps the silence report.
    void RenderBlock(int nFrames);

    struct ChannelData
    {
        std::vector<double> mScratch; // block-size samples
    };

    double mSampleRate = 48000.0;
    int mBlockSize = 0;
    int mLatency = 0;
    int mTailSize = 0;
    bool mDoesMIDIIn;
    bool mDoesMIDIOut;
    bool mBlockSilent = false;  // the last ProcessBlock call reported silence
    bool mOutputSilent = false; // every call of the last ProcessBuffers did
    std::vector<IOConfig> mIOConfigs;
    std::vector<ChannelData> mOutChannels;
    std::vector<double*> mOutPointers; // work array handed to ProcessBlock
    std::vector<double*> mInPointers;  // all null: the instrument has no audio input
};

} // namespace iplug
