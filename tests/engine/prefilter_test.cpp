#include "engine/prefilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{

constexpr int kFilters = 6;
constexpr int kGroups = 12;

// Group-to-filter weights as the voicing defines them; all others are 0.
constexpr double kWeight[kFilters][kGroups] = {
    {1, 0.666666, 0.333333, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0.333333, 0.666666, 0.666666, 0.333333, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0.333333, 0.666666, 0.666666, 0.333333, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0.333333, 0.666666, 0.666666, 0.333333, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0.333333, 0.666666, 0.666666, 0.333333},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0.333333, 0.666666, 1},
};

struct ShiftCase
{
    double shift;
    double hz[kFilters];
};

const ShiftCase kShifts[] = {
    {1.0, {1120, 2080, 2400, 2920, 3520, 3880}}, // after setSampleRate
    {-1.0, {280, 520, 600, 730, 880, 970}},      {0.5, {840, 1560, 1800, 2190, 2640, 2910}},
    {0.0, {560, 1040, 1200, 1460, 1760, 1940}},  {4.0, {2800, 5200, 6000, 7300, 8800, 9700}},
    {-4.0, {112, 208, 240, 292, 352, 388}},
};

// Six independent filters of the same type, tuned to the given frequencies.
struct ReferenceBank
{
    std::unique_ptr<Filter> f[kFilters];

    ReferenceBank(bool sixDB, double fs, double q, const double hz[kFilters])
    {
        for (int k = 0; k < kFilters; ++k)
        {
            f[k].reset(sixDB ? static_cast<Filter*>(new LowPass6dB())
                             : static_cast<Filter*>(new LowPass()));
            f[k]->setSampleRate(fs);
            f[k]->setQ(q);
            f[k]->setFrequency(hz[k]);
        }
    }

    // Adds the bank's sum for a stereo input that sits in one group only onto acc.
    void process(int group, const double x[2], double acc[2])
    {
        for (int k = 0; k < kFilters; ++k)
        {
            const double in[2] = {kWeight[k][group] * x[0], kWeight[k][group] * x[1]};
            double out[2];
            f[k]->process(in, out);
            acc[0] += out[0];
            acc[1] += out[1];
        }
    }
};

// Renders n samples of a stereo burst in one group through the pre-filter and the reference
// bank; the pre-filter adds level * sum onto a non-zero output.
void expectMatchesReference(PreFilter& pf, ReferenceBank& ref, int group, int n, double tol,
                            const char* what)
{
    const double level = 1.5;
    for (int i = 0; i < n; ++i)
    {
        const double x[2] = {i < 3 ? 1.0 : 0.0, i < 3 ? -0.5 : 0.0};
        double groups[kGroups][2] = {};
        groups[group][0] = x[0];
        groups[group][1] = x[1];
        double outL = 0.25, outR = -0.25;
        pf.processAdd(groups, outL, outR, level);
        double acc[2] = {0.0, 0.0};
        ref.process(group, x, acc);
        ASSERT_NEAR(outL, 0.25 + level * acc[0], tol) << what << " group " << group << " at " << i;
        ASSERT_NEAR(outR, -0.25 + level * acc[1], tol) << what << " group " << group << " at " << i;
    }
}

} // namespace

// A shift moves all six formants by one factor: 1/(1 - s) below 0, 1 + s from 0 up.
TEST(PreFilter, ShiftMovesAllSixFormants)
{
    for (bool sixDB : {false, true})
    {
        PreFilter pf(sixDB);
        pf.setSampleRate(44100.0);
        pf.setQ(4.2);
        for (const ShiftCase& c : kShifts)
        {
            pf.setFrequencyShift(c.shift);
            for (int k = 0; k < kFilters; ++k)
                EXPECT_NEAR(pf.filter(k).frequency, c.hz[k], 1e-9)
                    << "shift " << c.shift << " filter " << k << " sixDB " << sixDB;
        }
    }
}

