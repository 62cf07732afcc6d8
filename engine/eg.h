#pragma once

#include <cstdint>

// Attack-decay-sustain-release envelope: a one-pole approach to a target. The attack aims at
// 10/9 and the release at -1/9, one ninth beyond the end points, so both reach their end in
// finite time: a full attack or release takes T(x) = 1/(5^(3.3 - 7.5x) + 0.05) seconds.
//
// The amplitude envelope also carries the KV-7700 sustain: a released note rings on with the
// longer of the release and KV-7700 times until the next key press calls stopKV7700Sustain.
//
// Threads: audio thread only while processing; the owning voice orders every call.
class EG
{
public:
    enum Stage : int
    {
        kIdle = 0,    // level is 0 and stays there
        kAttack = 1,  // rising towards 10/9, ends at level 1
        kDecay = 2,   // towards the sustain level, stays there while the key is held; a
                      // silent sustain ends the decay once the level is below kSilentLevel
        kRelease = 3, // falling towards -1/9, ends when the level crosses 0
    };

    // -120 dB: far below audibility. A decay towards a sustain under it ends here instead of
    // creeping on for ever (with flush-to-zero the step underflows and the level sticks).
    static constexpr double kSilentLevel = 1e-6;

    void setSampleRate(double rate); // steps per second: the sample rate, or 1000 per control block
    void start();                    // attack from the current level (no click on retrigger)
    void stop();                     // release, or idle at once when the level is still 0
    void reset();                    // idle at level 0 at once, as after setSampleRate
    // Moves on by `steps` steps at once, as that many update calls would (to rounding): each
    // stage is an exponential approach, so its level after n steps is known in closed form.
    // For an envelope nobody listens to for a while (the filter envelope of a free voice).
    void advance(int64_t steps);
    bool isOn() const { return stage != kIdle; }

    void setAttack(double a);        // time parameter 0..1
    void setDecay(double d);         // time parameter 0..1
    void setSustain(double s);       // level 0..1
    void setRelease(double r);       // time parameter 0..1
    void setKV7700Sustain(double k); // time parameter 0..1
    void stopKV7700Sustain();        // a new key ends the long release of a releasing note

    // One step. Runs per sample for every sounding voice: a multiply-add and two comparisons.
    void update()
    {
        if (stage < kAttack) return;
        level = level + (target - level) * rate;
        if (stage == kAttack)
        {
            if (level >= 1.0) enterDecay();
        }
        else if (level <= endLevel)
        {
            level = 0.0;
            stage = kIdle;
        }
    }

    double level = 0.0;     // current output, 0..1
    double attack = 0.0;    // time parameter 0..1
    double decay = 0.0;     // time parameter 0..1
    double sustain = 0.0;   // sustain level 0..1
    double release = 0.0;   // time parameter 0..1
    double kvSustain = 0.0; // KV-7700 sustain time parameter 0..1; 0 leaves the plain release
    bool kvHold = false;    // the KV-7700 time still applies to this note's release
    int stage = kIdle;      // Stage
    double scale = 0.002302585092994046; // ln(10) / steps per second
    double target = 0.0;                 // value the level approaches, -1/9..10/9
    double rate = 0.0;                   // share of the remaining distance covered per step
    double endLevel = 0.0; // decay and release end at or below it: kSilentLevel in a decay
                           // towards a silent sustain, otherwise 0

private:
    // Share per step that makes a full attack or release take T(x) seconds.
    double rateFor(double x) const;
    // Release time parameter: the KV-7700 time rings on while kvHold holds, if it is longer.
    double releaseTime() const;
    void enterDecay();
    // Where the decay stage ends for the current sustain level.
    double decayEndLevel() const { return sustain < kSilentLevel ? kSilentLevel : 0.0; }
};
