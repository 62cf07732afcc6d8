#include "engine/denormals.h"
#include "engine/eg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// Continuous time of a full attack or release for time parameter x, in seconds.
double fullTime(double x)
{
    return 1.0 / (std::pow(5.0, 3.3 - 7.5 * x) + 0.05);
}

// Steps until the envelope leaves `stage`, or -1 when it does not within `limit` steps.
long stepsWhileIn(EG& eg, int stage, long limit)
{
    for (long n = 1; n <= limit; ++n)
    {
        eg.update();
        if (eg.stage != stage) return n;
    }
    return -1;
}

EG makeEG(double fs)
{
    EG eg;
    eg.setSampleRate(fs);
    return eg;
}

// Brings the envelope to full level in the decay stage with a quick attack.
void runToFullLevel(EG& eg)
{
    eg.start();
    ASSERT_GT(stepsWhileIn(eg, EG::kAttack, 1000000), 0);
    ASSERT_EQ(eg.level, 1.0);
}

struct AttackCase
{
    const char* name;
    double fs;             // steps per second
    double attack;         // time parameter at note on
    bool zeroDuringAttack; // attack set to 0 right after note on
    double seconds;        // continuous time of the full attack
};

class EGAttackTime : public ::testing::TestWithParam<AttackCase>
{
};

TEST_P(EGAttackTime, ReachesFullLevelWithinTwoStepsOfTheContinuousTime)
{
    const AttackCase& c = GetParam();
    EG eg = makeEG(c.fs);
    eg.setAttack(c.attack);
    eg.setDecay(0.5);
    eg.setSustain(0.3);
    eg.start();
    if (c.zeroDuringAttack) eg.setAttack(0.0);

    const long steps = stepsWhileIn(eg, EG::kAttack, static_cast<long>(c.fs * 30));
    EXPECT_NEAR(static_cast<double>(steps), c.seconds * c.fs, 2.0);
    // The attack ends exactly at 1 and the decay stage starts at once, aiming at the sustain.
    EXPECT_EQ(eg.level, 1.0);
    EXPECT_EQ(eg.stage, EG::kDecay);
    EXPECT_EQ(eg.target, 0.3);
}

INSTANTIATE_TEST_SUITE_P(
    Times, EGAttackTime,
    ::testing::Values(
        // T(0.1) ~ 16.5 ms at the sample rate.
        AttackCase{"Attack01At44k", 44100.0, 0.1, false, fullTime(0.1)},
        AttackCase{"Attack01At96k", 96000.0, 0.1, false, fullTime(0.1)},
        // A zero attack at note on uses 10^2.3 (~5.01 ms), not the power-of-five law.
        AttackCase{"Attack0AtNoteOn", 48000.0, 0.0, false, 1.0 / std::pow(10.0, 2.3)},
        // Switching to 0 during the attack uses the power-of-five law (~4.94 ms).
        AttackCase{"Attack0DuringAttack", 48000.0, 0.3, true, fullTime(0.0)},
        // T(0.5) ~ 1.87 s, also for the control-rate envelope at 1000 steps per second.
        AttackCase{"Attack05At48k", 48000.0, 0.5, false, fullTime(0.5)},
        AttackCase{"Attack05ControlRate", 1000.0, 0.5, false, fullTime(0.5)}),
    [](const ::testing::TestParamInfo<AttackCase>& info) { return info.param.name; });

TEST(EG, ReleaseTimeAndDecayToNineTenths)
{
    const double fs = 48000.0;
    for (double r : {0.0, 0.2, 0.5})
    {
        EG eg = makeEG(fs);
        eg.setRelease(r);
        eg.setSustain(1.0);
        runToFullLevel(eg);
        eg.stop();
        EXPECT_EQ(eg.stage, EG::kRelease);
        const long steps = stepsWhileIn(eg, EG::kRelease, static_cast<long>(fs * 30));
        EXPECT_NEAR(static_cast<double>(steps), fullTime(r) * fs, 2.0) << "release " << r;
        EXPECT_EQ(eg.level, 0.0);
        EXPECT_FALSE(eg.isOn());
    }

    // A decay covers nine tenths of its distance in T(decay).
    EG eg = makeEG(fs);
    eg.setDecay(0.2);
    eg.setSustain(0.0);
    runToFullLevel(eg);
    const long steps = std::lround(fullTime(0.2) * fs);
    for (long n = 0; n < steps; ++n)
        eg.update();
    EXPECT_NEAR(eg.level, 0.1, 0.001);
}

