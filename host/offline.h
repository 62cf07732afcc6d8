#pragma once

#include "framework/IPlugDriver.h"
#include "framework/IPlugMidi.h"
#include "instrument/tarn.h"

#include <memory>
#include <string>
#include <vector>

// Plays the host for one instrument without any plug-in interface: identifies itself,
// replays the parameters, sets up processing, activates, feeds timed MIDI and renders.
// Tests, benchmarks and tools render through the same initialisation a host performs.
class OfflineRenderer
{
public:
    explicit OfflineRenderer(const iplug::InstanceInfo& info = iplug::InstanceInfo());
    ~OfflineRenderer();

    TARN& plug() { return *mPlug; }

    // Host initialisation, processing set-up at `sampleRate` with blocks of at most
    // `maxBlockSize` samples, activation and processing on.
    void start(double sampleRate, int maxBlockSize);
    // Processing off and deactivation, as a host does before changing the set-up.
    void stop();

    // Queues a message for the next rendered block; its offset counts from that block's start.
    void addMidi(const iplug::IMidiMsg& msg) { mPendingMidi.push_back(msg); }

    // Renders one host block into the given channels (the 64-bit or the 32-bit path).
    void renderBlock(double** outputs, int nFrames);
    void renderBlock(float** outputs, int nFrames);

    // Renders `nFrames` samples in host blocks of `blockSize`, appending to left and right.
    // Messages are given with offsets from the start of this render.
    void render(int nFrames, int blockSize, const std::vector<iplug::IMidiMsg>& midi,
                std::vector<double>& left, std::vector<double>& right);

private:
    void deliverMidi();

    std::unique_ptr<TARN> mPlug;
    iplug::IPlugDriver mDriver;
    std::vector<iplug::IMidiMsg> mPendingMidi;
    bool mStarted = false;
};
