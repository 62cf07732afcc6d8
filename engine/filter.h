#pragma once

// Fixed stereo filters shared by all voices: the formant low-passes of the pre-filters, the
// Organ+Strings low-pass and the Chorus band-pass. The biquads use the cookbook designs; the
// 6 dB low-pass is a bilinear one-pole without prewarping.
//
// Every sample starts with the state guard: each state the type uses is reset to 0 if it is
// NaN, otherwise the denormal offset is subtracted from it, and the offset changes sign, so
// the states never sink into subnormal numbers and the offsets cancel over two samples.
//
// Threads: audio thread only while processing; setters run where the instance dispatches
// parameter changes (also the audio thread while processing is active).
class Filter
{
public:
    virtual ~Filter() = default;

    // Clears the states and forgets the frequency, so the next setFrequency recomputes the
    // coefficients for the new rate. Does not recompute them itself.
    void setSampleRate(double fs);
    // Hz. Recomputes the coefficients only when f differs from the current frequency.
    void setFrequency(double f);
    // Quality factor, > 0 (0.5..10 from the parameters). Always recomputes.
    void setQ(double q);

    // One stereo sample. The plain base has no response and outputs silence.
    virtual void process(const double in[2], double out[2]);
    // out[c][i] += gain * filtered in[c][i] for i = 0..n-1; nothing for n <= 0.
    virtual void processAdd(double** in, double** out, int n, double gain);
    // acc += filtered in: one stereo sample added to an accumulator.
    void processAdd(const double in[2], double acc[2]);

    virtual void calculateCoefficients() {}
    // What the filter would still output from its states, fed silence, stays below `level`
    // (see engine/tail.h).
    virtual bool tailBelow(double level) const;

    double frequency = 0.0;      // cutoff or centre frequency, Hz; 0 after setSampleRate
    double q = 0.0;              // quality factor; 0 until the first setQ
    double fb1 = 0.0;            // first feedback coefficient, sign folded in (added)
    double fb2 = 0.0;            // second feedback coefficient, sign folded in (added)
    double b0 = 0.0;             // feed-forward coefficient of x (and of x2 for the biquads)
    double b1 = 0.0;             // feed-forward coefficient of x1
    double x1[2] = {};           // previous input, left/right
    double x2[2] = {};           // input before that, left/right
    double y1[2] = {};           // previous output (the one-pole's state), left/right
    double y2[2] = {};           // output before that, left/right
    double sampleRate = 0.0;     // Hz; 0 until setSampleRate
    double denormalOffset = 0.0; // +-1e-13 after setSampleRate, sign flips every sample

protected:
    // Normalised angular frequency 2*pi*f/fs for the coefficient designs; 0 without a rate.
    // The frequency is held at or below 0.49*fs: the biquads turn unstable at fs/2, and the
    // modulator (up to 12 kHz) and the shifted formants (up to 9.7 kHz) pass fs/2 at low
    // rates. At 44.1 kHz and above no reachable frequency meets this bound.
    double omega() const;

    // Starts a sample: returns the offset to subtract from the states and flips its sign.
    double nextOffset()
    {
        const double d = denormalOffset;
        denormalOffset = -d;
        return d;
    }
};

// 12 dB/octave resonant low-pass; gain q at its cutoff.
class LowPass final : public Filter
{
public:
    void process(const double in[2], double out[2]) override;
    void processAdd(double** in, double** out, int n, double gain) override;
    void calculateCoefficients() override;
};

// Band-pass with a constant 0 dB peak at its centre frequency.
class BandPass final : public Filter
{
public:
    void process(const double in[2], double out[2]) override;
    void processAdd(double** in, double** out, int n, double gain) override;
    void calculateCoefficients() override;
};

// 6 dB/octave low-pass; DC gain exactly 1. Ignores q. Uses fb1, b0 and y1 only.
class LowPass6dB final : public Filter
{
public:
    void process(const double in[2], double out[2]) override;
    bool tailBelow(double level) const override;
    void processAdd(double** in, double** out, int n, double gain) override;
    void calculateCoefficients() override;
};
