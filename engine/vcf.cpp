#include "engine/vcf.h"

#include "engine/pitch.h"

#include <cmath>

namespace
{

constexpr double kPi = 3.141592653589793;

// Below about 40 kHz the top pitches reach fs/2, where tan(pi*f/fs) turns infinite and then
// negative. Holding f just below Nyquist keeps g finite and positive (the filter stays stable,
// it merely stops rising); at 44.1 kHz and above the highest pitch lies below this bound.
constexpr double kMaxCutoffRatio = 0.49;

} // namespace

void VCF::TanTable::setSampleRate(double fs)
{
    if (fs == sampleRate) return;
    sampleRate = fs;
    const double fMax = kMaxCutoffRatio * fs;
    for (int i = 0; i <= kMaxIndex; ++i)
    {
        double f = Pitch::convert2Hz(i);
        if (f > fMax) f = fMax;
        freq2tanW[i] = std::tan(f * kPi / fs);
    }
}

void VCF::setTanTable(const TanTable* t)
{
    table = t;
    dirty = true;
}

void VCF::setHighpass(bool on)
{
    highpass = on;
    dirty = true;
}

void VCF::setPeak(double p)
{
    peakK = 1.7 * p + 0.01;
    dirty = true;
}

void VCF::update(int index)
{
    if (!dirty && index == lastIndex) return;
    const int i = index < 0 ? 0 : (index > kMaxIndex ? kMaxIndex : index);
    const double g = table->freq2tanW[i];
    const double b = 1.0 / (g + 1.0);
    const double G = g * b;
    const double K = peakK;

    stageGain = G;
    alpha0 = 1.0 / (G * (K * G) + (1.0 - K * G));
    if (!highpass)
    {
        beta2 = (K - K * G) * b;
        beta3 = -b;
    }
    else
    {
        beta2 = b;
        beta3 = -G * b;
    }
    lastIndex = index;
    dirty = false;
}
