#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <map>
#include <vector>

// Spectral measurements on rendered signals: a 4-term Blackman-Harris window (side lobes
// below -92 dB, main lobe +-4 bins) and a radix-2 FFT.
namespace Spectrum
{

inline std::vector<double> makeBlackmanHarris(size_t n)
{
    std::vector<double> w(n);
    const double step = 2.0 * M_PI / static_cast<double>(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double x = step * static_cast<double>(i);
        w[i] =
            0.35875 - 0.48829 * std::cos(x) + 0.14128 * std::cos(2 * x) - 0.01168 * std::cos(3 * x);
    }
    return w;
}

// The window of length n, computed once per length (tests run single-threaded).
inline const std::vector<double>& blackmanHarris(size_t n)
{
    static std::map<size_t, std::vector<double>> windows;
    auto it = windows.find(n);
    if (it == windows.end()) it = windows.emplace(n, makeBlackmanHarris(n)).first;
    return it->second;
}

// In place; the size must be a power of two.
inline void fft(std::vector<std::complex<double>>& a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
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

inline size_t nextPowerOfTwo(size_t n)
{
    size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

// Amplitude spectrum of x[from .. from + n) (n a power of two), bins 0..n/2, scaled so that a
// sine of amplitude 1 peaks at 1 (0 dBFS).
inline std::vector<double> amplitudes(const std::vector<double>& x, size_t from, size_t n)
{
    const std::vector<double>& w = blackmanHarris(n);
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

inline double toDb(double amplitude)
{
    return 20.0 * std::log10(std::max(amplitude, 1e-15));
}

// The strongest component of `amp` (from amplitudes(), n-point, at sampleRate) that is
// neither DC nor within `maskBins` of a harmonic of f0, in dBFS.
inline double worstNonHarmonicDb(const std::vector<double>& amp, double sampleRate, size_t n,
                                 double f0, int maskBins = 6)
{
    const double binHz = sampleRate / static_cast<double>(n);
    std::vector<bool> masked(amp.size(), false);
    for (size_t k = 0; k <= static_cast<size_t>(maskBins) && k < masked.size(); ++k)
        masked[k] = true;
    for (double f = f0; f < sampleRate / 2.0 + f0; f += f0)
    {
        const long centre = std::lround(f / binHz);
        for (long k = centre - maskBins; k <= centre + maskBins; ++k)
            if (k >= 0 && k < static_cast<long>(masked.size()))
                masked[static_cast<size_t>(k)] = true;
    }
    double worst = 0.0;
    for (size_t k = 0; k < amp.size(); ++k)
        if (!masked[k]) worst = std::max(worst, amp[k]);
    return toDb(worst);
}

// The signal's mean under a Blackman-Harris window: its DC, with the leakage of components a
// few bins away below -92 dB.
inline double windowedMean(const std::vector<double>& x, size_t from, size_t n)
{
    const std::vector<double>& w = blackmanHarris(n);
    double sum = 0.0, gain = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        sum += w[i] * x[from + i];
        gain += w[i];
    }
    return sum / gain;
}

} // namespace Spectrum
