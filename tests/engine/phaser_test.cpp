#include "engine/phaser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{

constexpr double kPi = 3.141592653589793;
const double kRates[] = {44100.0, 48000.0, 96000.0};

// A phaser whose LFO stands still at `phase` (value 2|phase| - 1), tuned by one update.
Phaser frozenAt(double fs, double phase, bool pan)
{
    Phaser p;
    p.setSampleRate(fs);
    p.panMode = pan;
    p.lfo.phase = phase;
    p.update();
    return p;
}

// Renders the same signal through both channels; returns the output per channel.
void render(Phaser& p, const std::vector<double>& x, std::vector<double> out[2], int block = 64)
{
    out[0] = x;
    out[1] = x;
    for (size_t i = 0; i < x.size(); i += block)
    {
        const int n = static_cast<int>(std::min<size_t>(block, x.size() - i));
        double* buf[2] = {out[0].data() + i, out[1].data() + i};
        p.process(buf, n);
    }
}

double rms(const std::vector<double>& v, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < v.size(); ++i)
        sum += v[i] * v[i];
    return std::sqrt(sum / static_cast<double>(v.size() - from));
}

} // namespace

// Every all-pass has unity gain at DC and 0.5 * (x + x) = x: a constant passes at full level
// wherever the sweep stands, in both modes.
TEST(Phaser, DcPassesAtFullLevel)
{
    for (double fs : kRates)
        for (bool pan : {false, true})
            for (double phase : {0.0, 0.5, -0.25, 0.9, -1.0})
            {
                Phaser p = frozenAt(fs, phase, pan);
                std::vector<double> out[2];
                render(p, std::vector<double>(40000, 0.7), out);
                for (int c = 0; c < 2; ++c)
                    EXPECT_NEAR(out[c].back(), 0.7, 1e-9)
                        << "fs " << fs << " pan " << pan << " phase " << phase << " ch " << c;
            }
}

// The six sections together turn the phase by 180 degrees where each turns 30 degrees:
// tan(omega/2) = (w/2) tan(pi/12) with w = 2 pi 12000 m / fs (m clamped to 1). A sine there
// is cancelled on the channel with that sweep position and passes on a channel with another.
TEST(Phaser, NotchCancelsAtTheSweepPosition)
{
    struct Case
    {
        double phase; // frozen LFO phase; value v = 2|phase| - 1
        bool pan;
        double mL, mR; // expected sweep positions
    };
    const Case cases[] = {
        {0.0, false, 0.93, 0.93}, // v = -1
        {0.5, false, 0.03, 0.03}, // v = 0
        {0.0, true, 0.93, 1.0},   // v = -1: right clamped at 12 kHz (3.18 unclamped)
        {0.5, true, 0.03, 0.93},  // v = 0
        {-1.0, true, 0.93, 0.03}, // v = 1
    };
    for (double fs : kRates)
    {
        for (const Case& c : cases)
        {
            const double m[2] = {c.mL, c.mR};
            for (int notchOf = 0; notchOf < 2; ++notchOf)
            {
                const double w = 2.0 * kPi * 12000.0 / fs * m[notchOf];
                const double omega = 2.0 * std::atan(w / 2.0 * std::tan(kPi / 12.0));
                std::vector<double> x(1 << 15);
                for (size_t i = 0; i < x.size(); ++i)
                    x[i] = std::sin(omega * static_cast<double>(i));

                Phaser p = frozenAt(fs, c.phase, c.pan);
                std::vector<double> out[2];
                render(p, x, out);
                const size_t from = x.size() / 2;
                const double in = rms(x, from);
                for (int ch = 0; ch < 2; ++ch)
                {
                    const double ratio = rms(out[ch], from) / in;
                    if (m[ch] == m[notchOf])
                        EXPECT_LT(ratio, 1e-6) << "fs " << fs << " phase " << c.phase << " pan "
                                               << c.pan << " notch of ch " << notchOf;
                    else
                        EXPECT_GT(ratio, 0.05) << "fs " << fs << " phase " << c.phase << " pan "
                                               << c.pan << " notch of ch " << notchOf;
                }
            }
        }
    }
}