// Steps a decay from full level towards a sustain of 0 needs to fall below -120 dB:
// level(n) = (1 - rate)^n.
double stepsToSilence(double fs, double decay)
{
    const double rate = (std::pow(5.0, 3.3 - 7.5 * decay) + 0.05) * 2.302585092994046 / fs;
    return std::log(1e-6) / std::log(1.0 - rate);
}

struct SilentDecayCase
{
    double fs; // steps per second
    double decay;
    bool flushToZero; // as in the block loop: the old decay stuck there above 0
};

TEST(EG, DecayTowardsASilentSustainEndsAtMinus120dB)
{
    const SilentDecayCase cases[] = {
        {48000.0, 0.0, true}, {48000.0, 0.2, true}, {48000.0, 0.2, false}, {44100.0, 0.5, true},
        {1000.0, 0.0, true},  {1000.0, 0.7, false}, {192000.0, 0.1, true},
    };
    for (const SilentDecayCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz, decay " << c.decay
                                        << (c.flushToZero ? ", flush to zero" : ""));
        std::unique_ptr<ScopedFlushDenormals> ftz;
        if (c.flushToZero) ftz = std::make_unique<ScopedFlushDenormals>();
        EG eg = makeEG(c.fs);
        eg.setDecay(c.decay);
        eg.setSustain(0.0);
        runToFullLevel(eg);
        const double expected = stepsToSilence(c.fs, c.decay);
        const long steps = stepsWhileIn(eg, EG::kDecay, static_cast<long>(expected) * 2 + 10);
        EXPECT_NEAR(static_cast<double>(steps), expected, 1.0);
        EXPECT_EQ(eg.stage, EG::kIdle);
        EXPECT_EQ(eg.level, 0.0);
    }
}

TEST(EG, OnlyASustainBelowMinus120dBEndsTheDecay)
{
    const double fs = 48000.0;
    ScopedFlushDenormals ftz;
    EG eg = makeEG(fs);
    eg.setDecay(0.0);
    eg.setSustain(0.01); // the smallest step of the parameter above 0
    runToFullLevel(eg);
    EXPECT_EQ(stepsWhileIn(eg, EG::kDecay, static_cast<long>(fs * 10)), -1);
    EXPECT_NEAR(eg.level, 0.01, 1e-12);

    // Lowered to 0 while held: the decay goes on towards silence and ends there.
    eg.setSustain(0.0);
    const double fromSustain = std::log(1e-6 / 0.01) / std::log(1e-6) * stepsToSilence(fs, 0.0);
    EXPECT_NEAR(static_cast<double>(stepsWhileIn(eg, EG::kDecay, 48000)), fromSustain, 1.0);

    // Raised again before it has ended: the decay holds the new sustain.
    eg.setSustain(0.0);
    runToFullLevel(eg);
    for (int n = 0; n < 100; ++n)
        eg.update();
    eg.setSustain(0.5);
    EXPECT_EQ(stepsWhileIn(eg, EG::kDecay, static_cast<long>(fs * 10)), -1);
    EXPECT_NEAR(eg.level, 0.5, 1e-12);

    // A sustain under the threshold is silent too: the level crosses -120 dB on its way.
    eg.setSustain(1e-7);
    EXPECT_GT(stepsWhileIn(eg, EG::kDecay, 48000), 0);
    EXPECT_EQ(eg.level, 0.0);
}

