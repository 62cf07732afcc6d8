#include "engine/vcf.h"

#include "engine/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{


// Pitch index whose frequency lies closest to hz.
int indexOf(double hz)
{
    int best = 0;
    for (int i = 1; i <= VCF::kMaxIndex; ++i)
        if (std::fabs(Pitch::convert2Hz(i) - hz) < std::fabs(Pitch::convert2Hz(best) - hz))
            best = i;
    return best;
}

class VCFTest : public ::testing::Test
{
protected:
    static constexpr double kFs = 48000.0;

    void SetUp() override { table->setSampleRate(kFs); }

    VCF makeFilter(double peak, bool highpass, int index)
    {
        VCF f;
        f.setTanTable(table.get());
        f.setPeak(peak);
        f.setHighpass(highpass);
        f.update(index);
        return f;
    }

    // Runs a constant input for n samples; returns the last output.
    static void runConstant(VCF& f, double left, double right, int n, double out[2])
    {
        const double in[2] = {left, right};
        for (int i = 0; i < n; ++i)
            f.process(in, out);
    }

    std::unique_ptr<VCF::TanTable> table = std::make_unique<VCF::TanTable>();
};

TEST_F(VCFTest, LowpassSettlesOnDCForEveryPeak)
{
    for (double peak : {0.0, 0.5, 1.0})
        for (double hz : {200.0, 1000.0, 8000.0})
        {
            const int index = indexOf(hz);
            VCF f = makeFilter(peak, false, index);
            double out[2];
            // Negative signals meet an effective loop gain of up to 1.17 * 1.71 = 2.0, at the
            // edge of self-oscillation: they ring for seconds before settling.
            runConstant(f, 0.5, -0.25, static_cast<int>(5 * kFs), out);
            // Positive DC passes at unity.
            EXPECT_NEAR(out[0], 0.5, 1e-9) << "peak " << peak << " at " << hz << " Hz";
            // Negative DC makes the feedback sum positive, which the asymmetric stage boosts
            // by 1.17: the steady state is x / (1 + 0.17 K G b), slightly below unity.
            const double g = table->freq2tanW[index];
            const double b = 1.0 / (1.0 + g);
            const double K = 1.7 * peak + 0.01;
            EXPECT_NEAR(out[1], -0.25 / (1.0 + 0.17 * K * g * b * b), 1e-9)
                << "peak " << peak << " at " << hz << " Hz";
        }
}

TEST_F(VCFTest, HighpassBlocksDC)
{
    for (double peak : {0.0, 1.0})
    {
        VCF f = makeFilter(peak, true, indexOf(1000.0));
        double out[2];
        runConstant(f, 1.0, -1.0, 1, out);
        EXPECT_GT(std::fabs(out[0]), 0.5); // the step passes at first
        runConstant(f, 1.0, -1.0, static_cast<int>(kFs), out);
        EXPECT_NEAR(out[0], 0.0, 1e-9) << "peak " << peak;
        EXPECT_NEAR(out[1], 0.0, 1e-9) << "peak " << peak;
    }
}

TEST_F(VCFTest, FullPeakStepOvershootsAndRings)
{
    VCF f = makeFilter(1.0, false, indexOf(1000.0));
    const double in[2] = {1.0, 1.0};
    double out[2];
    double peak = 0.0;
    int peakAt = 0;
    double dipAfterPeak = 2.0;
    for (int n = 0; n < 4800; ++n)
    {
        f.process(in, out);
        if (out[0] > peak)
            peak = out[0], peakAt = n;
        else
            dipAfterPeak = std::min(dipAfterPeak, out[0]);
    }
    EXPECT_NEAR(peak, 1.9, 0.05);
    // About half a period of the ~1 kHz ring.
    EXPECT_NEAR(peakAt, 24, 4);
    EXPECT_LT(dipAfterPeak, 0.6);
    runConstant(f, 1.0, 1.0, static_cast<int>(kFs), out);
    EXPECT_NEAR(out[0], 1.0, 1e-9);
    EXPECT_NEAR(out[1], 1.0, 1e-9);
}

TEST_F(VCFTest, FeedbackClipBoundsLargeInputs)
{
    // With a large DC input the clipped feedback sum stays at -4 (positive input) or +4
    // (negative input, reached through the 1.17 boost), so the output settles at
    // (x -+ 4) * alpha0 instead of x.
    const int index = indexOf(1000.0);
    VCF f = makeFilter(1.0, false, index);
    double out[2];
    runConstant(f, 100.0, -100.0, static_cast<int>(kFs), out);
    const double g = table->freq2tanW[index];
    const double G = g / (1.0 + g);
    const double K = 1.71;
    const double alpha0 = 1.0 / (1.0 - K * G + K * G * G);
    EXPECT_NEAR(out[0], 96.0 * alpha0, 1e-9);
    EXPECT_NEAR(out[1], -96.0 * alpha0, 1e-9);

    // A full-scale square at the resonance keeps every state bounded, in both modes.
    for (bool highpass : {false, true})
    {
        VCF h = makeFilter(1.0, highpass, index);
        double worst = 0.0;
        for (int n = 0; n < static_cast<int>(kFs); ++n)
        {
            const double x = (n / 24) % 2 ? 1.0 : -1.0;
            const double in[2] = {x, -x};
            h.process(in, out);
            for (double s : h.state)
            {
                ASSERT_TRUE(std::isfinite(s));
                worst = std::max(worst, std::fabs(s));
            }
        }
        EXPECT_LT(worst, 20.0) << (highpass ? "highpass" : "lowpass");
    }
}

