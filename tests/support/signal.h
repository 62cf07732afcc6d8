#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// Measurements on rendered signals.
namespace Signal
{

double peak(const std::vector<double>& x, size_t from = 0);

double rms(const std::vector<double>& x, size_t from = 0);

// Magnitude of the Hann-windowed DFT of x[from..] at frequency hz.
double magnitudeAt(const std::vector<double>& x, double hz, double sampleRate, size_t from = 0);

// The frequency between lo and hi (Hz) where the DFT magnitude peaks, to `resolution` Hz.
double dominantFrequency(const std::vector<double>& x, double lo, double hi, double sampleRate,
                         double resolution, size_t from = 0);

} // namespace Signal