// Every group reaches exactly the formants of the weight table with the decimal weights: an
// impulse in one group must equal the weighted sum of six stand-alone filters. This covers
// "group 0 feeds only filter 0" and "group 11 feeds filter 4 by 0.333333 and filter 5 by 1".
TEST(PreFilter, GroupsFeedTheirFormantsWithTheirWeights)
{
    for (bool sixDB : {false, true})
    {
        for (const ShiftCase& c : {kShifts[1], kShifts[2]})
        {
            for (int g = 0; g < kGroups; ++g)
            {
                PreFilter pf(sixDB);
                pf.setSampleRate(48000.0);
                pf.setQ(4.2);
                pf.setFrequencyShift(c.shift);
                ReferenceBank ref(sixDB, 48000.0, 4.2, c.hz);
                // 1e-13 is far below the 3e-7 by which 1/3 differs from 0.333333.
                expectMatchesReference(pf, ref, g, 600, 1e-13, sixDB ? "6 dB" : "12 dB");
            }
        }
    }
}

// A new rate leaves the bank at shift 1 with coefficients for that rate, even when the shift
// was 1 before; the next control block's shift then applies again.
TEST(PreFilter, RateChangeRetunesAtShiftOne)
{
    struct Case
    {
        double from, to;
        int shiftBefore; // row of kShifts applied before the change
    };
    const Case cases[] = {
        {44100.0, 96000.0, 0}, // shift 1 all along
        {96000.0, 44100.0, 0},
        {48000.0, 44100.0, 2}, // shift 0.5
        {44100.0, 48000.0, 1}, // shift -1
    };
    for (bool sixDB : {false, true})
    {
        for (const Case& c : cases)
        {
            const ShiftCase& before = kShifts[c.shiftBefore];
            PreFilter pf(sixDB);
            pf.setSampleRate(c.from);
            pf.setQ(2.0);
            pf.setFrequencyShift(before.shift);
            double l = 0.0, r = 0.0;
            double groups[kGroups][2] = {};
            for (int i = 0; i < 50; ++i)
            {
                groups[5][0] = groups[5][1] = std::sin(0.3 * i);
                pf.processAdd(groups, l, r, 1.0);
            }

            pf.setSampleRate(c.to);
            ReferenceBank ref(sixDB, c.to, 2.0, kShifts[0].hz);
            for (int g : {0, 5, 11})
                expectMatchesReference(pf, ref, g, 400, 1e-13, "after rate change");

            // The next control block passes the shift again; it applies (or, at 1, keeps).
            pf.setFrequencyShift(before.shift);
            for (int k = 0; k < kFilters; ++k)
                ref.f[k]->setFrequency(before.hz[k]);
            expectMatchesReference(pf, ref, 5, 400, 1e-13, "after the next shift");
        }
    }
}

// At low rates the top shifted formant (9.7 kHz) passes fs/2; the bank must stay stable.
TEST(PreFilter, TopShiftAtLowRatesStaysStable)
{
    for (bool sixDB : {false, true})
    {
        for (double fs : {11025.0, 16000.0, 22050.0})
        {
            PreFilter pf(sixDB);
            pf.setSampleRate(fs);
            pf.setQ(10.0);
            pf.setFrequencyShift(4.0);
            double tail = 0.0;
            for (int i = 0; i < 40000; ++i)
            {
                double groups[kGroups][2] = {};
                for (auto& pair : groups)
                    pair[0] = pair[1] = i == 0 ? 1.0 : 0.0;
                double l = 0.0, r = 0.0;
                pf.processAdd(groups, l, r, 1.0);
                ASSERT_TRUE(std::isfinite(l) && std::isfinite(r)) << fs << " at " << i;
                if (i >= 39000) tail = std::max(tail, std::fabs(l));
            }
            EXPECT_LT(tail, 1e-9) << "fs " << fs << " sixDB " << sixDB;
        }
    }
}
