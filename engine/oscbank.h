#pragma once

#include "engine/glide.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace OscBankTables
{

// The accumulator of each key: (n - 21) mod 12, non-negative (note 21, A0, reads 0).
constexpr std::array<int, 128> makeMidiNote2Key()
{
    std::array<int, 128> table{};
    for (int n = 0; n < 128; ++n)
        table[static_cast<std::size_t>(n)] = ((n - 21) % 12 + 12) % 12;
    return table;
}

// The octave shift of each key: floor((n - 21) / 12); negative below A0, never used there.
constexpr std::array<int, 128> makeMidiNote2Octave()
{
    std::array<int, 128> table{};
    for (int n = 0; n < 128; ++n)
        table[static_cast<std::size_t>(n)] = n >= 21 ? (n - 21) / 12 : (n - 32) / 12;
    return table;
}

} // namespace OscBankTables

// One of the three shared top-octave tone generators. Twelve phase accumulators run at the
// pitches of the lowest octave (A0..G#1); every higher octave of a pitch class reads the same
// accumulator with its phase shifted left by the octave number, so all keys of one pitch
// class are phase-locked. The sample is a mix of a band-limited sawtooth and a rectangle.
//
// Threads: audio thread only while processing; setters run where the instance dispatches
// parameter changes (also the audio thread while processing is active).
class OscBank
{
public:
    static constexpr int kNumWaveSets = 22;
    static constexpr int kWaveLength = 4096;
    static constexpr int kLowestNote = 21; // A0
    static constexpr int kHighestNote = 127;

    // The sample-rate tables. They belong to one instance (its three banks share them), so
    // instances at different rates in one process never disturb each other.
    struct RateTables
    {
        double sampleRate = 0.0;        // rate the tables were built for; 0 until built
        int32_t freq2PhInc[17281] = {}; // phase increment per pitch index, 2^-28 cycle units
        int32_t midiNote2WaveSet[128] = {};

        void setSampleRate(double fs); // rebuilds only when fs differs
    };

    // The wave tables shared by every bank of every instance, built once per process.
    static const double* sawTable(int set);
    static const double* rectTable(int set);

    // Builds the shared wave tables on first use in the process.
    explicit OscBank(RateTables& tables);

    void setSampleRate(double fs);
    void setMasterTune(double v);           // -1..1, +-64 pitch index units (+-50 cents)
    void setTuning(double v);               // -1..1, +-64 pitch index units
    void setVibratoDepth(double semitones); // 0..1, the largest excursion update may bring
    // Pitch bend in semitones, either sign; the bank glides there over the next control
    // blocks (Glide), on top of tuning and vibrato. NaN is ignored.
    void setPitchBend(double semitones);
    void calculateLevels();

    // Once per control block: x = vibrato depth * vibrato LFO value, in semitones. Also takes
    // the bend one glide step on.
    void update(double x);

    // Where a note reads the bank: its accumulator, octave shift and note. A voice keeps one
    // per bank while its note and transposes stay; the wave set is the bank's current choice
    // for the note, which follows tuning and vibrato depth while the note sounds.
    struct KeyRef
    {
        int key = 0;    // accumulator 0..11
        int octave = 0; // left shift of the accumulator's phase
        int note = -1;  // 21..127; -1: the note is off the keyboard (silent)
    };

    KeyRef keyRef(int note) const
    {
        KeyRef ref;
        if (note < kLowestNote || note > kHighestNote) return ref;
        ref.key = kMidiNote2Key[static_cast<std::size_t>(note)];
        ref.octave = kMidiNote2Octave[static_cast<std::size_t>(note)];
        ref.note = note;
        return ref;
    }

    // The wave set note 21..127 reads at the bank's current tuning and vibrato depth.
    int waveSet(int note) const { return waveOffset[note] / kWaveLength; }

    // Once per sample and voice: adds the bank's sample for `note` to acc[0] and acc[1];
    // nothing for notes outside 21..127.
    void process(int note, double acc[2]) const { process(keyRef(note), acc); }

    void process(const KeyRef& ref, double acc[2]) const
    {
        if (ref.note < 0) return;
        const uint32_t shifted = static_cast<uint32_t>(phase[ref.key]) << ref.octave;
        const int index = static_cast<int>((shifted >> 16) & 0xFFF);
        double w = mixAt(waveOffset[ref.note] + index);
        // A note whose wave set has just changed fades over from the one it read before.
        if (clock < fadeEnd[ref.note])
        {
            const double from = static_cast<double>(fadeEnd[ref.note] - clock) * fadeStep;
            w += from * (mixAt(fadeFrom[ref.note] + index) - w);
        }
        acc[0] += gainL * w;
        acc[1] += gainR * w;
    }

