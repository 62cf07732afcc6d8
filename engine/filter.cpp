/*
 * Computes the coefficients of the three stereo filter designs and runs their per-sample
 * recurrences. A setter stores its value and calls the virtual calculateCoefficients, which reads
 * the clamped angle from omega. process then guards the states, applies the recurrence to each
 * channel and shifts the history. Each design's block processAdd goes through addBlock, whose
 * qualified call binds that design's own process. setSampleRate leaves the coefficients alone, so
 * a setFrequency has to follow it.
 */
#include "engine/filter.h"

#include "engine/tail.h"

#include <cmath>

namespace
{

constexpr double kTwoPi = 2.0 * 3.141592653589793;
constexpr double kDenormalOffset = 1e-13;
constexpr double kMaxFrequencyRatio = 0.49; // highest frequency used for coefficients, * fs

// Reset to 0 if NaN, otherwise remove this sample's offset.
inline void guard(double& s, double d)
{
    s = std::isnan(s) ? 0.0 : s - d;
}

// The buffer loop, with the per-sample call bound statically so it inlines.
template <class F> void addBlock(F& f, double** in, double** out, int n, double gain)
{
    for (int i = 0; i < n; ++i)
    {
        const double x[2] = {in[0][i], in[1][i]};
        double y[2];
        f.F::process(x, y);
        out[0][i] += gain * y[0];
        out[1][i] += gain * y[1];
    }
}

} // namespace

void Filter::setSampleRate(double fs)
{
    frequency = 0.0;
    sampleRate = fs;
    for (int c = 0; c < 2; ++c)
        x1[c] = x2[c] = y1[c] = y2[c] = 0.0;
    denormalOffset = kDenormalOffset;
}

void Filter::setFrequency(double f)
{
    // Written so that a NaN on either side counts as a change.
    if (f == frequency) return;
    frequency = f;
    calculateCoefficients();
}

void Filter::setQ(double newQ)
{
    q = newQ;
    calculateCoefficients();
}

// The biquads: the inputs held feed at most about their own size through; the outputs held
// ring on through the feedback.
bool Filter::tailBelow(double level) const
{
    const double inputs[4] = {x1[0], x1[1], x2[0], x2[1]};
    // fb1 and fb2 carry a folded-in sign for adding, so ringingBelow receives them negated, and
    // each channel's output pair is checked on its own.
    return statesBelow(inputs, 4, level) && ringingBelow(y1[0], y2[0], -fb1, -fb2, level) &&
           ringingBelow(y1[1], y2[1], -fb1, -fb2, level);
}

void Filter::process(const double[2], double out[2])
{
    out[0] = out[1] = 0.0;
}

void Filter::processAdd(double** in, double** out, int n, double gain)
{
    // Dispatches process virtually per sample; the three designs replace this loop with addBlock.
    for (int i = 0; i < n; ++i)
    {
        const double x[2] = {in[0][i], in[1][i]};
        double y[2];
        process(x, y);
        out[0][i] += gain * y[0];
        out[1][i] += gain * y[1];
    }
}

void Filter::processAdd(const double in[2], double acc[2])
{
    double out[2];
    process(in, out);
    acc[0] += out[0];
    acc[1] += out[1];
}

double Filter::omega() const
{
    // The negated test also sends NaN and negative rates to 0. At 22050 Hz the bound is 10804.5
    // Hz, so a 12 kHz modulator is held there.
    if (!(sampleRate > 0.0)) return 0.0;
    const double fMax = kMaxFrequencyRatio * sampleRate;
    const double f = frequency > fMax ? fMax : frequency;
    return f * kTwoPi / sampleRate;
}

// --- LowPass ---

void LowPass::calculateCoefficients()
{
    const double w = omega();
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = 1.0 / (1.0 + alpha);
    // Cookbook coefficients divided by a0 = 1 + alpha. The x taps sum to 2(1 - cw)c and 1 - fb1 -
    // fb2 comes to the same, so DC passes at gain 1.
    fb1 = 2.0 * cw * c;
    fb2 = (alpha - 1.0) * c;
    b0 = 0.5 * (1.0 - cw) * c;
    b1 = (1.0 - cw) * c;
}

void LowPass::process(const double in[2], double out[2])
{
    const double d = nextOffset();
    for (int c = 0; c < 2; ++c)
    {
        guard(x1[c], d);
        guard(x2[c], d);
        guard(y1[c], d);
        guard(y2[c], d);
        const double x = in[c];
        // b0 also weights x2 because this design's third feed-forward coefficient equals the
        // first.
        const double y = b0 * (x + x2[c]) + b1 * x1[c] + fb1 * y1[c] + fb2 * y2[c];
        x2[c] = x1[c];
        x1[c] = x;
        y2[c] = y1[c];
        y1[c] = y;
        out[c] = y;
    }
}

void LowPass::processAdd(double** in, double** out, int n, double gain)
{
    addBlock(*this, in, out, n, gain);
}

// --- BandPass ---

void BandPass::calculateCoefficients()
{
    const double w = omega();
    const double alpha = std::sin(w) / (2.0 * q);
    const double c = 1.0 / (1.0 + alpha);
    fb1 = 2.0 * std::cos(w) * c;
    fb2 = (alpha - 1.0) * c;
    b0 = alpha * c;
    b1 = 0.0;
}

void BandPass::process(const double in[2], double out[2])
{
    const double d = nextOffset();
    for (int c = 0; c < 2; ++c)
    {
        // x1 is only ever read as the next x2, which is guarded then.
        guard(x2[c], d);
        guard(y1[c], d);
        guard(y2[c], d);
        const double x = in[c];
        // Here the third feed-forward coefficient is -b0 and b1 is 0, so one product covers x and
        // x2.
        const double y = b0 * (x - x2[c]) + fb1 * y1[c] + fb2 * y2[c];
        x2[c] = x1[c];
        x1[c] = x;
        y2[c] = y1[c];
        y1[c] = y;
        out[c] = y;
    }
}

void BandPass::processAdd(double** in, double** out, int n, double gain)
{
    addBlock(*this, in, out, n, gain);
}

// --- LowPass6dB ---

void LowPass6dB::calculateCoefficients()
{
    const double w = omega();
    // At w = 2 this gives b0 = 0.5 and fb1 = 0; in general 2b0 / (1 + fb1) = 1, which is the exact
    // DC gain.
    b0 = w / (2.0 + w);
    fb1 = (w - 2.0) / (2.0 + w);
}

bool LowPass6dB::tailBelow(double level) const
{
    return statesBelow(y1, 2, level);
}

void LowPass6dB::process(const double in[2], double out[2])
{
    const double d = nextOffset();
    for (int c = 0; c < 2; ++c)
    {
        guard(y1[c], d);
        const double p = b0 * in[c];
        const double y = y1[c] + p;
        // Transposed form: y1 holds b0*x - fb1*y for the next sample, not the previous output.
        y1[c] = p - fb1 * y;
        out[c] = y;
    }
}

void LowPass6dB::processAdd(double** in, double** out, int n, double gain)
{
    addBlock(*this, in, out, n, gain);
}
