#include "engine/denormals.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace
{

// What a stretch of rendering put on the bus, as energies (sum of squares over both channels).
struct BusEnergy
{
    double raw = 0.0;
    double vcf = 0.0;
    double rawLeft = 0.0;
    double rawRight = 0.0;
    double group[Properties::SignalBus::kNumPreFilterGroups] = {};
    double groupMinusRaw = 0.0; // the voice's note group against the raw pair
    double groupMinusVcf = 0.0; // the voice's note group against the vcf pair

    double total() const
    {
        double sum = raw + vcf;
        for (double g : group)
            sum += g;
        return sum;
    }
};

double sq(double x)
{
    return x * x;
}

// One voice on three banks at 48 kHz, driven the way the instance drives it: update once per
// control block of 48 samples, process and advance the banks per sample.
class VoiceTest : public ::testing::Test
{
protected:
    static constexpr double kFs = 48000.0;
    static constexpr int kBlock = 48;

    void SetUp() override
    {
        for (OscBank* bank : {&bankA, &bankB, &bankC})
        {
            bank->setSampleRate(kFs);
            bank->level = 1.0;
            bank->pan = 0.5;
            bank->calculateLevels();
            bank->update(0.0);
        }
        voice.setTARN(&vcfMod, &bankA, &bankB, &bankC, tanTable.get());
        voice.setSampleRate(kFs);
        voice.setParam(Voice::kVcaAttack, 0.0);
        voice.setParam(Voice::kVcaDecay, 0.5);
        voice.setParam(Voice::kVcaSustain, 1.0);
        voice.setParam(Voice::kVcaRelease, 0.1);
        voice.setParam(Voice::kVcfCutoff, 6000.0); // about 300 Hz
        voice.setParam(Voice::kVcfPeak, 0.5);
    }

    // A fresh voice and fresh banks for the next case of a table.
    void reset()
    {
        voice = Voice{};
        SetUp();
    }

    void setPan(OscBank& bank, double level, double pan)
    {
        bank.level = level;
        bank.pan = pan;
        bank.calculateLevels();
    }

    // Runs the voice for `blocks` control blocks as the block loop does, calling `atSample`
    // with each sample's bus.
    template <class AtSample>
    void run(int blocks, AtSample atSample)
    {
        for (int b = 0; b < blocks; ++b)
        {
            voice.update(false);
            for (int i = 0; i < kBlock; ++i)
            {
                bus.clear();
                voice.process(&bus);
                for (OscBank* bank : {&bankA, &bankB, &bankC})
                    bank->advance();
                atSample();
            }
        }
    }

    BusEnergy render(int blocks)
    {
        BusEnergy e;
        run(blocks, [&]
        {
            e.rawLeft += sq(bus.raw[0]);
            e.rawRight += sq(bus.raw[1]);
            e.raw += sq(bus.raw[0]) + sq(bus.raw[1]);
            e.vcf += sq(bus.vcf[0]) + sq(bus.vcf[1]);
            for (int g = 0; g < Properties::SignalBus::kNumPreFilterGroups; ++g)
                e.group[g] += sq(bus.preFilterGroup[g][0]) + sq(bus.preFilterGroup[g][1]);
            const double* mine = bus.preFilterGroup[voice.groupIndex];
            e.groupMinusRaw += sq(mine[0] - bus.raw[0]) + sq(mine[1] - bus.raw[1]);
            e.groupMinusVcf += sq(mine[0] - bus.vcf[0]) + sq(mine[1] - bus.vcf[1]);
        });
        return e;
    }

    // Renders until the voice goes idle; returns the number of control blocks, -1 if it never
    // does within `limit`.
    int blocksUntilIdle(int limit)
    {
        for (int b = 1; b <= limit; ++b)
        {
            render(1);
            if (!voice.active) return b;
        }
        return -1;
    }

    OscBank::RateTables rates;
    OscBank bankA{rates};
    OscBank bankB{rates};
    OscBank bankC{rates};
    std::unique_ptr<VCF::TanTable> tanTable = std::make_unique<VCF::TanTable>();
    double vcfMod = 0.0;
    Properties::SignalBus bus{};
    Voice voice;
};

TEST_F(VoiceTest, IdleUntilTheFirstNote)
{
    EXPECT_FALSE(voice.active);
    EXPECT_EQ(voice.note, -1);
    EXPECT_EQ(render(10).total(), 0.0);

    voice.setNoteOn(60, 127, 7);
    EXPECT_TRUE(voice.active);
    EXPECT_EQ(voice.noteSerial, 7);
    EXPECT_GT(render(10).raw, 0.0);
}

TEST_F(VoiceTest, VelocityFactors)
{
    struct Case
    {
        int velocity;
        double sensitivity;
        double factor;
    };
    const Case cases[] = {{127, 0.0, 1.0}, {127, 0.5, 1.0}, {127, 1.0, 1.0},        {0, 1.0, 0.0},
                          {0, 0.25, 0.75}, {0, 0.0, 1.0},   {64, 1.0, 64.0 / 127.0}};
    for (const Case& c : cases)
    {
        voice.setParam(Voice::kVelocityToVcfEG, c.sensitivity);
        voice.setParam(Voice::kVelocityToVcaEG, c.sensitivity);
        voice.setNoteOn(60, c.velocity, 1);
        if (c.velocity == 127 || c.factor == 0.0)
        {
            // Exact, not merely close: full velocity must leave the level untouched.
            EXPECT_EQ(voice.velFactorFilter, c.factor) << c.velocity << " " << c.sensitivity;
            EXPECT_EQ(voice.velFactorAmp, c.factor) << c.velocity << " " << c.sensitivity;
        }
        else
        {
            EXPECT_NEAR(voice.velFactorFilter, c.factor, 1e-15);
            EXPECT_NEAR(voice.velFactorAmp, c.factor, 1e-15);
        }
    }
}

TEST_F(VoiceTest, VelocityZeroWithFullSensitivitySilencesAndRemovesTheFilterEnvelope)
{
    voice.setParam(Voice::kVelocityToVcfEG, 1.0);
    voice.setParam(Voice::kVelocityToVcaEG, 1.0);
    voice.setParam(Voice::kVcfEGIntensity, 17280.0);
    voice.setParam(Voice::kVcfEGSustain, 1.0);
    voice.setNoteOn(60, 0, 1);
    EXPECT_EQ(render(50).total(), 0.0);
    EXPECT_GT(voice.filterEG.level, 0.9);
    EXPECT_EQ(voice.vcf.lastIndex, 6000);
}

TEST_F(VoiceTest, FilterEnvelopeMovesTheCutoffByVelocityAndIntensity)
{
    voice.setParam(Voice::kVcfEGIntensity, 8640.0);
    voice.setParam(Voice::kVcfEGSustain, 0.5);
    voice.setParam(Voice::kVelocityToVcfEG, 0.5);
    struct Case
    {
        int velocity;
        int expected; // cutoff + velocity factor * intensity * sustain level
    };
    for (const Case c : {Case{127, 6000 + 4320}, Case{0, 6000 + 2160}})
    {
        voice.setNoteOn(60, c.velocity, 1);
        render(1000); // one second: the envelope rests on its sustain level
        EXPECT_EQ(voice.filterEG.stage, EG::kDecay);
        EXPECT_EQ(voice.vcf.lastIndex, c.expected) << "velocity " << c.velocity;
    }
}

TEST_F(VoiceTest, CutoffIndexFromKeyTrackingAndModulator)
{
    struct Case
    {
        int note;
        double keyTrack;
        double mod; // owner's modulator offset, pitch index units
        int index;
    };
    const Case cases[] = {
        {60, 128.0, 0.0, 6000},        // the tracking centre
        {72, 128.0, 0.0, 6000 + 1536}, // one octave up with full tracking
        {72, 0.0, 0.0, 6000},          {48, 64.0, 0.0, 6000 - 768},
        {60, 0.0, 100.5, 6101}, // halves round away from zero
        {60, 0.0, -100.5, 5899},       {84, 128.0, -3072.0, 6000},
    };
    for (const Case& c : cases)
    {
        voice.setParam(Voice::kVcfKeyTrack, c.keyTrack);
        vcfMod = 0.0;
        voice.setNoteOn(c.note, 127, 1);
        EXPECT_EQ(voice.keyTrackOffset, static_cast<int>((c.note - 60) * c.keyTrack));
        // The modulator is read at every control-block update.
        vcfMod = c.mod;
        render(1);
        EXPECT_EQ(voice.vcf.lastIndex, c.index) << "note " << c.note << " mod " << c.mod;
    }
}

TEST_F(VoiceTest, FilterArrangementDecidesWhereTheVcfRunsAndWhatFeedsTheGroups)
{
    enum Feed
    {
        kRaw,
        kVcf
    };
    struct Case
    {
        const char* name;
        double arrangement; // 0 Parallel, 1 Serial
        double vcfLevel;
        bool vcfRuns;
        Feed groups;
    };
    const Case cases[] = {
        {"serial, level 0", 1.0, 0.0, true, kVcf},
        {"serial, level 1", 1.0, 1.0, true, kVcf},
        {"parallel, level 0", 0.0, 0.0, false, kRaw},
        {"parallel, level 1", 0.0, 1.0, true, kRaw},
    };
    for (const Case& c : cases)
    {
        reset();
        voice.setParam(Voice::kFilterArrangement, c.arrangement);
        voice.setParam(Voice::kVcfLevel, c.vcfLevel);
        voice.setNoteOn(60, 127, 1);
        const BusEnergy e = render(100);
        ASSERT_GT(e.raw, 0.0) << c.name;
        if (c.vcfRuns)
        {
            EXPECT_GT(e.vcf, 0.0) << c.name;
        }
        else
        {
            EXPECT_EQ(e.vcf, 0.0) << c.name;
            // Not advanced: no state and no sign flip of the anti-denormal offset.
            for (double s : voice.vcf.state)
                EXPECT_EQ(s, 0.0) << c.name;
            EXPECT_EQ(voice.vcf.denormalOffset, 1e-13) << c.name;
        }
        if (c.groups == kVcf)
        {
            EXPECT_EQ(e.groupMinusVcf, 0.0) << c.name;
            // A 300 Hz lowpass colours the note-group signal.
            EXPECT_GT(e.groupMinusRaw, 0.1 * e.raw) << c.name;
        }
        else
        {
            EXPECT_EQ(e.groupMinusRaw, 0.0) << c.name;
        }
    }
}

TEST_F(VoiceTest, NoteGroupsOfTheKeyboard)
{
    struct Case
    {
        int note;
        int group;
    };
    const Case cases[] = {{21, 0}, {42, 0}, {43, 1},  {46, 1},  {47, 2},  {60, 5},
                          {62, 5}, {63, 6}, {82, 10}, {83, 11}, {127, 11}};
    for (const Case& c : cases)
    {
        reset();
        voice.setNoteOn(c.note, 127, 1);
        const BusEnergy e = render(20);
        for (int g = 0; g < Properties::SignalBus::kNumPreFilterGroups; ++g)
        {
            EXPECT_EQ(e.group[g] > 0.0, g == c.group) << "note " << c.note << " group " << g;
        }
    }
}

TEST_F(VoiceTest, TransposeOutsideTheKeyboardSilencesThatBankOnly)
{
    // Bank A sounds left only, bank B right only, bank C is silent.
    setPan(bankA, 1.0, 0.0);
    setPan(bankB, 1.0, 1.0);
    setPan(bankC, 0.0, 0.5);
    struct Case
    {
        int note;
        double transposeA;
        double transposeB;
        bool left;
        bool right;
    };
    const Case cases[] = {
        {120, 12.0, 0.0, false, true},  // A reads note 132
        {115, 12.0, 12.0, true, true},  // 127: still inside
        {30, -12.0, 0.0, false, true},  // A reads note 18
        {33, -12.0, -12.0, true, true}, // 21: still inside
        {100, 0.0, -12.0, true, true},  {125, 0.0, 3.0, true, false},
    };
    for (const Case& c : cases)
    {
        voice.setParam(Voice::kBankATranspose, c.transposeA);
        voice.setParam(Voice::kBankBTranspose, c.transposeB);
        voice.setNoteOn(c.note, 127, 1);
        const BusEnergy e = render(20);
        EXPECT_EQ(e.rawLeft > 0.0, c.left) << "note " << c.note;
        EXPECT_EQ(e.rawRight > 0.0, c.right) << "note " << c.note;
    }
}

TEST_F(VoiceTest, PedalHoldsReleasedKeys)
{
    struct Case
    {
        const char* name;
        bool pedal;     // pedal down before the note off
        bool force;     // forced note off
        bool liftPedal; // pedal up after the note off
        bool releasing; // both envelopes release in the end
    };
    const Case cases[] = {
        {"no pedal", false, false, false, true},
        {"pedal holds", true, false, false, false},
        {"pedal lifted", true, false, true, true},
        {"forced", true, true, false, true},
    };
    for (const Case& c : cases)
    {
        reset();
        voice.setNoteOn(64, 127, 1);
        render(10);
        if (c.pedal) voice.setSustain(true);
        voice.setNoteOff(c.force);
        EXPECT_FALSE(voice.gate) << c.name;
        if (c.pedal && !c.force)
        {
            render(10);
            EXPECT_EQ(voice.ampEG.stage, EG::kDecay) << c.name;
        }
        if (c.liftPedal) voice.setSustain(false);
        const int expected = c.releasing ? EG::kRelease : EG::kDecay;
        EXPECT_EQ(voice.ampEG.stage, expected) << c.name;
        EXPECT_EQ(voice.filterEG.stage == EG::kRelease || !voice.filterEG.isOn(), c.releasing)
            << c.name;

        // "VCA Release" 0.1: T = 16.5 ms, 17 control blocks; a held voice keeps sounding.
        const int blocks = blocksUntilIdle(200);
        if (c.releasing)
        {
            EXPECT_NEAR(blocks, 17, 1) << c.name;
            EXPECT_EQ(voice.note, 64) << c.name;
            EXPECT_EQ(render(10).total(), 0.0) << c.name;
        }
        else
        {
            EXPECT_EQ(blocks, -1) << c.name;
        }
    }
}

// A held key with "VCA Sustain" 0 decays to silence; the voice must then be free and cost
// nothing, whether its filter envelope still decays slowly or holds a sustain level.
TEST_F(VoiceTest, HeldKeyDecayedToSilenceFreesTheVoice)
{
    ScopedFlushDenormals ftz; // as in the block loop
    const double kLn10 = 2.302585092994046;
    // Samples to full level ("VCA Attack" 0 at note on) and from there to -120 dB ("VCA
    // Decay" 0.2).
    const double attackRate = kLn10 / kFs * std::pow(10.0, 2.3);
    const double decayRate = (std::pow(5.0, 3.3 - 7.5 * 0.2) + 0.05) * kLn10 / kFs;
    const double samples =
        std::log(0.1) / std::log(1.0 - attackRate) + std::log(1e-6) / std::log(1.0 - decayRate);

    for (double filterSustain : {0.0, 0.6})
    {
        SCOPED_TRACE(testing::Message() << "filter sustain " << filterSustain);
        reset();
        voice.setParam(Voice::kVcaDecay, 0.2);
        voice.setParam(Voice::kVcaSustain, 0.0);
        voice.setParam(Voice::kVcfLevel, 1.0);
        voice.setParam(Voice::kVcfEGIntensity, 8640.0);
        voice.setParam(Voice::kVcfEGAttack, 0.5);
        voice.setParam(Voice::kVcfEGDecay, 1.0); // far slower than the amplitude
        voice.setParam(Voice::kVcfEGSustain, filterSustain);
        voice.setNoteOn(60, 127, 1);

        // Free at the first control block after the amplitude has ended.
        const int blocks = blocksUntilIdle(1000);
        EXPECT_GE(blocks * kBlock, samples);
        EXPECT_LE(blocks * kBlock, samples + 2 * kBlock);
        EXPECT_TRUE(voice.gate); // the key is still held

        // Silent and skipped: nothing reaches the bus, the VCF included, and the filter
        // envelope is not stepped, only counted.
        const double filterLevel = voice.filterEG.level;
        EXPECT_EQ(render(10).total(), 0.0);
        EXPECT_EQ(voice.filterEG.level, filterLevel);
        // Another key taken here sweeps the filter from 0, as on a voice that never sounded.
        voice.setNoteOn(62, 127, 2);
        EXPECT_LT(voice.filterEG.level, 0.01);
    }
}

TEST_F(VoiceTest, PedalUpWithTheKeyStillHeldKeepsTheNote)
{
    voice.setNoteOn(64, 127, 1);
    voice.setSustain(true);
    voice.setSustain(false);
    EXPECT_TRUE(voice.gate);
    EXPECT_EQ(voice.ampEG.stage, EG::kAttack);
}

TEST_F(VoiceTest, NewKeyEndsTheKV7700Sustain)
{
    voice.setParam(Voice::kVcaRelease, 0.2);
    voice.setParam(Voice::kKV7700Sustain, 0.8);
    voice.setNoteOn(64, 127, 1);
    render(10);
    voice.setNoteOff(false);
    EXPECT_EQ(blocksUntilIdle(100), -1); // rings on with the 0.8 time (about 16 s)
    voice.stopKV7700Sustain();
    EXPECT_GT(blocksUntilIdle(100), 0); // then with the 0.2 time (about 55 ms)
}

TEST_F(VoiceTest, SampleRateChangeSilencesAndRebuildsTheFilterTable)
{
    voice.setNoteOn(60, 127, 3);
    render(5);
    const double g48k = tanTable->freq2tanW[6000];
    const int index = voice.vcf.lastIndex;

    voice.setSampleRate(96000.0);
    EXPECT_FALSE(voice.active);
    EXPECT_EQ(voice.noteSerial, 0);
    EXPECT_EQ(voice.note, 60);
    EXPECT_EQ(tanTable->sampleRate, 96000.0);
    EXPECT_LT(tanTable->freq2tanW[6000], g48k);

    // Same cutoff index as before: the coefficients must follow the new table all the same.
    voice.setNoteOn(60, 127, 1);
    EXPECT_EQ(voice.vcf.lastIndex, index);
    const double g = tanTable->freq2tanW[index];
    EXPECT_DOUBLE_EQ(voice.vcf.stageGain, g / (1.0 + g));
}

} // namespace

