#include "engine/oscbank.h"
#include "engine/pitch.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

TEST(Pitch, ConvertsPitchIndexToHertz)
{
    struct Case
    {
        int index;
        double hz;
    } cases[] = {
        {0, 8.176},
        {8832, 440.0},
        {7680, 261.626},
        {17280, 19912.127},
        {17279, 18794.545 + (19912.127 - 18794.545) * 127 * 0.0078125},
        {99999, 19912.127},
        {64, 8.176 + (8.662 - 8.176) * 0.5},
        {-17280, 0.0033570162},
        {-128, 7.7171163805},
        {15872, 10548.08}, // entries 124..127 carry the organ's own figures
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Pitch::convert2Hz(c.index), c.hz, 1e-9) << c.index;
}

namespace
{

struct BankFixture
{
    explicit BankFixture(double fs) : bank(tables)
    {
        bank.setSampleRate(fs);
        bank.level = 1.0;
        bank.pan = 0.5;
        bank.calculateLevels();
        bank.update(0.0);
    }

    double sample(int note) const
    {
        double acc[2] = {0.0, 0.0};
        bank.process(note, acc);
        return acc[0] + acc[1];
    }

    OscBank::RateTables tables;
    OscBank bank;
};

} // namespace

TEST(OscBank, WaveSetFollowsTheNoteAt44100)
{
    auto f = std::make_unique<BankFixture>(44100.0);
    struct Case
    {
        int note, set;
    } cases[] = {{21, 3}, {23, 3}, {24, 4}, {28, 4}, {119, 20}, {124, 20}, {125, 21}, {127, 21}};
    for (const Case& c : cases)
        EXPECT_EQ(f->tables.midiNote2WaveSet[c.note], c.set) << c.note;
    // The top set is a pure sine: one harmonic of weight 0.5.
    EXPECT_NEAR(OscBank::sawTable(21)[1024], 0.5, 1e-12);
}

TEST(OscBank, WaveTablesAreRampAndOddHarmonicRectangle)
{
    const double* saw = OscBank::sawTable(10);
    const double* rect = OscBank::rectTable(10);
    EXPECT_GT(saw[100], 0.0);                    // a falling ramp starts high ...
    EXPECT_LT(saw[4000], 0.0);                   // ... and ends low
    EXPECT_NEAR(saw[0], 0.0, 1e-12);             // sine series: zero at the start
    EXPECT_NEAR(rect[1024], -rect[3072], 1e-12); // half-wave symmetry: odd harmonics only
    EXPECT_NEAR(rect[1024], rect[1025], 0.01);   // flat top
}

TEST(OscBank, NotesOutsideTheKeyboardAddNothing)
{
    auto f = std::make_unique<BankFixture>(48000.0);
    for (int i = 0; i < 500; ++i)
        f->bank.advance();
    EXPECT_EQ(f->sample(20), 0.0);
    EXPECT_EQ(f->sample(128), 0.0);
    EXPECT_NE(f->sample(21), 0.0);
    EXPECT_NE(f->sample(127), 0.0);
}

TEST(OscBank, OctavesOfAPitchClassArePhaseLocked)
{
    auto f = std::make_unique<BankFixture>(48000.0);
    for (int i = 0; i < 1234; ++i)
        f->bank.advance();
    // Notes 33 (A1) and 45 (A2) read accumulator 0 one and two octaves up: the higher one
    // runs exactly twice as fast through the table, whatever happened before.
    const uint32_t phase = static_cast<uint32_t>(f->bank.phase[0]);
    const int idx33 = static_cast<int>(((phase << 1) >> 16) & 0xFFF);
    const int idx45 = static_cast<int>(((phase << 2) >> 16) & 0xFFF);
    EXPECT_EQ(idx45 >> 1, idx33 & 0x7FF);
    const int set = f->tables.midiNote2WaveSet[45];
    EXPECT_DOUBLE_EQ(f->sample(45), OscBank::sawTable(set)[idx45]);
}

