/*
 * Measures rendered signals from index `from` on: peak absolute value, root mean square, the
 * magnitude of one Hann-windowed DFT bin, and a two-pass search for the loudest frequency that
 * calls magnitudeAt once per candidate.
 */
#include "tests/support/signal.h"

namespace Signal
{

double peak(const std::vector<double>& x, size_t from)
{
    double p = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

double rms(const std::vector<double>& x, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        sum += x[i] * x[i];
    // An empty tail (`from` at or past the end) gives 0 instead of dividing by zero.
    return x.size() > from ? std::sqrt(sum / static_cast<double>(x.size() - from)) : 0.0;
}

double magnitudeAt(const std::vector<double>& x, double hz, double sampleRate, size_t from)
{
    const size_t n = x.size() - from;
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < n; ++i)
    {
        // Hann weight, 0 at i = 0 and 1 at i = n/2, tapers both ends to damp leakage from
        // frequencies between bins.
        const double w =
            0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(n));
        const double phase = 2.0 * M_PI * hz * static_cast<double>(i) / sampleRate;
        re += w * x[from + i] * std::cos(phase);
        im -= w * x[from + i] * std::sin(phase);
    }
    return std::sqrt(re * re + im * im);
}

double dominantFrequency(const std::vector<double>& x, double lo, double hi, double sampleRate,
                         double resolution, size_t from)
{
    double best = lo, bestMagnitude = -1.0;
    // Coarse scan, then a fine scan around the best bin.
    const double coarse = std::max(resolution, (hi - lo) / 400.0);
    for (double f = lo; f <= hi; f += coarse)
    {
        const double m = magnitudeAt(x, f, sampleRate, from);
        // Strict > keeps the lowest frequency among equal magnitudes.
        if (m > bestMagnitude) bestMagnitude = m, best = f;
    }
    const double centre = best;
    for (double f = centre - coarse; f <= centre + coarse; f += resolution)
    {
        const double m = magnitudeAt(x, f, sampleRate, from);
        if (m > bestMagnitude) bestMagnitude = m, best = f;
    }
    return best;
}

} // namespace Signal