TEST_F(VCFTest, RecomputesOnlyWhenIndexOrSettingChanged)
{
    const int index = indexOf(1000.0);
    VCF f = makeFilter(0.5, false, index);
    const double before = f.stageGain;

    // Alter the table under the filter: an unchanged index must not read it again.
    table->freq2tanW[index] *= 2.0;
    f.update(index);
    EXPECT_EQ(f.stageGain, before);

    const double g = table->freq2tanW[index];
    f.setPeak(0.5);
    f.update(index);
    EXPECT_DOUBLE_EQ(f.stageGain, g / (1.0 + g));

    table->freq2tanW[index] *= 2.0;
    f.setHighpass(false);
    f.update(index);
    EXPECT_DOUBLE_EQ(f.stageGain, 2.0 * g / (1.0 + 2.0 * g));
    EXPECT_FALSE(f.dirty);
    EXPECT_EQ(f.lastIndex, index);
}

TEST_F(VCFTest, IndexClampsToTheTable)
{
    struct Case
    {
        int index;
        int entry;
    };
    for (const Case c : {Case{-500, 0}, Case{0, 0}, Case{17280, 17280}, Case{20000, 17280}})
    {
        VCF f = makeFilter(0.0, false, c.index);
        const double g = table->freq2tanW[c.entry];
        EXPECT_DOUBLE_EQ(f.stageGain, g / (1.0 + g)) << c.index;
        EXPECT_DOUBLE_EQ(f.beta3, -1.0 / (1.0 + g)) << c.index;
    }
    EXPECT_DOUBLE_EQ(table->freq2tanW[0], std::tan(8.176 * M_PI / kFs));
    EXPECT_DOUBLE_EQ(table->freq2tanW[17280], std::tan(19912.127 * M_PI / kFs));
}

struct RateCase
{
    double fs;
    bool topBounded; // the highest pitch lies at or above the bound below Nyquist
};

class VCFTableRate : public ::testing::TestWithParam<RateCase>
{
};

TEST_P(VCFTableRate, TableIsFinitePositiveAndRisingAndTheTopFilterStable)
{
    const RateCase c = GetParam();
    auto table = std::make_unique<VCF::TanTable>();
    table->setSampleRate(c.fs);
    for (int i = 0; i <= VCF::kMaxIndex; ++i)
    {
        ASSERT_TRUE(std::isfinite(table->freq2tanW[i])) << i;
        ASSERT_GT(table->freq2tanW[i], 0.0) << i;
        ASSERT_GE(table->freq2tanW[i], i > 0 ? table->freq2tanW[i - 1] : 0.0) << i;
    }
    const double exact = std::tan(19912.127 * M_PI / c.fs);
    if (c.topBounded)
    {
        EXPECT_LT(table->freq2tanW[VCF::kMaxIndex], 100.0);
    }
    else
    {
        EXPECT_DOUBLE_EQ(table->freq2tanW[VCF::kMaxIndex], exact);
    }

    // Full peak at the highest cutoff: an impulse dies out in both modes.
    for (bool highpass : {false, true})
    {
        VCF f;
        f.setTanTable(table.get());
        f.setPeak(1.0);
        f.setHighpass(highpass);
        f.update(VCF::kMaxIndex);
        double out[2];
        double tail = 0.0;
        // Near Nyquist the ring dies slowly, about 40 dB per 1000 samples.
        for (int n = 0; n < 8000; ++n)
        {
            const double in[2] = {n == 0 ? 1.0 : 0.0, n == 0 ? -1.0 : 0.0};
            f.process(in, out);
            ASSERT_TRUE(std::isfinite(out[0]) && std::isfinite(out[1]));
            if (n >= 7000) tail = std::max(tail, std::fabs(out[0]) + std::fabs(out[1]));
        }
        EXPECT_LT(tail, 1e-9) << (highpass ? "highpass" : "lowpass");
    }

    // Rebuilt only when the rate changes.
    table->freq2tanW[0] = -1.0;
    table->setSampleRate(c.fs);
    EXPECT_EQ(table->freq2tanW[0], -1.0);
    table->setSampleRate(c.fs * 2.0);
    EXPECT_GT(table->freq2tanW[0], 0.0);
}

INSTANTIATE_TEST_SUITE_P(Rates, VCFTableRate,
                         ::testing::Values(RateCase{8000.0, true}, RateCase{22050.0, true},
                                           RateCase{32000.0, true}, RateCase{44100.0, false},
                                           RateCase{48000.0, false}, RateCase{96000.0, false}),
                         [](const ::testing::TestParamInfo<RateCase>& info)
                         { return std::to_string(static_cast<int>(info.param.fs)); });

} // namespace