TEST(OscBank, IncrementsFollowTuningVibratoAndSampleRate)
{
    auto f = std::make_unique<BankFixture>(48000.0);
    const uint32_t a0 = f->bank.phaseInc[0];
    EXPECT_EQ(a0, static_cast<uint32_t>(27.5 * 268435456.0 / 48000.0));

    f->bank.setMasterTune(0.5); // +32 pitch index units
    f->bank.setTuning(-0.25);   // -16
    f->bank.update(0.0);
    EXPECT_EQ(f->bank.phaseInc[0], static_cast<uint32_t>(f->tables.freq2PhInc[2688 + 16]));

    f->bank.update(1.0); // one semitone of vibrato
    EXPECT_EQ(f->bank.pitchOffset, 128);
    EXPECT_EQ(f->bank.phaseInc[0], static_cast<uint32_t>(f->tables.freq2PhInc[2688 + 16 + 128]));

    // Same x again: nothing to recompute, even when the table changed under it.
    f->tables.freq2PhInc[2688 + 16 + 128] = 7;
    f->bank.update(1.0);
    EXPECT_NE(f->bank.phaseInc[0], 7u);
    f->bank.setTuning(-0.25); // a tuning call makes the next update recompute
    f->bank.update(1.0);
    EXPECT_EQ(f->bank.phaseInc[0], 7u);

    // A new sample rate clears the increments; the next update refills them.
    f->bank.setSampleRate(96000.0);
    EXPECT_EQ(f->bank.phaseInc[0], 0u);
    f->bank.update(1.0);
    EXPECT_EQ(f->bank.phaseInc[0], static_cast<uint32_t>(f->tables.freq2PhInc[2688 + 16 + 128]));
    EXPECT_NEAR(f->tables.freq2PhInc[8832], 440.0 * 268435456.0 / 96000.0, 1.0);
}

// A bend moves all twelve accumulators, on top of tuning and vibrato, once its glide is done.
TEST(OscBank, BendMovesEveryAccumulatorOnTopOfTuningAndVibrato)
{
    struct Case
    {
        double semitones;
        int units; // pitch index units
    } cases[] = {{2.0, 256}, {-2.0, -256}, {12.0, 1536}, {-12.0, -1536}, {0.0, 0}};
    for (const Case& c : cases)
    {
        auto f = std::make_unique<BankFixture>(48000.0);
        f->bank.setTuning(0.5); // +32
        f->bank.setPitchBend(c.semitones);
        for (int step = 0; step < Glide::kSteps; ++step)
            f->bank.update(0.5); // +64 of vibrato
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(f->bank.phaseInc[k],
                      static_cast<uint32_t>(f->tables.freq2PhInc[2688 + 32 + 64 + 128 * k + c.units]))
                << c.semitones << " semitones, accumulator " << k;
    }
}

// Between two table entries the increment is interpolated, so a glide moves the pitch in
// steps far finer than the table's; and a bank bent and brought back is the unbent bank again.
TEST(OscBank, BendGlidesSmoothlyAndReturnsExactlyToTheUnbentBank)
{
    auto f = std::make_unique<BankFixture>(48000.0);
    auto plain = std::make_unique<BankFixture>(48000.0);
    const int32_t* table = f->tables.freq2PhInc;

    f->bank.setPitchBend(1.0 / 256.0); // half a table step
    for (int step = 0; step < Glide::kSteps; ++step)
        f->bank.update(0.0);
    EXPECT_EQ(f->bank.phaseInc[0], static_cast<uint32_t>((table[2688] + table[2689]) / 2.0));

    // Three table steps over twelve glide steps: a quarter of a table step each time, where a
    // bank reading whole entries would stand still three times and then jump.
    f->bank.setPitchBend(3.5 / 128.0);
    uint32_t last = f->bank.phaseInc[0];
    for (int step = 0; step < Glide::kSteps; ++step)
    {
        f->bank.update(0.0);
        const uint32_t now = f->bank.phaseInc[0];
        EXPECT_GT(now, last);
        EXPECT_LE(now - last, static_cast<uint32_t>(table[2689] - table[2688]) / 2) << step;
        last = now;
    }

    f->bank.setPitchBend(12.0);
    for (int step = 0; step < Glide::kSteps; ++step)
        f->bank.update(0.0);
    EXPECT_GT(f->bank.waveSet(100), plain->bank.waveSet(100)); // fewer partials while bent up
    f->bank.setPitchBend(0.0);
    for (int step = 0; step < Glide::kSteps; ++step)
        f->bank.update(0.0);
    EXPECT_EQ(f->bank.bend.value, 0.0);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(f->bank.phaseInc[k], plain->bank.phaseInc[k]) << k;
    for (int note = OscBank::kLowestNote; note <= OscBank::kHighestNote; ++note)
        EXPECT_EQ(f->bank.waveSet(note), plain->bank.waveSet(note)) << note;
}