TEST(EG, NoteOffAtLevelZeroGoesIdleAtOnce)
{
    EG eg = makeEG(48000.0);
    eg.setRelease(0.8);
    eg.start();
    eg.stop(); // before the first step: level still 0
    EXPECT_EQ(eg.stage, EG::kIdle);
    eg.update();
    EXPECT_EQ(eg.level, 0.0);

    EG never = makeEG(48000.0);
    never.stop();
    EXPECT_FALSE(never.isOn());
}

TEST(EG, RetriggerRestartsTheAttackFromTheCurrentLevel)
{
    EG eg = makeEG(48000.0);
    eg.setAttack(0.1);
    eg.setSustain(1.0);
    eg.setRelease(0.5);
    runToFullLevel(eg);
    eg.stop();
    for (int n = 0; n < 24000; ++n)
        eg.update();
    const double released = eg.level;
    ASSERT_GT(released, 0.1);
    ASSERT_LT(released, 0.9);

    eg.start();
    EXPECT_EQ(eg.stage, EG::kAttack);
    EXPECT_EQ(eg.level, released);
    eg.update();
    EXPECT_GT(eg.level, released);
    // From 1/9 of the way below 10/9 the attack covers only part of the full time.
    const long steps = stepsWhileIn(eg, EG::kAttack, 48000);
    EXPECT_LT(steps, std::lround(fullTime(0.1) * 48000.0));
}

TEST(EG, SustainMovesTheTargetOnlyInTheDecayStage)
{
    const double fs = 48000.0;
    EG eg = makeEG(fs);
    eg.setAttack(0.1);
    eg.setDecay(0.0);
    eg.setSustain(0.5);
    eg.start();
    eg.setSustain(0.25); // during the attack: used when the decay starts
    EXPECT_GT(eg.target, 1.0);
    ASSERT_GT(stepsWhileIn(eg, EG::kAttack, 48000), 0);
    for (int n = 0; n < 4800; ++n)
        eg.update();
    EXPECT_NEAR(eg.level, 0.25, 1e-6);

    eg.setSustain(0.75); // during the decay: at once
    for (int n = 0; n < 4800; ++n)
        eg.update();
    EXPECT_NEAR(eg.level, 0.75, 1e-6);
    EXPECT_EQ(eg.stage, EG::kDecay);

    eg.stop();
    eg.setSustain(0.9); // during the release: no effect
    EXPECT_LT(eg.target, 0.0);
    EXPECT_GT(stepsWhileIn(eg, EG::kRelease, 48000), 0);
}

// "VCA Release" 0.2 with "KV-7700 Sustain" 0.8.
class EGKV7700 : public ::testing::Test
{
protected:
    static constexpr double kFs = 48000.0;

    void SetUp() override
    {
        eg = makeEG(kFs);
        eg.setSustain(1.0);
        eg.setRelease(0.2);
        eg.setKV7700Sustain(0.8);
    }

    // Continuous release level t seconds after leaving level 1 with time parameter x.
    static double releaseLevel(double x, double t)
    {
        return -1.0 / 9.0 + 10.0 / 9.0 * std::pow(10.0, -t / fullTime(x));
    }

    EG eg;
};

TEST_F(EGKV7700, ReleasedNoteRingsWithTheLongTimeUntilTheNextKey)
{
    runToFullLevel(eg);
    eg.stop();
    const int halfSecond = static_cast<int>(kFs / 2);
    for (int n = 0; n < halfSecond; ++n)
        eg.update();
    EXPECT_NEAR(eg.level, releaseLevel(0.8, 0.5), 1e-3);

    // The next key: continue from the current level with the 0.2 time. Falling from L to 0
    // takes T(0.2) * log10(9L + 1).
    const double from = eg.level;
    eg.stopKV7700Sustain();
    EXPECT_FALSE(eg.kvHold);
    EXPECT_EQ(eg.level, from);
    const long steps = stepsWhileIn(eg, EG::kRelease, static_cast<long>(kFs));
    EXPECT_NEAR(static_cast<double>(steps), fullTime(0.2) * std::log10(9.0 * from + 1.0) * kFs,
                2.0);
}

