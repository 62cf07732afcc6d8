#pragma once

#include "engine/signalbus.h"
#include "engine/voice.h"

#include <cstdint>
#include <vector>

// The sounding voices, several at a time: their per-sample work (three bank reads, the
// amplitude envelope, the VCF, the sums into the bus) runs across voices in SIMD lanes, four or
// eight doubles wide where the processor has AVX2 or AVX-512, two on any x86-64. The widest
// set of instructions the machine has is chosen once, at the first render.
//
// A render covers a segment of samples in which no note event falls: the sounding voices are
// packed into lanes (structures of arrays), rendered sample by sample, and their state is
// written back. The banks are read at their phase plus the sample's index times the increment,
// so they must be advanced by the segment's length afterwards (OscBank::advance(n)).
//
// Threads: audio thread only.
class VoiceLanes
{
public:
    static constexpr int kMaxVoices = 64;

    // Adds the voices of `sounding` (bit v: voices[v]) into buses[0..n-1], as n calls of
    // Voice::process on each would, the banks advancing between them. The sums run in another
    // order than voice order: the results match to rounding. False, and nothing rendered, when
    // the voices differ in arrangement or filter type (only for a moment, while a parameter
    // change reaches them one by one): the scalar loop renders those.
    bool render(Voice* voices, uint64_t sounding, OscBank* const banks[3],
                Properties::SignalBus* buses, int n);

    // Lane layout, also read by the per-target code. Every array holds one entry per packed
    // voice, padded with silent lanes to a multiple of the widest vector.
    struct Lanes
    {
        int count = 0;                            // packed voices
        int voice[kMaxVoices] = {};               // voice index of each lane
        alignas(64) int64_t phase[3][kMaxVoices]; // bank accumulator at the segment's start
        alignas(64) int64_t increment[3][kMaxVoices];
        alignas(64) int64_t octave[3][kMaxVoices]; // left shift of the accumulator
        alignas(64) int64_t waveOffset[3][kMaxVoices];
        alignas(64) int64_t fadeFrom[3][kMaxVoices];
        alignas(64) double fadeLeft[3][kMaxVoices]; // samples of wave-set fade left, 0 for none
        alignas(64) double reads[3][kMaxVoices];    // 1 for a note on the keyboard, else 0
        alignas(64) double ampLevel[kMaxVoices];
        alignas(64) double ampTarget[kMaxVoices];
        alignas(64) double ampRate[kMaxVoices];
        alignas(64) double ampEnd[kMaxVoices];
        alignas(64) double ampStage[kMaxVoices]; // EG::Stage as a double
        alignas(64) double ampScale[kMaxVoices];
        alignas(64) double vcfState[6][kMaxVoices];
        alignas(64) double vcfOffset[kMaxVoices];
        alignas(64) double vcfG[kMaxVoices];
        alignas(64) double vcfK[kMaxVoices];
        alignas(64) double vcfAlpha0[kMaxVoices];
        alignas(64) double vcfBeta2[kMaxVoices];
        alignas(64) double vcfBeta3[kMaxVoices];
        int group[kMaxVoices] = {}; // note group of each lane
    };

    // What every lane shares: the banks' mix and gains, the arrangement.
    struct Shared
    {
        const double* saw[3];
        const double* rect[3];
        double sawLevel[3], rectLevel[3], gainL[3], gainR[3], fadeStep[3];
        bool runVCF = false;   // the VCF runs (its level is up, or Serial)
        bool serial = false;   // the VCF output feeds the note groups
        bool highpass = false; // every packed voice's VCF is a highpass
    };

    // The instruction set the renders use, for reports ("AVX2", "SSE4", "EMU128": plain
    // x86-64, SSE2 ...).
    static const char* targetName();
    // Every instruction set compiled in that this machine runs, best first.
    static std::vector<int64_t> availableTargets();
    // Tests and benchmarks: renders from now on use `target` (one of availableTargets), or the
    // best again for 0. Not while another thread renders.
    static void useTarget(int64_t target);

private:
    bool pack(Voice* voices, uint64_t sounding, OscBank* const banks[3]);
    void unpack(Voice* voices) const;
    Lanes mLanes;
    Shared mShared;
};
