#include "engine/shelfeq.h"

#include "engine/tail.h"

#include <cmath>

namespace
{

constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;

// tan(pi*f/fs) turns infinite at fs/2 and negative beyond; holding f at or below 0.49*fs
// keeps the design stable at any rate (the instance's shelves sit at 480 and 800 Hz).
constexpr double kMaxFrequencyRatio = 0.49;

inline double clean(double s)
{
    return std::isnan(s) ? 0.0 : s;
}

} // namespace

void ShelfEQ::setSampleRate(double fs)
{
    sampleRate = fs;
    calcCoeff();
}

void ShelfEQ::setFrequency(double f)
{
    frequency = f;
    calcCoeff();
}

void ShelfEQ::setGain(double dB)
{
    gain = dB;
    calcCoeff();
}

void ShelfEQ::calcCoeff()
{
    // Flat for 0 dB, a NaN gain and a missing rate.
    if (!(gain > 0.0 || gain < 0.0) || !(sampleRate > 0.0))
    {
        b0 = 1.0;
        b1 = b2 = a1 = a2 = 0.0;
        return;
    }
    const double fMax = kMaxFrequencyRatio * sampleRate;
    const double f = frequency > fMax ? fMax : frequency;
    const double K = std::tan(kPi * f / sampleRate);
    const double K2 = K * K;
    double V = std::pow(10.0, gain / 20.0);
    if (V < 1.0) V = 1.0 / V; // V = 10^(|gain|/20) >= 1; the sign of the gain picks the design
    const double sV = std::sqrt(2.0 * V) * K;

    if (lowShelf && gain > 0.0)
    {
        const double D = 1.0 + kSqrt2 * K + K2;
        b0 = (1.0 + sV + V * K2) / D;
        b1 = 2.0 * (V * K2 - 1.0) / D;
        b2 = (1.0 - sV + V * K2) / D;
        a1 = 2.0 * (K2 - 1.0) / D;
        a2 = (1.0 - kSqrt2 * K + K2) / D;
    }
    else if (lowShelf)
    {
        const double D = 1.0 + sV + V * K2;
        b0 = (1.0 + kSqrt2 * K + K2) / D;
        b1 = 2.0 * (K2 - 1.0) / D;
        b2 = (1.0 - kSqrt2 * K + K2) / D;
        a1 = 2.0 * (V * K2 - 1.0) / D;
        a2 = (1.0 - sV + V * K2) / D;
    }
    else if (gain > 0.0)
    {
        const double D = 1.0 + kSqrt2 * K + K2;
        b0 = (V + sV + K2) / D;
        b1 = 2.0 * (K2 - V) / D;
        b2 = (V - sV + K2) / D;
        a1 = 2.0 * (K2 - 1.0) / D;
        a2 = (1.0 - kSqrt2 * K + K2) / D;
    }
    else
    {
        // The feedback pair is normalised by its own denominator D'.
        const double D = V + sV + K2;
        const double sInvV = std::sqrt(2.0 / V) * K;
        const double Dp = 1.0 + sInvV + K2 / V;
        b0 = (1.0 + kSqrt2 * K + K2) / D;
        b1 = 2.0 * (K2 - 1.0) / D;
        b2 = (1.0 - kSqrt2 * K + K2) / D;
        a1 = 2.0 * (K2 / V - 1.0) / Dp;
        a2 = (1.0 - sInvV + K2 / V) / Dp;
    }
}

void ShelfEQ::process(double** buf, int n)
{
    for (int i = 0; i < n; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            const double d = denormalOffset;
            x1[c] = std::isnan(x1[c]) ? 0.0 : x1[c] + d;
            x2[c] = std::isnan(x2[c]) ? 0.0 : x2[c] + d;
            y1[c] = std::isnan(y1[c]) ? 0.0 : y1[c] + d;
            y2[c] = std::isnan(y2[c]) ? 0.0 : y2[c] + d;
            // Negated after each channel: left states always get +1e-13, right ones -1e-13.
            denormalOffset = -d;

            const double x = buf[c][i];
            const double y = clean(b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c]);
            x2[c] = x1[c];
            x1[c] = x;
            y2[c] = y1[c];
            y1[c] = y;
            buf[c][i] = y;
        }
    }
}

// The inputs held feed at most about their own size through; the outputs held ring on through
// the feedback.
bool ShelfEQ::tailBelow(double level) const
{
    const double inputs[4] = {x1[0], x1[1], x2[0], x2[1]};
    // Fed silence the offsets hold the output at a constant of their own, which the DC blocker
    // takes off: the ringing about it is the tail. A state has taken the offset twice by the
    // time it is the older one, so y = d (b1 + 2 b2 - a1 - 2 a2) / (1 + a1 + a2), +d left and
    // -d right; at high rates it comes near -120 dBFS.
    const double rest = denormalOffset * (b1 + 2.0 * b2 - a1 - 2.0 * a2) / (1.0 + a1 + a2);
    return statesBelow(inputs, 4, level) &&
           ringingBelow(y1[0] - rest, y2[0] - rest, a1, a2, level) &&
           ringingBelow(y1[1] + rest, y2[1] + rest, a1, a2, level);
}
