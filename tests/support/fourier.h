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

std::vector<double> makeBlackmanHarris(size_t n);

// The window of length n, computed once per length (tests run single-threaded).
const std::vector<double>& blackmanHarris(size_t n);

// In place; the size must be a power of two.
void fft(std::vector<std::complex<double>>& a);

size_t nextPowerOfTwo(size_t n);

// Amplitude spectrum of x[from .. from + n) (n a power of two), bins 0..n/2, scaled so that a
// sine of amplitude 1 peaks at 1 (0 dBFS).
std::vector<double> amplitudes(const std::vector<double>& x, size_t from, size_t n);

double toDb(double amplitude);

// The strongest component of `amp` (from amplitudes(), n-point, at sampleRate) that is
// neither DC nor within `maskBins` of a harmonic of f0, in dBFS.
double worstNonHarmonicDb(const std::vector<double>& amp, double sampleRate, size_t n, double f0,
                          int maskBins = 6);

// The signal's mean under a Blackman-Harris window: its DC, with the leakage of components a
// few bins away below -92 dB.
double windowedMean(const std::vector<double>& x, size_t from, size_t n);

} // namespace Spectrum
