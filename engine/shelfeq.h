#pragma once

// Stereo second-order shelving equaliser, low or high shelf. Boost and cut have separate
// designs: the cut is the exact inverse of the boost, so +G and -G dB are mirror images and
// cancel when cascaded.
//
// Threads: audio thread only while processing; setters run where the instance dispatches
// parameter changes (also the audio thread while processing is active).
class ShelfEQ
{
public:
    ShelfEQ() { calcCoeff(); }

    // Hz. Recomputes the coefficients; the states are kept.
    void setSampleRate(double fs);
    // Shelf frequency, Hz. Set lowShelf before this.
    void setFrequency(double f);
    // Shelf gain, dB (-20..20 from the parameters); 0 is flat.
    void setGain(double dB);
    // In place over buf[0][0..n-1] and buf[1][0..n-1]; nothing for n < 1.
    void process(double** buf, int n);
    // What the equaliser would still output from its states, fed silence, stays below `level`
    // (see engine/tail.h).
    bool tailBelow(double level) const;

    double sampleRate = 44100.0;   // Hz
    bool lowShelf = false;         // low shelf (true) or high shelf (false); set by the owner
    double frequency = 300.0;      // shelf frequency, Hz
    double gain = 0.0;             // shelf gain, dB
    double a1 = 0.0;               // first feedback coefficient, subtracted
    double a2 = 0.0;               // second feedback coefficient, subtracted
    double b0 = 1.0;               // feed-forward coefficient of x
    double b1 = 0.0;               // feed-forward coefficient of x1
    double b2 = 0.0;               // feed-forward coefficient of x2
    double x1[2] = {};             // previous input, left/right
    double x2[2] = {};             // input before that, left/right
    double y1[2] = {};             // previous output, left/right
    double y2[2] = {};             // output before that, left/right
    double denormalOffset = 1e-13; // added to the left states, negated for the right ones

private:
    void calcCoeff();
};
