#include "engine/shelfeq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

namespace
{

const double kShelfRates[] = {44100.0, 48000.0, 96000.0};

ShelfEQ makeShelf(bool low, double fs, double f, double dB)
{
    ShelfEQ eq;
    eq.lowShelf = low;
    eq.setSampleRate(fs);
    eq.setFrequency(f);
    eq.setGain(dB);
    return eq;
}

// Runs x through the shelves in order, in place, both channels (right = -x).
void run(std::vector<ShelfEQ*> chain, std::vector<double>& left, std::vector<double>& right)
{
    double* buf[2] = {left.data(), right.data()};
    for (ShelfEQ* eq : chain)
        eq->process(buf, static_cast<int>(left.size()));
}

// Impulse responses of a chain of shelves: [0] left, [1] right (fed with -1).
void impulseResponse(std::vector<ShelfEQ*> chain, int n, std::vector<double> h[2])
{
    h[0].assign(n, 0.0);
    h[1].assign(n, 0.0);
    h[0][0] = 1.0;
    h[1][0] = -1.0;
    run(chain, h[0], h[1]);
    for (double& v : h[1])
        v = -v;
}

double gainAt(const std::vector<double>& h, double w)
{
    std::complex<double> sum = 0.0;
    for (size_t i = 0; i < h.size(); ++i)
        sum += h[i] * std::polar(1.0, -w * static_cast<double>(i));
    return std::abs(sum);
}

} // namespace

// Boost and cut reach V = 10^(|G|/20) (or 1/V) at one end of the band and 1 at the other.
TEST(ShelfEQ, GainsAtDcAndNyquist)
{
    struct Case
    {
        bool low;
        double f, dB;
        double dc, nyquist;
    };
    const Case cases[] = {
        {true, 480.0, 20.0, 10.0, 1.0},
        {true, 480.0, -20.0, 0.1, 1.0},
        {true, 480.0, 6.0, std::pow(10.0, 0.3), 1.0},
        {false, 800.0, 20.0, 1.0, 10.0},
        {false, 800.0, -20.0, 1.0, 0.1},
        {false, 800.0, -12.0, 1.0, std::pow(10.0, -12.0 / 20.0)},
        {true, 480.0, 0.0, 1.0, 1.0},
        {false, 800.0, 0.0, 1.0, 1.0},
    };
    for (double fs : kShelfRates)
    {
        for (const Case& c : cases)
        {
            ShelfEQ eq = makeShelf(c.low, fs, c.f, c.dB);
            std::vector<double> h[2];
            impulseResponse({&eq}, 1 << 14, h);
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_NEAR(gainAt(h[ch], 0.0) / c.dc, 1.0, 1e-6)
                    << (c.low ? "low " : "high ") << c.dB << " dB, fs " << fs << " ch " << ch;
                EXPECT_NEAR(gainAt(h[ch], M_PI) / c.nyquist, 1.0, 1e-6)
                    << (c.low ? "low " : "high ") << c.dB << " dB, fs " << fs << " ch " << ch;
            }
        }
    }
}

// The cut form inverts the boost form: +G then -G is flat within 0.01 dB across the band.
// A 0 dB shelf is flat on its own and passes the signal unchanged.
TEST(ShelfEQ, CutUndoesBoostAndZeroIsFlat)
{
    for (double fs : kShelfRates)
    {
        for (bool low : {true, false})
        {
            const double f = low ? 480.0 : 800.0;
            for (double dB : {0.0, 1.5, 6.0, 12.0, 20.0})
            {
                ShelfEQ boost = makeShelf(low, fs, f, dB);
                ShelfEQ cut = makeShelf(low, fs, f, -dB);
                std::vector<double> h[2];
                impulseResponse({&boost, &cut}, 1 << 14, h);
                for (double hz = 20.0; hz < 0.45 * fs; hz *= 1.25)
                {
                    const double level = 20.0 * std::log10(gainAt(h[0], 2.0 * M_PI * hz / fs));
                    EXPECT_NEAR(level, 0.0, 0.01)
                        << (low ? "low " : "high ") << dB << " dB, fs " << fs << " at " << hz;
                }
            }

            ShelfEQ flat = makeShelf(low, fs, f, 0.0);
            std::vector<double> l(500), r(500);
            for (size_t i = 0; i < l.size(); ++i)
            {
                l[i] = std::sin(0.01 * static_cast<double>(i * i));
                r[i] = 0.3 - l[i];
            }
            std::vector<double> l0 = l, r0 = r;
            run({&flat}, l, r);
            EXPECT_EQ(l, l0);
            EXPECT_EQ(r, r0);
        }
    }
}

// NaN in a state or from the input is replaced by 0 and the output recovers; a shelf set
// above half the rate at a low rate stays stable.
TEST(ShelfEQ, NanAndHighFrequenciesStayBounded)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (bool low : {true, false})
    {
        for (double dB : {20.0, -20.0})
        {
            std::vector<double> x(3000);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] = std::sin(0.02 * static_cast<double>(i));

            // NaN states: cleared before use, so the output rejoins a twin whose states were
            // zeroed instead, from the very next sample.
            ShelfEQ eq = makeShelf(low, 48000.0, 600.0, dB);
            ShelfEQ twin = eq;
            std::vector<double> l = x, r = x, lt = x, rt = x;
            for (size_t i = 0; i < x.size(); i += 100)
            {
                if (i == 1000)
                {
                    eq.y1[0] = eq.x2[1] = eq.y2[1] = nan;
                    twin.y1[0] = twin.x2[1] = twin.y2[1] = 0.0;
                }
                double* buf[2] = {l.data() + i, r.data() + i};
                double* bufT[2] = {lt.data() + i, rt.data() + i};
                eq.process(buf, 100);
                twin.process(bufT, 100);
            }
            for (size_t i = 0; i < x.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << i;
                ASSERT_NEAR(l[i], lt[i], 1e-9) << (low ? "low " : "high ") << dB << " " << i;
                ASSERT_NEAR(r[i], rt[i], 1e-9) << (low ? "low " : "high ") << dB << " " << i;
            }

            // A NaN input sample gives one silent output sample and leaves no NaN behind.
            ShelfEQ hit = makeShelf(low, 48000.0, 600.0, dB);
            l = x;
            r = x;
            l[1000] = r[1500] = nan;
            run({&hit}, l, r);
            EXPECT_EQ(l[1000], 0.0);
            EXPECT_EQ(r[1500], 0.0);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_TRUE(std::fabs(l[i]) < 100.0 && std::fabs(r[i]) < 100.0) << i;

            for (double fs : {16000.0, 22050.0})
            {
                ShelfEQ top = makeShelf(low, fs, 12000.0, dB);
                std::vector<double> h[2];
                impulseResponse({&top}, 20000, h);
                for (size_t i = h[0].size() - 500; i < h[0].size(); ++i)
                    ASSERT_LT(std::fabs(h[0][i]), 1e-9) << fs << " " << i;
            }
        }
    }
}