    // Once per sample, after every voice has read the bank.
    void advance()
    {
        for (int k = 0; k < 12; ++k)
            phase[k] =
                static_cast<int32_t>((static_cast<uint32_t>(phase[k]) + phaseInc[k]) & 0x0FFFFFFFu);
        ++clock;
    }
    // n samples at once, where no voice reads the bank: the accumulators land exactly where
    // n calls of advance take them.
    void advance(int n)
    {
        for (int k = 0; k < 12; ++k)
            phase[k] = static_cast<int32_t>(
                (static_cast<uint32_t>(phase[k]) + static_cast<uint32_t>(n) * phaseInc[k]) &
                0x0FFFFFFFu);
        clock += static_cast<uint64_t>(n);
    }

    // What the voice lanes read of the bank for note 21..127: its wave offset, the one it fades
    // over from, and the samples its fade has left (0 for none).
    int32_t waveOffsetOf(int note) const { return waveOffset[note]; }
    int32_t fadeFromOf(int note) const { return fadeFrom[note]; }
    uint64_t fadeLeft(int note) const { return clock < fadeEnd[note] ? fadeEnd[note] - clock : 0; }
    double fadeStepSize() const { return fadeStep; }
    const double* sawTableBase() const { return sawBase; }
    const double* rectTableBase() const { return rectBase; }

    // A change of wave set under a sounding note is a sudden change of its waveform (up to
    // -16 dBFS at the ramp's edge); a change that tuning or vibrato depth brings fades over
    // this long instead, so no sample steps by more than -80 dBFS. A change that the bend
    // brings happens at once: the bend moves fast, and the old set would fold back.
    static constexpr double kWaveSetFadeSeconds = 0.05;

    int32_t phase[12] = {};     // accumulators for A, A#, B, C .. G#; low 28 bits used
    uint32_t phaseInc[12] = {}; // per-sample increments, 2^-28 cycle units
    bool dirty = true;          // increments need recomputing at the next update
    int32_t masterTune = 0;     // pitch index units
    int32_t tuning = 0;         // pitch index units
    int32_t pitchOffset = 0;    // current vibrato offset, pitch index units
    int32_t vibratoRange = 0;   // largest vibrato offset, pitch index units
    Glide bend;                 // pitch bend, pitch index units (fractional), smoothed
    int32_t bendHeadroom = 0;   // upward bend the wave sets allow for, pitch index units
    double level = 0.0;         // 0..1, written by the owner
    double pan = 0.0;           // 0 = left only .. 1 = right only, written by the owner
    double sawLevel = 1.0;      // share of the sawtooth
    double rectLevel = 0.0;     // share of the rectangle
    double gainL = 0.0;         // level * (1 - pan)
    double gainR = 0.0;         // level * pan
    double lastPitch = 0.0;     // the value last passed to update

    static constexpr std::array<int, 128> kMidiNote2Key = OscBankTables::makeMidiNote2Key();
    static constexpr std::array<int, 128> kMidiNote2Octave = OscBankTables::makeMidiNote2Octave();

private:
    // The wave sets for the current tuning; `fade` lets notes whose set changes fade over.
    void chooseWaveSets(bool fade);
    void followBend();
    void fillIncrements(int32_t base);

    // The wave mix at one entry of the shared tables. A wave with no share in the mix adds
    // exactly nothing: its table is not read, which spares a cache miss per voice and sample.
    double mixAt(int entry) const
    {
        if (rectLevel == 0.0) return sawLevel * sawBase[entry];
        if (sawLevel == 0.0) return rectLevel * rectBase[entry];
        return sawLevel * sawBase[entry] + rectLevel * rectBase[entry];
    }

    RateTables* rates;
    bool setsDirty = true;        // the wave sets need choosing at the next update
    bool bendMovedSets = false;   // the bend asked for the pending choice: no fade
    int32_t waveOffset[128] = {}; // per note: its wave set * kWaveLength
    int32_t fadeFrom[128] = {};   // per note: the wave offset it fades over from
    uint64_t fadeEnd[128] = {};   // per note: the clock at which its fade is over
    uint64_t clock = 0;           // samples since the sample rate was set
    uint64_t fadeLength = 1;      // samples a fade takes
    double fadeStep = 1.0;        // 1 / fadeLength
    const double* sawBase;        // the shared tables, set by set
    const double* rectBase;
};
