#pragma once

// The calls every format adapter makes on an instance, in the order they must come: host
// identity and the parameter replay, processing set-up, activation, a block's MIDI and audio,
// and the state a host stores. The VST 3 adapter, the standalone's JACK client and the
// offline renderer all drive the instance through it, so none of them repeats this order.

#include "framework/IPlugAPIBase.h"
#include "framework/IPlugProcessor.h"
#include "framework/IPlugStructs.h"

namespace iplug
{

class IPlugDriver
{
public:
    // The two halves of one instance: its API base and its processor.
    IPlugDriver(IPlugAPIBase& api, IPlugProcessor& processor) : mApi(api), mProcessor(processor) {}

    // Main thread, once: the host's name (nullptr or empty: none), then every parameter
    // replayed into the engine.
    void Initialize(const char* hostName);

    // Whether the engine can run at this rate with blocks of at most this size.
    static bool UsableSetup(double sampleRate, int maxBlockSize);
    // While inactive: the engine sized for the rate and block size and reset. False, and
    // nothing changed, for an unusable set-up.
    bool SetupProcessing(double sampleRate, int maxBlockSize);
    // While no block renders: the work buffers grow to blocks of `maxBlockSize` without a
    // reset, so sounding notes go on. A smaller size keeps the larger buffers.
    void GrowBlockSize(int maxBlockSize);

    // The engine takes every parameter before the audio thread owns it; on the way down the
    // audio thread lets go first.
    void SetActive(bool active);
    // Processing stopped (no block until it starts again): the engine is reset.
    void SetProcessing(bool processing);

    // Audio thread, inside an AudioThreadScope. A message from the host's input, in the
    // block's offset order; the editor sees it too.
    void ReceiveMidi(const IMidiMsg& msg);
    // Every message the editor queued since the last block.
    void ReceiveEditorMidi();

    // Off the audio thread: the state a host stores (a program a MIDI program change made
    // current is named and filled first), and its restore with the program index and name.
    bool SaveState(IByteChunk& chunk);
    int RestoreState(const IByteChunk& chunk, int startPos);

private:
    IPlugAPIBase& mApi;
    IPlugProcessor& mProcessor;
};

} // namespace iplug
