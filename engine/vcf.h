#pragma once

#include <algorithm>

// Per-voice stereo two-pole resonant filter, lowpass or highpass. Each channel is a
// Sallen-Key loop of three trapezoidal one-pole sections: two in the signal path, one in the
// feedback path. The loop gain K sets the resonance; the feedback sum passes an asymmetric
// hard clip that bounds the loop. The output is taken before K, so the passband gain does not
// rise with the peak.
//
// Threads: audio thread only while processing; the owning voice orders every call.
class VCF
{
public:
    static constexpr int kMaxIndex = 17280; // highest pitch index of the table

    // tan(pi * f / fs) per pitch index: one table per instance, shared by its voices.
    struct TanTable
    {
        double sampleRate = 0.0;              // rate the table was built for; 0 until built
        double freq2tanW[kMaxIndex + 1] = {}; // prewarped gain g per pitch index, > 0

        void setSampleRate(double fs); // rebuilds only when fs differs
    };

    // Binds the owner's table; the coefficients are recomputed at the next update.
    void setTanTable(const TanTable* table);
    void setHighpass(bool on);
    void setPeak(double p); // "VCF Peak" 0..1 -> K = 0.01..1.71

    // Control rate. index in pitch index units, clamped to 0..17280; recomputes only when the
    // index or a setting changed.
    void update(int index);

    // Filters one stereo sample. No transcendental functions: runs per sample and voice.
    void process(const double in[2], double out[2])
    {
        for (double& s : state)
            s += denormalOffset;
        denormalOffset = -denormalOffset; // alternating sign keeps the offset from building up

        const double G = stageGain;
        const double K = peakK;
        for (int c = 0; c < 2; ++c)
        {
            double& s1 = state[c];
            double& s2 = state[2 + c];
            double& s3 = state[4 + c];
            const double x = in[c];

            const double p = (x - s1) * G;
            const double y1 = s1 + p;
            s1 = y1 + p;

            // Feedback from the states before this sample's update; positive sums are boosted
            // and both signs clipped, which keeps even a full-scale input bounded.
            // Written as selects and min/max: the sign of S follows the audio, and a branch on
            // it would be mispredicted about every other sample in every voice.
            double S = beta2 * s2 + beta3 * s3;
            S *= S > 0.0 ? 1.17 : 1.0;
            S = std::min(std::max(S, -4.0), 4.0);

            if (!highpass)
            {
                const double u = (y1 + S) * alpha0;
                const double q = (u - s2) * G;
                const double y2 = s2 + q;
                s2 = y2 + q;
                out[c] = y2;
                const double r = (K * y2 - s3) * G;
                s3 = s3 + 2.0 * r;
            }
            else
            {
                const double u = ((x - y1) + S) * alpha0;
                out[c] = u;
                const double r = (K * u - s3) * G;
                const double l3 = s3 + r;
                s3 = l3 + r;
                const double q = (K * u - l3 - s2) * G;
                s2 = s2 + 2.0 * q;
            }
        }
    }

    bool highpass = false;         // highpass mode, else lowpass
    double alpha0 = 0.0;           // 1/(1 - K*G + K*G^2), normalises the loop
    double stageGain = 1.0;        // G = g/(1 + g), g = tan(pi*f/fs); 0..1
    double beta2 = 1.0;            // weight of the second state in the feedback sum
    double beta3 = 1.0;            // weight of the third state in the feedback sum
    double peakK = 0.01;           // loop gain K, 0.01..1.71
    bool dirty = true;             // recompute at the next update even if the index is unchanged
    int lastIndex = -1;            // index of the last coefficient computation, -1 before the first
    double state[6] = {};          // s1 left, s1 right, s2 left, s2 right, s3 left, s3 right
    double denormalOffset = 1e-13; // added to every state per sample, sign flipped each time

private:
    const TanTable* table = nullptr; // owner's table; must be bound before the first update
};