// Pressure opens the cutoff and raises the level by the owner's amounts; the harder of the
// channel's and the key's pressure acts.
TEST_F(VoiceTest, PressureOpensTheCutoffAndRaisesTheLevel)
{
    struct Case
    {
        double channel, key;        // pressures 0..1
        double brightness, level;   // amounts 0..1
        int index;                  // VCF index once the glides are done
        double scale;               // amplitude scale (velocity factor 1)
    };
    const Case cases[] = {
        {0.0, 0.0, 1.0, 1.0, 6000, 1.0},         // no pressure, whatever the amounts
        {1.0, 0.0, 0.5, 0.0, 6000 + 4320, 1.0},  // channel pressure, default amounts
        {0.0, 1.0, 0.5, 0.0, 6000 + 4320, 1.0},  // key pressure alike
        {0.5, 0.25, 1.0, 1.0, 6000 + 4320, 1.5}, // the harder one acts, not the sum
        {0.25, 0.5, 0.0, 1.0, 6000, 1.5},
        {1.0, 1.0, 0.0, 0.0, 6000, 1.0}, // amounts 0: pressure does nothing
    };
    for (const Case& c : cases)
    {
        reset();
        Voice::Expression shared;
        shared.channelPressure = c.channel;
        shared.toBrightness = c.brightness;
        shared.toLevel = c.level;
        voice.setExpression(&shared);
        voice.setNoteOn(60, 127, 1);
        voice.setPolyPressure(c.key);
        render(Glide::kSteps);
        EXPECT_EQ(voice.vcf.lastIndex, c.index) << c.channel << " " << c.key;
        EXPECT_EQ(voice.ampScale, c.scale) << c.channel << " " << c.key;
    }
}

