// Aliasing of the oscillator bank, measured: every note of the keyboard rendered on its own at
// unity gain, Blackman-Harris spectrum, harmonics of the note masked, the strongest remaining
// component against full scale.
#include "engine/oscbank.h"
#include "tests/support/fourier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace
{

constexpr double kAliasRates[] = {44100.0, 48000.0, 96000.0, 192000.0};

// The wave set of every note as the increment of the untuned note alone chose it, recorded
// from that rule at each rate. Notes whose sets hold no partial at or above half the rate
// must keep them: their sound does not change.
constexpr int kUntunedSets[4][128] = {
    // 44.1 kHz
    {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  3,  3,  3,  3,  3,
     3,  3,  4,  4,  4,  4,  4,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,  6,  7,  7,  7,
     7,  7,  7,  7,  8,  8,  8,  8,  8,  9,  9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 10, 11,
     11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14,
     14, 15, 15, 15, 15, 15, 15, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 18, 18, 18,
     18, 18, 18, 19, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 21, 21, 21},
    // 48 kHz
    {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  3,  3,  3,
     3,  3,  3,  3,  4,  4,  4,  4,  4,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,  6,  7,
     7,  7,  7,  7,  7,  7,  8,  8,  8,  8,  8,  9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 10,
     10, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 14, 14, 14,
     14, 14, 14, 15, 15, 15, 15, 15, 15, 16, 16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 18,
     18, 18, 18, 18, 18, 19, 19, 19, 19, 19, 19, 20, 20, 20, 20, 20, 20, 21},
    // 96 kHz
    {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  3,  3,  3,  3,  3,  3,  3,  4,  4,  4,  4,  4,  5,
     5,  5,  5,  5,  5,  5,  6,  6,  6,  6,  6,  7,  7,  7,  7,  7,  7,  7,  8,  8,  8,  8,
     8,  9,  9,  9,  9,  9,  9,  10, 10, 10, 10, 10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 12,
     12, 12, 12, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 16,
     16, 16, 16, 16, 16, 17, 17, 17, 17, 17, 17, 18, 18, 18, 18, 18, 18, 19},
    // 192 kHz
    {0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,
     0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  3,
     3,  3,  3,  3,  3,  3,  4,  4,  4,  4,  4,  5,  5,  5,  5,  5,  5,  5,  6,  6,  6,  6,
     6,  7,  7,  7,  7,  7,  7,  7,  8,  8,  8,  8,  8,  9,  9,  9,  9,  9,  9,  10, 10, 10,
     10, 10, 10, 11, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12, 12, 13, 13, 13, 13, 13, 13, 14,
     14, 14, 14, 14, 14, 15, 15, 15, 15, 15, 15, 16, 16, 16, 16, 16, 16, 17},
};

// Harmonic counts of the 22 sets.
constexpr int kHarmonics[OscBank::kNumWaveSets] = {
    2048, 1448, 1024, 724, 512, 362, 256, 181, 128, 91, 64, 45, 32, 23, 16, 11, 8, 6, 4, 3, 2, 1};

struct Tuning
{
    const char* name;
    double masterTune; // -1..1, +-50 cents
    double bankTuning; // -1..1, +-50 cents
    double vibrato;    // depth, semitones; the bank is held at the top of its swing
    double bend;       // semitones, reached through the bend's glide
};

constexpr Tuning kTunings[] = {
    {"untuned", 0.0, 0.0, 0.0, 0.0},
    {"+100 cents", 1.0, 1.0, 0.0, 0.0},
    {"vibrato 1 semitone", 0.0, 0.0, 1.0, 0.0},
    {"-100 cents", -1.0, -1.0, 0.0, 0.0},
    {"bent up 2 semitones", 0.0, 0.0, 0.0, 2.0},
    {"bent up an octave", 0.0, 0.0, 0.0, 12.0},
    {"bent up 1.3 semitones", 0.0, 0.0, 0.0, 1.3},
};

// A bank at unity gain on the left, tuned and held at the top of its vibrato.
struct Bank
{
    Bank(double fs, const Tuning& t) : bank(tables)
    {
        bank.setSampleRate(fs);
        bank.setMasterTune(t.masterTune);
        bank.setTuning(t.bankTuning);
        bank.setVibratoDepth(t.vibrato);
        bank.level = 1.0;
        bank.pan = 0.0;
        bank.calculateLevels();
        bank.update(t.vibrato);
        bank.setPitchBend(t.bend);
        for (int step = 0; step < Glide::kSteps; ++step)
            bank.update(t.vibrato);
    }

    // The note's frequency in Hz, from the increment the bank actually runs.
    double frequency(int note) const
    {
        const int key = OscBank::kMidiNote2Key[static_cast<size_t>(note)];
        const int octave = OscBank::kMidiNote2Octave[static_cast<size_t>(note)];
        return bank.phaseInc[key] * std::ldexp(1.0, octave) * tables.sampleRate / 268435456.0;
    }

    std::vector<double> render(int note, size_t n)
    {
        std::vector<double> x(n);
        for (size_t i = 0; i < n; ++i)
        {
            double acc[2] = {0.0, 0.0};
            bank.process(note, acc);
            bank.advance();
            x[i] = acc[0];
        }
        return x;
    }

    OscBank::RateTables tables;
    OscBank bank;
};

// Long enough that the harmonics lie at least 24 bins apart (the mask spans 13).
size_t analysisLength(double fs, double f0)
{
    return std::min<size_t>(Spectrum::nextPowerOfTwo(static_cast<size_t>(24.0 * fs / f0)), 131072);
}

} // namespace

