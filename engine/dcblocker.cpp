#include "engine/dcblocker.h"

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
}

void DCBlocker::process(double** buf, int n)
{
    for (int c = 0; c < 2; ++c)
    {
        double* x = buf[c];
        double z1 = s1[c], z2 = s2[c];
        for (int i = 0; i < n; ++i)
        {
            const double in = x[i];
            const double out = b0 * in + z1;
            z1 = b1 * in - a1 * out + z2;
            z2 = b2 * in - a2 * out;
            x[i] = out;
        }
        s1[c] = z1;
        s2[c] = z2;
    }
}