// A voice without pressure renders exactly what it renders with no pressure wiring at all.
TEST_F(VoiceTest, NoPressureIsBitIdenticalToNoExpression)
{
    voice.setParam(Voice::kVcfLevel, 1.0);
    voice.setParam(Voice::kFilterArrangement, 1.0);
    const auto renderNote = [this](const Voice::Expression* shared)
    {
        reset();
        voice.setParam(Voice::kVcfLevel, 1.0);
        voice.setParam(Voice::kVcfEGIntensity, 4000.0);
        voice.setParam(Voice::kVcfEGSustain, 0.3);
        voice.setExpression(shared);
        voice.setNoteOn(57, 100, 1);
        voice.setPolyPressure(0.0);
        std::vector<double> out;
        run(100, [&]
        {
            out.push_back(bus.raw[0]);
            out.push_back(bus.vcf[1]);
        });
        return out;
    };
    Voice::Expression amounts; // pressure 0 at full amounts
    amounts.toBrightness = 1.0;
    amounts.toLevel = 1.0;
    EXPECT_EQ(renderNote(nullptr), renderNote(&amounts));
}

// Key pressure belongs to its note: released with the key, gone at the next note.
TEST_F(VoiceTest, KeyPressureEndsWithItsNote)
{
    Voice::Expression shared;
    shared.toBrightness = 1.0;
    voice.setExpression(&shared);
    voice.setParam(Voice::kVcaRelease, 0.9); // a long release keeps the voice updating
    voice.setNoteOn(60, 127, 1);
    voice.setPolyPressure(1.0);
    render(Glide::kSteps);
    EXPECT_EQ(voice.vcf.lastIndex, 6000 + 8640);

    voice.setNoteOff(false);
    render(1);
    EXPECT_LT(voice.vcf.lastIndex, 6000 + 8640); // gliding down, not dropping at once
    EXPECT_GT(voice.vcf.lastIndex, 6000);
    render(Glide::kSteps);
    EXPECT_EQ(voice.vcf.lastIndex, 6000);

    voice.setPolyPressure(1.0); // pressure on a retriggered key is forgotten at its note on
    voice.setNoteOn(60, 127, 2);
    EXPECT_EQ(voice.polyPressure.value, 0.0);
    EXPECT_EQ(voice.vcf.lastIndex, 6000);
}

