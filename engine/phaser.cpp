#include "engine/phaser.h"

#include "engine/tail.h"

#include <cmath>

namespace
{

// All-pass w at sweep position m: the break frequency is 12000*m Hz, at most 12000 Hz.
double sweepToW(double m, double wScale)
{
    if (m < 0.0) return 0.0;
    if (m >= 1.0) return wScale;
    return wScale * m;
}

// Sets all six coefficients of one side and returns a^6.
double tune(double m, double wScale, double coeff[Phaser::kNumSections])
{
    const double w = sweepToW(m, wScale);
    const double a = (w - 2.0) / (w + 2.0);
    for (int k = 0; k < Phaser::kNumSections; ++k)
        coeff[k] = a;
    const double a2 = a * a;
    return a2 * a2 * a2;
}

void runChannel(double* x, int n, const double a[Phaser::kNumSections],
                double s[Phaser::kNumSections], double& offset)
{
    for (int i = 0; i < n; ++i)
    {
        for (int k = 0; k < Phaser::kNumSections; ++k)
            s[k] = std::isnan(s[k]) ? 0.0 : s[k] + offset;
        offset = -offset;

        // Transposed direct form of (a + z^-1) / (1 + a z^-1), six in series.
        const double dry = x[i];
        double y = dry;
        for (int k = 0; k < Phaser::kNumSections; ++k)
        {
            const double out = a[k] * y + s[k];
            s[k] = y - a[k] * out;
            y = out;
        }
        x[i] = 0.5 * (dry + y);
    }
}

} // namespace

void Phaser::setSampleRate(double fs)
{
    if (fs > 0.0) wScale = 75398.22368615503 / fs;
    productL = productR = 0.0;
    for (int k = 0; k < kNumSections; ++k)
        coeffL[k] = coeffR[k] = stateL[k] = stateR[k] = 0.0;
}

void Phaser::update()
{
    lfo.update();
    const double v = lfo.value;
    // v^2 makes the sweep dwell near the top: 0.03 at v = 0, 0.93 at v = +-1.
    const double mL = (v * v - 0.5) * 0.9 + 0.48;
    // Pan mode mirrors and shifts the curve: 0.03 at v = 1, 0.93 at v = 0, 3.18 at v = -1.
    const double u = 1.0 - v;
    const double mR = panMode ? (u * u - 0.5) * 0.9 + 0.48 : mL;
    productL = tune(mL, wScale, coeffL);
    productR = tune(mR, wScale, coeffR);
}

void Phaser::process(double** buf, int n)
{
    if (n < 1) return;
    lastInput[0] = buf[0][n - 1];
    lastInput[1] = buf[1][n - 1];
    runChannel(buf[0], n, coeffL, stateL, denormalOffset[0]);
    runChannel(buf[1], n, coeffR, stateR, denormalOffset[1]);
}

// Held at a constant input x, every section passes it unchanged and rests at state x (1 - a).
bool Phaser::tailBelow(double level) const
{
    double deviation[2 * kNumSections];
    for (int k = 0; k < kNumSections; ++k)
    {
        deviation[k] = stateL[k] - lastInput[0] * (1.0 - coeffL[k]);
        deviation[kNumSections + k] = stateR[k] - lastInput[1] * (1.0 - coeffR[k]);
    }
    return statesBelow(deviation, 2 * kNumSections, level);
}
