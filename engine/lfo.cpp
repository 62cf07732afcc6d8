#include "engine/lfo.h"

#include <cmath>

void LFO::setRate(double hz)
{
    // Above 500 Hz the step exceeds half a cycle and the triangle aliases at the control rate;
    // beyond 1000 Hz one wrap per step would no longer keep the phase in -1..1. The
    // parameters stay far below (25 Hz, 7.5 Hz for the phaser).
    if (!(hz > 0.0))
        hz = 0.0;
    else if (hz > 500.0)
        hz = 500.0;
    inc = 2.0 * hz / 1000.0;
}

void LFO::update()
{
    value = 2.0 * std::fabs(phase) - 1.0;
    phase += inc;
    if (phase >= 1.0) phase -= 2.0;
}
