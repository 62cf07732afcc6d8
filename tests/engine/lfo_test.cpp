#include "engine/lfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{

// The first `steps` values of an LFO started fresh at `hz`.
std::vector<double> run(double hz, int steps)
{
    LFO lfo;
    lfo.setRate(hz);
    std::vector<double> v(steps);
    for (int i = 0; i < steps; ++i)
    {
        lfo.update();
        v[i] = lfo.value;
    }
    return v;
}

} // namespace

// A fresh LFO starts at -1 and draws a triangle: it rises by 4*hz/1000 per control step to 1
// at half the period and falls back to -1 after a full period of 1000/hz steps.
TEST(LFO, TriangleShapeAndPeriodPerControlStep)
{
    struct Case
    {
        double hz;
        int period;         // control steps per cycle
        double cyclesToRun; // cycles checked
    };
    const Case cases[] = {
        {1.0, 1000, 3},              // the 0.004 per step example
        {25.0, 40, 50},              // fastest vibrato and modulator: wraps every 40 steps
        {5.0, 200, 10},              // the phaser at "Phaser Rate" 10
        {0.5, 2000, 2}, {3.5, 0, 4}, // vibrato A default: period of 285.7 steps
    };
    for (const Case& c : cases)
    {
        const double periodSteps = 1000.0 / c.hz;
        const int steps = static_cast<int>(c.cyclesToRun * periodSteps) + 1;
        const auto v = run(c.hz, steps);
        EXPECT_EQ(v[0], -1.0) << c.hz;

        const double slope = 4.0 * c.hz / 1000.0;
        for (int i = 0; i < steps; ++i)
        {
            // Position in the cycle, 0..1, from the step count alone.
            const double t = std::fmod(i / periodSteps, 1.0);
            const double expected = t < 0.5 ? -1.0 + 2.0 * (2.0 * t) : 1.0 - 2.0 * (2.0 * t - 1.0);
            ASSERT_NEAR(v[i], expected, 1e-9) << c.hz << " Hz, step " << i;
            ASSERT_GE(v[i], -1.0);
            ASSERT_LE(v[i], 1.0);
            if (i > 0)
            {
                ASSERT_LE(std::fabs(v[i] - v[i - 1]), slope + 1e-9) << c.hz << " Hz, step " << i;
            }
        }
        if (c.period > 0)
        {
            for (int i = 0; i + c.period < steps; i += c.period)
            {
                EXPECT_NEAR(v[i], -1.0, 1e-9) << c.hz << " Hz, cycle start " << i;
                EXPECT_NEAR(v[i + c.period / 2], 1.0, 1e-9) << c.hz << " Hz, half cycle " << i;
            }
        }
    }
}

// A new rate changes only the step: the triangle continues from where it is. Rate 0
// freezes it, and a new LFO left at rate 0 holds -1.
TEST(LFO, RateChangesContinueFromThePhaseAndZeroFreezes)
{
    LFO fresh;
    for (int i = 0; i < 10; ++i)
    {
        fresh.update();
        EXPECT_EQ(fresh.value, -1.0);
    }

    LFO lfo;
    lfo.setRate(1.0);
    for (int i = 0; i < 100; ++i)
        lfo.update(); // value -1 + 99 * 0.004 = -0.604
    EXPECT_NEAR(lfo.value, -0.604, 1e-12);

    lfo.setRate(0.0);
    for (int i = 0; i < 20; ++i)
    {
        lfo.update(); // the phase already stands at 0.2
        EXPECT_NEAR(lfo.value, -0.6, 1e-12) << i;
    }

    lfo.setRate(2.0);
    lfo.update();
    EXPECT_NEAR(lfo.value, -0.6, 1e-12);
    lfo.update();
    EXPECT_NEAR(lfo.value, -0.592, 1e-12);
}

// Rates outside what a control step can carry never push the phase out of -1..1.
TEST(LFO, ExtremeRatesKeepThePhaseInRange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double hz : {-3.0, nan, 499.0, 999.0, 1000.0, 1e6})
    {
        LFO lfo;
        lfo.setRate(hz);
        for (int i = 0; i < 5000; ++i)
        {
            lfo.update();
            ASSERT_GE(lfo.phase, -1.0) << hz;
            ASSERT_LE(lfo.phase, 1.0) << hz;
            ASSERT_GE(lfo.value, -1.0) << hz;
            ASSERT_LE(lfo.value, 1.0) << hz;
        }
    }
}