TEST(OscBank, LevelsPanAndWaveMix)
{
    auto f = std::make_unique<BankFixture>(48000.0);
    EXPECT_DOUBLE_EQ(f->bank.gainL, 0.5);
    EXPECT_DOUBLE_EQ(f->bank.gainR, 0.5);
    for (int i = 0; i < 300; ++i)
        f->bank.advance();

    const int set = f->tables.midiNote2WaveSet[57];
    const uint32_t phase = static_cast<uint32_t>(f->bank.phase[0]) << 3;
    const int idx = static_cast<int>((phase >> 16) & 0xFFF);
    EXPECT_DOUBLE_EQ(f->sample(57), OscBank::sawTable(set)[idx]); // wave mix 0: pure ramp
    f->bank.sawLevel = 0.0;
    f->bank.rectLevel = 1.0;
    EXPECT_DOUBLE_EQ(f->sample(57), OscBank::rectTable(set)[idx]);

    f->bank.pan = 0.0;
    f->bank.calculateLevels();
    double acc[2] = {0.0, 0.0};
    f->bank.process(57, acc);
    EXPECT_EQ(acc[1], 0.0);
}

// Every key of the keyboard through a voice reading three banks with different transposes:
// the accumulator and octave shift each bank picks must sound the key's equal-tempered pitch
// (A4 = 440 Hz), and read the transposed key's wave set.
TEST(OscBank, EveryKeyOfEveryBankSoundsAtItsPitch)
{
    constexpr double fs = 48000.0;
    OscBank::RateTables tables;
    VCF::TanTable tanTable;
    OscBank banks[3] = {OscBank(tables), OscBank(tables), OscBank(tables)};
    for (OscBank& bank : banks)
    {
        bank.setSampleRate(fs);
        bank.update(0.0);
    }
    auto voice = std::make_unique<Voice>();
    voice->setTARN(nullptr, &banks[0], &banks[1], &banks[2], &tanTable);
    voice->setSampleRate(fs);
    const int transpose[3] = {0, 7, -5};
    for (int b = 0; b < 3; ++b)
        voice->setParam(Voice::kBankATranspose + 6 * b, transpose[b]);

    for (int note = 0; note < 128; ++note)
    {
        voice->setNoteOn(note, 127, note + 1);
        for (int b = 0; b < 3; ++b)
        {
            const int key = note + transpose[b];
            const OscBank::KeyRef& ref = voice->keys[b];
            SCOPED_TRACE(testing::Message() << "bank " << b << ", key " << key);
            if (key < 21 || key > 127)
            {
                EXPECT_LT(ref.note, 0); // off the keyboard: silent
                continue;
            }
            ASSERT_GE(ref.key, 0);
            ASSERT_LT(ref.key, 12);
            ASSERT_EQ(ref.note, key); // the bank picks the key's wave set from it
            const double hz = std::ldexp(static_cast<double>(banks[b].phaseInc[ref.key]),
                                         ref.octave) *
                              fs / 268435456.0;
            const double expected = 440.0 * std::pow(2.0, (key - 69) / 12.0);
            EXPECT_NEAR(hz / expected, 1.0, 1e-4);
        }
    }
}
