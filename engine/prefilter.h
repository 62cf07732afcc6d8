#pragma once

#include "engine/filter.h"

#include <memory>

// A bank of six formant low-passes fed by the twelve note groups of the signal bus, so low and
// high notes pass through different formants. Each filter takes a weighted mix of two to four
// neighbouring groups; a frequency shift moves all six formants together.
//
// Threads: audio thread only while processing; setters run where the instance dispatches
// parameter changes (also the audio thread while processing is active).
class PreFilter
{
public:
    static constexpr int kNumFilters = 6;
    static constexpr int kNumGroups = 12;

    // sixDB: six 6 dB/octave low-passes, else six 12 dB/octave resonant low-passes. The only
    // allocation of the unit happens here.
    explicit PreFilter(bool sixDB);

    // Clears the filters and applies a shift of 1 with coefficients for the new rate, so the
    // bank is valid until the first control block applies the real shift.
    void setSampleRate(double fs);
    // -4..4 (clamped; NaN is ignored). Factor 1/(1 - s) below 0, 1 + s from 0 up. Does
    // nothing when s equals the last applied shift.
    void setFrequencyShift(double s);
    // Quality factor of the 12 dB filters, 0.5..10; the 6 dB filters ignore it.
    void setQ(double q);

    // Once per sample: groups are the twelve note-group stereo pairs of the bus. Adds
    // level * (sum of the six filter outputs) to outL and outR.
    void processAdd(const double groups[][2], double& outL, double& outR, double level);

    const Filter& filter(int k) const { return *filters[k]; }
    // Every filter's states below `level` in magnitude (see engine/tail.h).
    bool tailBelow(double level) const;

private:
    std::unique_ptr<Filter> filters[kNumFilters]; // all LowPass or all LowPass6dB
    bool sixDB;
    double sampleRate = 0.0;     // Hz; 0 until setSampleRate
    double lastShift = -10000.0; // last applied shift; impossible at first
};
