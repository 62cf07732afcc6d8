#include "engine/dcblocker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{

// Runs a stereo signal through the blocker in blocks of 64: left = f(i), right = -f(i).
template <typename F> std::vector<double> filtered(DCBlocker& blocker, size_t n, F f)
{
    std::vector<double> left(n), right(n);
    for (size_t i = 0; i < n; ++i)
        left[i] = f(i), right[i] = -f(i);
    for (size_t i = 0; i < n; i += 64)
    {
        double* buf[2] = {&left[i], &right[i]};
        blocker.process(buf, static_cast<int>(std::min<size_t>(64, n - i)));
    }
    for (size_t i = 0; i < n; ++i)
        EXPECT_EQ(right[i], -left[i]) << "channels differ at " << i;
    return left;
}

// Gain of a steady sine, from the last second of a two-second run.
double gainAt(double fs, double hz)
{
    DCBlocker blocker;
    blocker.setSampleRate(fs);
    const size_t n = static_cast<size_t>(2 * fs);
    const std::vector<double> y =
        filtered(blocker, n,
                 [&](size_t i) { return std::sin(2.0 * M_PI * hz * static_cast<double>(i) / fs); });
    double peak = 0.0;
    for (size_t i = n / 2; i < n; ++i)
        peak = std::max(peak, std::fabs(y[i]));
    return 20.0 * std::log10(peak);
}

} // namespace

// The rest of the chain keeps its level from 20 Hz up at every rate.
TEST(DCBlocker, PassesEverythingFrom20HzWithin0_1dB)
{
    for (double fs : {44100.0, 48000.0, 96000.0, 192000.0})
        for (double hz : {20.0, 27.5, 40.0, 100.0, 1000.0, 10000.0, 19000.0})
            EXPECT_NEAR(gainAt(fs, hz), 0.0, 0.1) << fs << " Hz rate, " << hz << " Hz";
    EXPECT_LT(gainAt(48000.0, 1.0), -25.0); // and takes a slow drift away
}

// A constant offset, and one that rises with an envelope, leave no DC behind.
TEST(DCBlocker, RemovesAConstantAndARampingOffset)
{
    const double fs = 48000.0;
    struct Case
    {
        const char* name;
        double (*offset)(double seconds);
    } cases[] = {
        {"constant", [](double) { return 0.01; }},
        {"ramp", [](double t) { return 0.01 * std::min(t / 2.0, 1.0); }},
    };
    for (const Case& c : cases)
    {
        auto blocker = std::make_unique<DCBlocker>();
        blocker->setSampleRate(fs);
        const std::vector<double> y =
            filtered(*blocker, static_cast<size_t>(3 * fs),
                     [&](size_t i) { return c.offset(static_cast<double>(i) / fs); });
        double mean = 0.0;
        for (size_t i = y.size() - 48000; i < y.size(); ++i)
            mean += y[i] / 48000.0;
        EXPECT_LT(std::fabs(mean), 1e-4) << c.name; // -80 dBFS
    }
}
