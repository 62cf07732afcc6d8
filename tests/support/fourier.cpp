/*
 * Builds Blackman-Harris windows, cached by length, and a radix-2 FFT, and combines them into the
 * windowed spectra and means that tests measure. amplitudes takes the window from the cache,
 * multiplies the slice by it, transforms it and divides by the window's sum. worstNonHarmonicDb
 * takes such a spectrum, masks DC and the bins around each harmonic, and reports the loudest bin
 * left.
 */
#include "tests/support/fourier.h"

namespace Spectrum
{

std::vector<double> makeBlackmanHarris(size_t n)
{
    std::vector<double> w(n);
    // The step is 2π/n rather than 2π/(n-1), the periodic form: a sample at index n would repeat
    // sample 0.
    const double step = 2.0 * M_PI / static_cast<double>(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double x = step * static_cast<double>(i);
        w[i] =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    }
    return w;
}

const std::vector<double>& blackmanHarris(size_t n)
{
    static std::map<size_t, std::vector<double>> windows;
    auto it = windows.find(n);
    // Returning a reference is sound across later calls because inserting into a std::map never
    // moves its existing elements.
    if (it == windows.end()) it = windows.emplace(n, makeBlackmanHarris(n)).first;
    return it->second;
}

void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    // Bit-reversal permutation: j is i's bit-reversed index, advanced by adding one from the top
    // bit down with the carry running right; for n = 8, i = 1 gives j = 4. Swapping only when i <
    // j swaps each pair once.
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Butterfly passes with the span doubling each time; unit is e^(-2πi/len), and w steps through
    // its powers across each half-span.
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = -2.0 * M_PI / static_cast<double>(len);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += len)
        {
            std::complex<double> w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const std::complex<double> u = a[start + k];
                const std::complex<double> v = a[start + k + len / 2] * w;
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
                w *= unit;
            }
        }
    }
}

size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

std::vector<double> amplitudes(const std::vector<double>& x, size_t from, size_t n)
{
    const std::vector<double>& w = blackmanHarris(n);
    // The window's sum is its gain at DC; dividing by it, together with the factor 2 for the
    // mirrored negative-frequency half, makes a unit sine at a bin centre read 1.
    double gain = 0.0;
    for (double v : w)
        gain += v;
    std::vector<std::complex<double>> a(n);
    for (size_t i = 0; i < n; ++i)
        a[i] = x[from + i] * w[i];
    fft(a);
    std::vector<double> amp(n / 2 + 1);
    for (size_t k = 0; k <= n / 2; ++k)
        amp[k] = 2.0 * std::abs(a[k]) / gain;
    return amp;
}

double toDb(double amplitude)
{
    // The 1e-15 floor keeps log10 finite on a zero amplitude, giving -300 dB.
    return 20.0 * std::log10(std::max(amplitude, 1e-15));
}

double worstNonHarmonicDb(const std::vector<double>& amp, double sampleRate, size_t n, double f0,
                          int maskBins)
{
    const double binHz = sampleRate / static_cast<double>(n);
    std::vector<bool> masked(amp.size(), false);
    for (size_t k = 0; k <= static_cast<size_t>(maskBins) && k < masked.size(); ++k)
        masked[k] = true;
    // Running to Nyquist plus f0 also masks a harmonic just above Nyquist whose lobe reaches below
    // it; at 48 kHz with n = 4096 a bin is about 11.72 Hz, so f0 = 1000 centres on bin 85 and
    // masks 79..91.
    for (double f = f0; f < sampleRate / 2.0 + f0; f += f0)
    {
        const long centre = std::lround(f / binHz);
        for (long k = centre - maskBins; k <= centre + maskBins; ++k)
            if (k >= 0 && k < static_cast<long>(masked.size()))
                masked[static_cast<size_t>(k)] = true;
    }
    // Starting at zero means a spectrum with every bin masked reports -300 dB.
    double worst = 0.0;
    for (size_t k = 0; k < amp.size(); ++k)
        if (!masked[k]) worst = std::max(worst, amp[k]);
    return toDb(worst);
}

double windowedMean(const std::vector<double>& x, size_t from, size_t n)
{
    const std::vector<double>& w = blackmanHarris(n);
    double sum = 0.0, gain = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        sum += w[i] * x[from + i];
        gain += w[i];
    }
    // Dividing by the window's sum makes a constant signal c return exactly c.
    return sum / gain;
}

} // namespace Spectrum
