#pragma once

// Free-running triangle between -1 and 1, stepped once per control block (nominally 1000
// steps per second). Never reset or synchronised to notes.
//
// Threads: audio thread only while processing; setRate runs where the instance dispatches
// parameter changes (also the audio thread while processing is active).
class LFO
{
public:
    // Hz at 1000 steps per second, clamped to 0..500 (NaN counts as 0). Changes only the step;
    // the waveform continues from its current phase. 0 freezes the LFO.
    void setRate(double hz);
    // One step: value from the phase before the step, then the phase advances.
    void update();

    double value = 0.0; // current output, -1..1; readers take it directly
    double phase = 0.0; // position in the cycle, -1..1; 0 gives value -1
    double inc = 0.0;   // phase step per control block, 0..1 (2 units per cycle)
};
