#pragma once

#include "engine/lfo.h"

// Six first-order all-pass sections per channel with one common break frequency swept by the
// phaser's own triangle LFO; the all-pass output is mixed half and half with the dry signal,
// which cuts moving notches into the spectrum. No feedback. In pan mode the right channel
// sweeps with a different curve, so the notches of the two channels move apart.
//
// Threads: audio thread only while processing; the owner sets the LFO rate ("Phaser Rate"
// * 0.5) and panMode where it dispatches parameter changes.
class Phaser
{
public:
    static constexpr int kNumSections = 6;

    // Clears coefficients, products and states (a pure delay chain until the next update).
    // The LFO, panMode and the offsets are kept.
    void setSampleRate(double fs);
    // Once per control block while the phaser is on: steps the LFO, retunes the sections.
    void update();
    // In place over buf[0][0..n-1] and buf[1][0..n-1]; nothing for n < 1.
    void process(double** buf, int n);
    // Fed its last input on, what the phaser would still output beyond that input stays below
    // `level` (see engine/tail.h). A constant input (the equalisers' rest) is no tail.
    bool tailBelow(double level) const;

    LFO lfo;              // sweep oscillator, 0..7.5 Hz
    bool panMode = false; // "Pan" mode: the right channel sweeps on its own curve
    // 2*pi*12000/fs: the all-pass w at full sweep. The bilinear form without prewarping keeps
    // every break frequency below fs/2 and |a| < 1, so no bound is needed at low rates.
    double wScale = 75398.22368615503 / 44100.0;
    double productL = 0.0;            // a^6 of the left sections: the cascade's direct gain
    double productR = 0.0;            // a^6 of the right sections
    double coeffL[kNumSections] = {}; // left all-pass coefficients, -1..1
    double coeffR[kNumSections] = {}; // right all-pass coefficients, -1..1
    double stateL[kNumSections] = {}; // left all-pass states
    double stateR[kNumSections] = {}; // right all-pass states
    double lastInput[2] = {};         // the last dry sample, left/right
    double denormalOffset[2] = {1e-13, 1e-13}; // left, right; added to the states, sign flips
                                               // every sample
};
