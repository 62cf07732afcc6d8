#pragma once

#include "engine/eg.h"
#include "engine/glide.h"
#include "engine/oscbank.h"
#include "engine/signalbus.h"
#include "engine/vcf.h"

#include <cstdint>

// The per-key part of the instrument: reads its key from the three shared banks, shapes it
// with its amplitude envelope, optionally filters it with its own VCF driven by the filter
// envelope, and adds the results to the signal bus. In Serial arrangement the VCF output, not
// the unfiltered signal, feeds the note groups.
//
// Threads: audio thread only while processing; the instance orders parameter changes and
// processing.
class Voice
{
public:
    // Parameter ids the voice applies in setParam; every other id is ignored.
    enum ParamId : int
    {
        kVcaAttack = 5,
        kKV7700Sustain = 6,
        kVelocityToVcfEG = 11,
        kVelocityToVcaEG = 12,
        kBankATranspose = 16,
        kBankBTranspose = 22,
        kBankCTranspose = 28,
        kFilterArrangement = 32, // 0 Parallel, 1 Serial
        kVcfLevel = 35,
        kVcfType = 46, // < 0.5 lowpass, >= 0.5 highpass
        kVcfCutoff = 47,
        kVcfPeak = 48,
        kVcfKeyTrack = 49,
        kVcfEGIntensity = 50,
        kVcfEGAttack = 51,
        kVcfEGDecay = 52,
        kVcfEGSustain = 53,
        kVcfEGRelease = 54,
        kVcaDecay = 55,
        kVcaSustain = 56,
        kVcaRelease = 57,
    };

    // What every voice reads from its owner at each update: the channel's pressure and how
    // strongly pressure acts.
    struct Expression
    {
        double channelPressure = 0.0; // 0..1, already smoothed by the owner
        double toBrightness = 0.0;    // 0..1 of kPressureCutoffSpan at full pressure
        double toLevel = 0.0;         // 0..1 of kPressureLevelSpan at full pressure
    };
    // Full pressure at full amount opens the cutoff by this many pitch index units (5.6
    // octaves, the modulator's full swing) and raises the level by this much (x2, +6 dB).
    static constexpr double kPressureCutoffSpan = 8640.0;
    static constexpr double kPressureLevelSpan = 1.0;

    // MIDI note -> note group feeding the formant pre-filters: 0..42 -> 0, then groups of
    // four semitones, 83..127 -> 11.
    static const int32_t midiNote2PreFilter[128];

    // Binds the owner's modulator cutoff offset (pitch index units, read at every update), the
    // three banks and the owner's VCF tan table. Once, at the owner's construction.
    void setTARN(const double* vcfMod, OscBank* a, OscBank* b, OscBank* c, VCF::TanTable* tanTable);
    // Binds the owner's expression record (read at every update); null for none. Once.
    void setExpression(const Expression* shared) { expression = shared; }
    // Silences the voice and sizes it for fs; rebuilds the owner's tan table when fs changed.
    void setSampleRate(double fs);
    void setNoteOn(int note, int velocity, int serial); // velocity 0..127
    void setNoteOff(bool force);                        // force releases even with the pedal down
    void setSustain(bool on);
    void stopKV7700Sustain();
    // Key pressure of this voice's note, 0..1; glides there at control rate. A note on starts
    // without it and a note off lets it go, so the pressure ends with its note.
    void setPolyPressure(double pressure);
    void setParam(int id, double value);
    // Once per control block (force false) and at note on (force true). A free voice only
    // counts the block: its filter envelope is brought up to date when something needs it.
    void update(bool force);
    // Once per sample; returns at once when idle (from the first control block after the
    // amplitude envelope has ended).
    void process(Properties::SignalBus* bus);

    VCF vcf;                        // the voice's own filter
    EG filterEG;                    // VCF envelope, stepped per control block at 1000 Hz
    EG ampEG;                       // amplitude envelope, stepped per sample
    bool vcfUsed = false;           // "VCF Level" > 0
    bool serialArrangement = false; // the VCF output feeds the note groups
    int32_t transpose[3] = {};      // banks A, B, C, semitones -12..12
    OscBank::KeyRef keys[3];        // where note + transpose reads banks A, B, C
    int32_t cutoff = 0;             // VCF cutoff, pitch index 0..17280
    double velToFilterEG = 0.0;     // velocity sensitivity of the VCF envelope, 0..1
    double velToAmpEG = 0.0;        // velocity sensitivity of the amplitude, 0..1
    double keyTrack = 0.0;          // pitch index units per semitone, 0..128
    double egIntensity = 0.0;       // VCF envelope depth, pitch index 0..17280
    double velFactorFilter = 1.0;   // VCF envelope velocity factor of the current note, 0..1
    double velFactorAmp = 1.0;      // amplitude velocity factor of the current note, 0..1
    Glide polyPressure;             // key pressure of the current note, 0..1, smoothed
    double ampScale = 1.0;          // velFactorAmp times pressure's level rise, per update
    bool active = false;            // the amplitude envelope is running; false is free
    bool gate = false;              // the key is held
    bool sustain = false;           // the pedal is down, as far as this voice knows
    int note = -1;                  // MIDI note of the last note on, kept when silent; -1 none
    int noteSerial = 0;             // owner's note counter at the last note on; oldest is stolen
    int32_t keyTrackOffset = 0;     // (note - 60) * keyTrack, pitch index units
    int32_t groupIndex = 0;         // note group 0..11 of the current note
    // Control blocks since the voice fell free that its filter envelope has not yet stepped.
    int64_t filterEGStepsOwed = 0;
    // Tests' reference: a free voice steps its filter envelope in every control block instead
    // of catching up when it is needed. Both must sound the same.
    bool stepFilterEGWhileFree = false;

private:
    void refreshKeys(); // the bank reads of note + transposes
    // Brings a free voice's filter envelope to where its steps since the voice fell free took
    // it, before anything changes its course.
    void catchUpFilterEG();
    static constexpr double kNoModulation = 0.0;

    const double* vcfMod = &kNoModulation; // owner's modulator cutoff offset, pitch index units
    OscBank* bankA = nullptr;
    OscBank* bankB = nullptr;
    OscBank* bankC = nullptr;
    VCF::TanTable* tanTable = nullptr;
    const Expression* expression = nullptr; // owner's channel pressure and amounts
};