// Notes 21 to 127 at four rates, untuned and a semitone up through Master Tune and bank
// tuning (the top of a one-semitone vibrato reaches the same pitches).
TEST(OscBankAliasing, NoNoteFoldsAPartialAboveMinus60dBFS)
{
    for (double fs : kAliasRates)
    {
        for (const Tuning& tuning : kTunings)
        {
            if (tuning.masterTune < 0.0 || tuning.vibrato > 0.0 || tuning.bend != 0.0)
                continue; // checked by the sets below

            auto b = std::make_unique<Bank>(fs, tuning);
            double worst = -200.0;
            int worstNote = 0;
            std::ostringstream loud;
            for (int note = OscBank::kLowestNote; note <= OscBank::kHighestNote; ++note)
            {
                const double f0 = b->frequency(note);
                const size_t n = std::max<size_t>(analysisLength(fs, f0), 8192);
                const std::vector<double> x = b->render(note, n);
                const double db =
                    Spectrum::worstNonHarmonicDb(Spectrum::amplitudes(x, 0, n), fs, n, f0);
                if (db > -60.0) loud << " " << note << " (" << db << " dBFS)";
                if (db > worst) worst = db, worstNote = note;
            }
            EXPECT_TRUE(loud.str().empty())
                << fs << " Hz, " << tuning.name << ": aliasing at" << loud.str();
            RecordProperty(std::to_string(static_cast<int>(fs)) + " " + tuning.name,
                           std::to_string(worst) + " dBFS at note " + std::to_string(worstNote));
        }
    }
}

// The set of each note holds no harmonic at or above half the rate, even at the highest pitch
// its tuning, vibrato and bend reach; a note whose untuned set was already clean keeps it.
TEST(OscBankAliasing, WaveSetIsTheFullestThatStaysBelowHalfTheRate)
{
    for (size_t r = 0; r < 4; ++r)
    {
        const double fs = kAliasRates[r];
        for (const Tuning& tuning : kTunings)
        {
            auto b = std::make_unique<Bank>(fs, tuning);
            // The bank stands at the highest pitch it reaches (vibrato at the top of its swing,
            // the bend done). The sets follow a bend in eighths of a semitone: in between, a set may be one
            // step leaner than the pitch needs.
            const bool exactHeadroom = std::fmod(tuning.bend * 8.0, 1.0) == 0.0;
            for (int note = OscBank::kLowestNote; note <= OscBank::kHighestNote; ++note)
            {
                if (b->frequency(note) >= fs / 2.0)
                    continue; // bent past half the rate: no set can help the fundamental
                const int set = b->bank.waveSet(note);
                const double top = b->frequency(note) * kHarmonics[set];
                EXPECT_LT(top, fs / 2.0) << fs << " Hz, " << tuning.name << ", note " << note;
                if (!exactHeadroom) continue;
                const int untuned = kUntunedSets[r][note];
                const bool untunedIsClean = b->frequency(note) * kHarmonics[untuned] < fs / 2.0;
                if (untunedIsClean)
                {
                    EXPECT_EQ(set, untuned) << fs << " Hz, " << tuning.name << ", note " << note;
                }
                else if (set > 0)
                {
                    EXPECT_GE(b->frequency(note) * kHarmonics[set - 1], fs / 2.0)
                        << "a fuller set would do: " << fs << " Hz, " << tuning.name << ", note "
                        << note;
                }
            }
        }
    }
}
