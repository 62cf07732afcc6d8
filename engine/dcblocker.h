#pragma once

// Stereo second-order Butterworth high-pass at 5 Hz that takes the DC off the output. The
// resonant filter's asymmetric feedback clip adds a bias that would waste headroom and click
// when a track starts or stops; two zeros at DC also remove a bias that rises or falls with
// an envelope. From 20 Hz up the level stays within 0.02 dB.
//
// Threads: audio thread only while processing; setSampleRate runs where the instance resets.
class DCBlocker
{
public:
    static constexpr double kCornerHz = 5.0;

    // Recomputes the coefficients and clears the states.
    void setSampleRate(double fs);
    void reset();
    // In place over buf[0][0..n-1] and buf[1][0..n-1]; nothing for n < 1.
    void process(double** buf, int n);
    // Fed its last input on, what the blocker would still output stays below `level` (see
    // engine/tail.h). Its slow ringing can swing far wider than its states.
    bool tailBelow(double level) const;

private:
    double b0 = 1.0, b1 = -2.0, b2 = 1.0; // feed-forward: b0 * (1, -2, 1)
    double a1 = 0.0, a2 = 0.0;            // feedback, subtracted
    double s1[2] = {}, s2[2] = {};        // transposed direct form II states, left/right
    double lastInput[2] = {};             // the last input sample, left/right
};
