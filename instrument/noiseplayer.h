#pragma once

#include "instrument/tarn.vintagevibe.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>

// The vintage vibe's player of switch clicks and potentiometer scratches. The editor asks for a
// noise (start, UI thread); the audio thread takes the request at its next chunk and mixes the
// sample into the output (process). One noise plays at a time: a request that arrives while a
// sample is still playing is dropped.
class NoisePlayer
{
public:
    void setSampleRate(double rate) { mSampleRate = rate; }
    // The decoded samples; immutable once loaded, shared between instances.
    void setWaves(std::shared_ptr<const NoiseWaves> waves) { mWaves = std::move(waves); }

    // The vintage vibe switch (any thread). Off, process adds nothing.
    void setOn(bool on) { mOn.store(on); }
    bool isOn() const { return mOn.load(); }

    // UI thread. `random` picks the click (even: first, odd: second) or the scratch's start
    // position (random % 8192); start(bool) draws it. A newer request replaces an unread one.
    void start(bool scratch);
    void start(bool scratch, uint32_t random);

    // Audio thread: adds the playing sample to both channels of `n` frames.
    void process(double** out, int n);
    bool isPlaying() const { return mWave != nullptr; }
    // Audio thread: process would add nothing now (off, or nothing playing and nothing asked).
    bool isSilent() const
    {
        return !mOn.load(std::memory_order_relaxed) ||
               (!mWave && mRequest.load(std::memory_order_relaxed) == 0);
    }

private:
    void takeRequest();

    static constexpr uint64_t kClickRequest = 1ull << 32;
    static constexpr uint64_t kScratchRequest = 1ull << 33;

    std::atomic<bool> mOn{false};
    std::atomic<uint64_t> mRequest{0};        // a start asked by the editor, 0 for none
    std::minstd_rand mRandom{0x7A4E};         // editor thread: chooses clicks and positions
    std::shared_ptr<const NoiseWaves> mWaves; // set before processing starts
    double mSampleRate = 44100.0;
    const double* mWave = nullptr; // the table being played, audio thread
    double mPhase = 0.0;           // read position in it, runs down to 0
    double mIncrement = 0.0;       // table entries per output sample
};