TEST_F(EGKV7700, EnvelopeStillHeldKeepsTheLongReleaseForItsOwnNoteOff)
{
    runToFullLevel(eg);
    eg.stopKV7700Sustain(); // another key while this one is still held
    EXPECT_TRUE(eg.kvHold);
    eg.stop();
    for (int n = 0; n < 4800; ++n)
        eg.update();
    EXPECT_NEAR(eg.level, releaseLevel(0.8, 0.1), 1e-3);
}

TEST_F(EGKV7700, TimeChangesDuringTheReleaseFollowTheHoldRule)
{
    struct Case
    {
        const char* what;
        bool nextKey;    // stopKV7700Sustain before the change
        bool kvChange;   // change "KV-7700 Sustain", else "VCA Release"
        double value;    // new time parameter
        double expected; // time parameter the release continues with
    };
    const Case cases[] = {
        {"held, longer release wins", false, false, 0.9, 0.9},
        {"held, KV-7700 time still wins", false, false, 0.5, 0.8},
        {"held, shorter KV-7700 time", false, true, 0.6, 0.6},
        {"hold dropped, KV-7700 time ignored", true, true, 0.9, 0.2},
        {"hold dropped, new release", true, false, 0.4, 0.4},
    };
    for (const Case& c : cases)
    {
        SetUp();
        runToFullLevel(eg);
        eg.stop();
        if (c.nextKey) eg.stopKV7700Sustain();
        if (c.kvChange)
            eg.setKV7700Sustain(c.value);
        else
            eg.setRelease(c.value);

        // From level 1, each step covers ln(10)/(fs*T) of the distance to -1/9.
        const int steps = static_cast<int>(kFs / 50);
        for (int n = 0; n < steps; ++n)
            eg.update();
        const double perStep = std::log(10.0) / (kFs * fullTime(c.expected));
        const double expected = -1.0 / 9.0 + 10.0 / 9.0 * std::pow(1.0 - perStep, steps);
        EXPECT_NEAR(eg.level, expected, 1e-9) << c.what;
    }
}

TEST(EG, SampleRateChangeSilences)
{
    EG eg = makeEG(48000.0);
    eg.setSustain(0.5);
    runToFullLevel(eg);
    eg.setSampleRate(44100.0);
    EXPECT_FALSE(eg.isOn());
    EXPECT_EQ(eg.level, 0.0);
    eg.update();
    EXPECT_EQ(eg.level, 0.0);
}

} // namespace

// Moving on n steps at once lands where n single steps land, through the change from attack
// to decay and the end of a decay or release.
TEST(EG, AdvanceMatchesStepping)
{
    struct Case
    {
        const char* name;
        double attack, decay, sustain, release;
        int stepsBeforeStop; // -1: never stopped
        long steps;          // then moved on by this many at once
    };
    const Case cases[] = {
        {"inside the attack", 0.6, 0.5, 0.5, 0.5, -1, 300},
        {"attack into decay", 0.3, 0.5, 0.5, 0.5, -1, 2000},
        {"decay towards a sustain", 0.0, 0.6, 0.3, 0.5, -1, 5000},
        {"decay to silence ends", 0.0, 0.2, 0.0, 0.5, -1, 20000},
        {"inside the release", 0.0, 0.5, 0.7, 0.6, 400, 1500},
        {"release ends", 0.0, 0.5, 0.7, 0.3, 400, 5000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EG stepped = makeEG(1000.0);
        stepped.setAttack(c.attack);
        stepped.setDecay(c.decay);
        stepped.setSustain(c.sustain);
        stepped.setRelease(c.release);
        stepped.start();
        for (int n = 0; n < std::max(c.stepsBeforeStop, 1); ++n)
            stepped.update();
        if (c.stepsBeforeStop >= 0) stepped.stop();
        EG advanced = stepped;
        for (long n = 0; n < c.steps; ++n)
            stepped.update();
        advanced.advance(c.steps);
        EXPECT_EQ(advanced.stage, stepped.stage);
        EXPECT_NEAR(advanced.level, stepped.level, 1e-12);
    }
}
