#pragma once

// A control value that moves to each new target in a straight line over a fixed number of
// control-rate steps, so a controller that jumps or arrives in coarse steps does not step the
// sound. A new target re-aims the line from where the value is; with targets that come at
// most kSteps steps apart a steady sweep moves at an even rate with no plateaus. The last
// step lands exactly on the target.
//
// Threads: the owner's, which orders setTarget, jump and update (the audio thread).
class Glide
{
public:
    // Steps of a glide: 12 control blocks, 12 ms, longer than a 512-sample host block at
    // 44.1 kHz, so values that hosts deliver once per block still sweep without plateaus.
    static constexpr int kSteps = 12;

    // Starts a glide to `target` unless it is the target already; NaN is ignored.
    void setTarget(double target);
    // Value and target become `v` at once, ending any glide; NaN is ignored.
    void jump(double v);
    // One control-rate step.
    void update()
    {
        if (value == target) return;
        value += step;
        if ((target - value) * step <= 0.0) value = target;
    }
    bool moving() const { return value != target; }

    double value = 0.0;  // the smoothed value, read by the owner after update
    double target = 0.0; // where the value is going

private:
    double step = 0.0; // change per update while gliding
};