// A key played again on its free voice (the amplitude had ended, the filter envelope was still
// on its way) must sound exactly as on a voice that kept stepping its filter envelope while
// free: the free voice brings the envelope up to date when the key comes back.
TEST_F(VoiceTest, ReplayedKeySoundsAsIfItsFilterEnvelopeHadKeptRunning)
{
    struct Envelopes
    {
        const char* name;
        double vcaDecay, vcaSustain, vcaRelease;
        double vcfAttack, vcfDecay, vcfSustain, vcfRelease;
        double heldSeconds; // key down before its release
    };
    const Envelopes settings[] = {
        {"brass", 0.3, 0.8, 0.15, 0.35, 0.5, 0.6, 0.7, 0.3},
        {"pad", 0.5, 0.9, 0.2, 0.6, 0.6, 0.7, 0.75, 0.5},
        {"pluck decayed while held", 0.25, 0.0, 0.2, 0.0, 0.45, 0.3, 0.65, 3.0},
        {"short key, slow filter attack", 0.4, 0.7, 0.1, 0.6, 0.5, 0.5, 0.8, 0.2},
        {"pluck under a slow filter sweep", 0.15, 0.0, 0.2, 0.5, 0.5, 0.6, 0.7, 3.0},
    };
    const double replayAfter[] = {0.1, 0.5, 2.0}; // seconds after the key was released

    for (const Envelopes& e : settings)
    {
        for (double after : replayAfter)
        {
            SCOPED_TRACE(testing::Message() << e.name << ", replayed after " << after << " s");
            reset();
            Voice reference;
            reference.stepFilterEGWhileFree = true;
            reference.setTARN(&vcfMod, &bankA, &bankB, &bankC, tanTable.get());
            reference.setSampleRate(kFs);
            const std::pair<int, double> params[] = {{Voice::kVcaAttack, 0.0},
                                                     {Voice::kVcaDecay, e.vcaDecay},
                                                     {Voice::kVcaSustain, e.vcaSustain},
                                                     {Voice::kVcaRelease, e.vcaRelease},
                                                     {Voice::kVcfLevel, 1.0},
                                                     {Voice::kVcfCutoff, 4000.0},
                                                     {Voice::kVcfPeak, 0.7},
                                                     {Voice::kVcfEGIntensity, 8000.0},
                                                     {Voice::kVelocityToVcfEG, 0.5},
                                                     {Voice::kVcfEGAttack, e.vcfAttack},
                                                     {Voice::kVcfEGDecay, e.vcfDecay},
                                                     {Voice::kVcfEGSustain, e.vcfSustain},
                                                     {Voice::kVcfEGRelease, e.vcfRelease}};
            for (Voice* v : {&voice, &reference})
                for (const auto& p : params)
                    v->setParam(p.first, p.second);

            Properties::SignalBus referenceBus{};
            double peak = 0.0;       // of the reference's VCF and raw pairs
            double difference = 0.0; // largest sample difference between the two
            auto play = [&](int blocks, bool measure)
            {
                for (int b = 0; b < blocks; ++b)
                {
                    voice.update(false);
                    reference.update(false);
                    for (int i = 0; i < kBlock; ++i)
                    {
                        bus.clear();
                        referenceBus.clear();
                        voice.process(&bus);
                        reference.process(&referenceBus);
                        for (OscBank* bank : {&bankA, &bankB, &bankC})
                            bank->advance();
                        if (!measure) continue;
                        for (int c = 0; c < 2; ++c)
                        {
                            peak = std::max({peak, std::abs(referenceBus.vcf[c]),
                                             std::abs(referenceBus.raw[c])});
                            difference =
                                std::max({difference, std::abs(bus.vcf[c] - referenceBus.vcf[c]),
                                          std::abs(bus.raw[c] - referenceBus.raw[c])});
                        }
                    }
                }
            };

            ScopedFlushDenormals ftz; // as in the block loop
            for (Voice* v : {&voice, &reference})
                v->setNoteOn(60, 100, 1);
            play(static_cast<int>(e.heldSeconds * 1000.0), false);
            for (Voice* v : {&voice, &reference})
                v->setNoteOff(false);
            play(static_cast<int>(after * 1000.0), false);
            ASSERT_FALSE(voice.active);             // the voice fell free ...
            ASSERT_TRUE(reference.filterEG.isOn()); // ... while its filter was still releasing

            for (Voice* v : {&voice, &reference})
                v->setNoteOn(60, 100, 2);
            play(50, true); // the first 50 ms
            ASSERT_GT(peak, 0.0);
            const double dB = 20.0 * std::log10(difference / peak + 1e-300);
            if (difference == 0.0)
                std::printf("[replayed key] %-32s after %.1f s: identical\n", e.name, after);
            else
                std::printf("[replayed key] %-32s after %.1f s: %7.1f dB\n", e.name, after, dB);
            EXPECT_LT(dB, -80.0);
        }
    }
}
