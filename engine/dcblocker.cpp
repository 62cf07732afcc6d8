#include "engine/dcblocker.h"

#include "engine/tail.h"

#include <cmath>

void DCBlocker::setSampleRate(double fs)
{
    // Bilinear transform of s^2 / (s^2 + sqrt(2) s + 1), prewarped to the corner.
    const double k = std::tan(M_PI * kCornerHz / fs);
    const double norm = 1.0 / (1.0 + std::sqrt(2.0) * k + k * k);
    b0 = norm;
    b1 = -2.0 * norm;
    b2 = norm;
    a1 = 2.0 * (k * k - 1.0) * norm;
    a2 = (1.0 - std::sqrt(2.0) * k + k * k) * norm;
    reset();
}

void DCBlocker::reset()
{
    s1[0] = s1[1] = s2[0] = s2[1] = 0.0;
    lastInput[0] = lastInput[1] = 0.0;
}

// Both channels in one pass: their recursions are independent, so they overlap in the
// pipeline instead of each waiting on its own previous output.
void DCBlocker::process(double** buf, int n)
{
    double* left = buf[0];
    double* right = buf[1];
    if (n > 0) lastInput[0] = left[n - 1], lastInput[1] = right[n - 1];
    double l1 = s1[0], l2 = s2[0], r1 = s1[1], r2 = s2[1];
    for (int i = 0; i < n; ++i)
    {
        const double inL = left[i], inR = right[i];
        const double outL = b0 * inL + l1;
        const double outR = b0 * inR + r1;
        l1 = b1 * inL - a1 * outL + l2;
        r1 = b1 * inR - a1 * outR + r2;
        l2 = b2 * inL - a2 * outL;
        r2 = b2 * inR - a2 * outR;
        left[i] = outL;
        right[i] = outR;
    }
    s1[0] = l1, s2[0] = l2, s1[1] = r1, s2[1] = r2;
}

// Held at a constant input x the blocker rests at s1 = -b0 x, s2 = b0 x and outputs nothing; from
// the states' distance to that rest, its next two outputs would be d1 and -a1 d1 + d2.
bool DCBlocker::tailBelow(double level) const
{
    for (int c = 0; c < 2; ++c)
    {
        const double d1 = s1[c] + b0 * lastInput[c];
        const double d2 = s2[c] - b0 * lastInput[c];
        if (!ringingBelow(-a1 * d1 + d2, d1, a1, a2, level)) return false;
    }
    return true;
}
