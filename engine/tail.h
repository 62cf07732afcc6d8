#pragma once

#include <algorithm>
#include <cmath>

// When a unit fed silence counts as silent. A unit's tail is below a level when what it would
// still output from its states, left to itself, stays below that level. A NaN state never is.

// Every state below `level` in magnitude: enough for first-order sections, whose output decays
// from their state without overshoot.
inline bool statesBelow(const double* states, int count, double level)
{
    for (int i = 0; i < count; ++i)
        if (!(std::fabs(states[i]) < level)) return false;
    return true;
}

// A second-order section y[n] = -a1 y[n-1] - a2 y[n-2] left to itself, from two successive
// outputs y1 (the later) and y0: whether it stays below `level` from here on. Complex poles
// r e^(+-it) give a decaying sinusoid whose amplitude follows exactly from the two outputs; a
// slow one can be near zero on its way through a wide swing. Real or coinciding poles can
// first grow, by at most about 1 / (1 - r) times the outputs.
inline bool ringingBelow(double y1, double y0, double a1, double a2, double level)
{
    const double disc = a1 * a1 - 4.0 * a2;
    const double r = disc < 0.0 ? std::sqrt(a2) : 0.5 * (std::fabs(a1) + std::sqrt(disc));
    double bound = std::fabs(y1) + (std::fabs(y1) + std::fabs(y0)) / (1.0 - r);
    if (disc < 0.0)
    {
        const double cosT = -a1 / (2.0 * r);
        const double sin2 = 1.0 - cosT * cosT;
        const double v = r * y0;
        const double square = y1 * y1 + v * v - 2.0 * y1 * v * cosT;
        if (sin2 > 0.0) bound = std::min(bound, std::sqrt(std::max(square, 0.0) / sin2));
    }
    return bound < level; // false for NaN and for an unstable section
}