// "Phaser Rate" 10 becomes lfo.setRate(5): one LFO cycle per 200 control steps. v^2 repeats
// every half cycle, so the left sweep repeats every 100 steps; the pan curve (1 - v)^2 does
// not, so the right sweep repeats only every 200.
TEST(Phaser, RateTenSweepsAtFiveHertz)
{
    const double phaserRate = 10.0;
    for (bool pan : {false, true})
    {
        Phaser p;
        p.setSampleRate(48000.0);
        p.panMode = pan;
        p.lfo.setRate(phaserRate * 0.5);

        std::vector<double> a[2];
        for (int step = 0; step < 1000; ++step)
        {
            p.update();
            a[0].push_back(p.coeffL[0]);
            a[1].push_back(p.coeffR[0]);
        }
        // Smallest lag at which a sweep repeats itself.
        auto period = [](const std::vector<double>& s)
        {
            for (size_t lag = 1; lag < s.size() / 2; ++lag)
            {
                bool same = true;
                for (size_t i = 0; i + lag < s.size() && same; ++i)
                    same = std::fabs(s[i + lag] - s[i]) < 1e-9;
                if (same) return static_cast<int>(lag);
            }
            return 0;
        };
        EXPECT_EQ(period(a[0]), 100) << "pan " << pan;
        EXPECT_EQ(period(a[1]), pan ? 200 : 100) << "pan " << pan;
    }
}

// Off means the owner neither updates nor runs the phaser; setting the rate to 0 touches no
// state, so resuming continues exactly where it stopped. A frozen LFO (rate 0 while still
// updated) keeps the coefficients. Only setSampleRate clears: it leaves a pure six-sample
// delay, 0.5 * (x[n] + x[n - 6]), until the next update.
TEST(Phaser, RateZeroLeavesStatesUntouched)
{
    std::vector<double> noise(2000);
    unsigned seed = 1;
    for (double& v : noise)
    {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    }

    Phaser p;
    p.setSampleRate(44100.0);
    p.lfo.setRate(3.0);
    Phaser twin = p;
    std::vector<double> outP[2], outT[2];
    for (int block = 0; block < 10; ++block)
    {
        const std::vector<double> chunk(noise.begin() + block * 200,
                                        noise.begin() + (block + 1) * 200);
        if (block == 4)
        {
            // Switched off for a while (no calls at all), then on again at the same rate.
            const Phaser before = p;
            p.lfo.setRate(0.0);
            for (int k = 0; k < Phaser::kNumSections; ++k)
            {
                ASSERT_EQ(p.stateL[k], before.stateL[k]);
                ASSERT_EQ(p.stateR[k], before.stateR[k]);
                ASSERT_EQ(p.coeffL[k], before.coeffL[k]);
            }
            ASSERT_EQ(p.lfo.phase, before.lfo.phase);
            p.lfo.setRate(3.0);
        }
        p.update();
        twin.update();
        render(p, chunk, outP);
        render(twin, chunk, outT);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < chunk.size(); ++i)
                ASSERT_EQ(outP[c][i], outT[c][i]) << "block " << block << " sample " << i;
    }

    p.lfo.setRate(0.0);
    p.update();
    const double frozen = p.coeffL[0];
    for (int i = 0; i < 50; ++i)
    {
        p.update();
        ASSERT_EQ(p.coeffL[0], frozen);
        ASSERT_EQ(p.coeffR[0], frozen);
    }

    p.setSampleRate(44100.0);
    std::vector<double> impulse(20, 0.0);
    impulse[0] = 1.0;
    std::vector<double> out[2];
    render(p, impulse, out);
    for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < impulse.size(); ++i)
            EXPECT_NEAR(out[c][i], i == 0 || i == 6 ? 0.5 : 0.0, 1e-12) << c << " " << i;
}

// A NaN in any state is cleared at the next sample; the output stays finite and rejoins a
// twin whose state was zeroed instead.
TEST(Phaser, NanStateRecovers)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int section = 0; section < Phaser::kNumSections; ++section)
    {
        Phaser p = frozenAt(48000.0, 0.3, true);
        Phaser twin = p;
        std::vector<double> x(3000);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = std::sin(0.07 * static_cast<double>(i));
        std::vector<double> outP[2], outT[2];
        render(p, std::vector<double>(x.begin(), x.begin() + 1000), outP);
        render(twin, std::vector<double>(x.begin(), x.begin() + 1000), outT);
        p.stateL[section] = nan;
        p.stateR[section] = nan;
        twin.stateL[section] = 0.0;
        twin.stateR[section] = 0.0;
        render(p, std::vector<double>(x.begin() + 1000, x.end()), outP, 1);
        render(twin, std::vector<double>(x.begin() + 1000, x.end()), outT, 1);
        for (int c = 0; c < 2; ++c)
            for (size_t i = 0; i < outP[c].size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(outP[c][i])) << section << " " << c << " " << i;
                ASSERT_NEAR(outP[c][i], outT[c][i], 1e-9) << section << " " << c << " " << i;
            }
    }
}
