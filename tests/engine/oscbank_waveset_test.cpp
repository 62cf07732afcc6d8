// A held note whose tuning or vibrato depth moves slowly across the point where the bank
// chooses another band-limited wave set for it: the change of set must not be a step. The
// output is compared with a reference that renders the same pitch with the new set all along,
// so the difference r holds nothing of the sweep itself: it is e * p, where p is what the old
// set reads minus what the new one reads at that sample and e goes from 1 to 0 as the change
// happens. A step is what e's change puts on the output from one sample to the next, beyond
// the sets' own waveforms; it must stay below -80 dBFS. A low-pass of r also shows whether the
// change puts anything below the note's fundamental, where the note has nothing of its own.
#include "engine/oscbank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace
{

constexpr double kFs = 48000.0;
constexpr int kBlock = 48;         // samples per control block
constexpr int kSweepBlocks = 3000; // three seconds

// How a sweep sets the bank at control block b of kSweepBlocks, and the vibrato offset it
// passes to update (semitones).
struct Sweep
{
    const char* name;
    std::function<void(OscBank&, int)> set;
    std::function<double(int)> vibrato;
};

double ramp(int block)
{
    return static_cast<double>(block) / (kSweepBlocks - 1);
}

const Sweep kSweeps[] = {
    {"Master Tune -50..+50 cents", [](OscBank& b, int k) { b.setMasterTune(2.0 * ramp(k) - 1.0); },
     [](int) { return 0.0; }},
    {"bank tuning -50..+50 cents", [](OscBank& b, int k) { b.setTuning(2.0 * ramp(k) - 1.0); },
     [](int) { return 0.0; }},
    {"vibrato depth 0..1 semitone at 5 Hz", [](OscBank& b, int k) { b.setVibratoDepth(ramp(k)); },
     [](int k) { return ramp(k) * std::sin(2.0 * M_PI * 5.0 * k / 1000.0); }},
};

// Fourth-order Butterworth low-pass (two biquads) at `hz`.
class OnePoleLowPass
{
public:
    explicit OnePoleLowPass(double hz)
    {
        const double q[2] = {0.5411961001461970, 1.3065629648763766};
        for (int s = 0; s < 2; ++s)
        {
            const double w = 2.0 * M_PI * hz / kFs;
            const double alpha = std::sin(w) / (2.0 * q[s]);
            const double a0 = 1.0 + alpha;
            Stage& st = stages[s];
            st.b0 = (1.0 - std::cos(w)) / 2.0 / a0;
            st.b1 = (1.0 - std::cos(w)) / a0;
            st.b2 = st.b0;
            st.a1 = -2.0 * std::cos(w) / a0;
            st.a2 = (1.0 - alpha) / a0;
        }
    }
    double process(double x)
    {
        for (Stage& s : stages)
        {
            const double y = s.b0 * x + s.z1;
            s.z1 = s.b1 * x - s.a1 * y + s.z2;
            s.z2 = s.b2 * x - s.a2 * y;
            x = y;
        }
        return x;
    }

private:
    struct Stage
    {
        double b0, b1, b2, a1, a2, z1 = 0.0, z2 = 0.0;
    } stages[2];
};

struct Render
{
    std::vector<double> out;
    std::vector<int> sets;    // the note's wave set per control block
    std::vector<int> entries; // the table entry the note read, per sample
};

// One note of one bank at unity gain through the sweep. `headroom` (pitch index units) is
// added to the range the wave-set choice allows for, never to the pitch: with enough of it
// the set never changes.
Render render(const Sweep& sweep, int note, int32_t headroom)
{
    OscBank::RateTables tables;
    OscBank bank(tables);
    sweep.set(bank, 0);
    if (headroom > 0) bank.setVibratoDepth(headroom / 128.0);
    bank.setSampleRate(kFs); // chooses the sets for the start at once
    bank.level = 1.0;
    bank.pan = 0.0;
    bank.calculateLevels();
    const int key = OscBank::kMidiNote2Key[static_cast<size_t>(note)];
    const int octave = OscBank::kMidiNote2Octave[static_cast<size_t>(note)];
    Render r;
    r.out.reserve(static_cast<size_t>(kSweepBlocks) * kBlock);
    r.entries.reserve(r.out.capacity());
    for (int k = 0; k < kSweepBlocks; ++k)
    {
        sweep.set(bank, k);
        if (headroom > 0) bank.setVibratoDepth(headroom / 128.0);
        bank.update(sweep.vibrato(k));
        r.sets.push_back(bank.waveSet(note));
        for (int i = 0; i < kBlock; ++i)
        {
            const uint32_t shifted = static_cast<uint32_t>(bank.phase[key]) << octave;
            r.entries.push_back(static_cast<int>((shifted >> 16) & 0xFFF));
            double acc[2] = {0.0, 0.0};
            bank.process(note, acc);
            bank.advance();
            r.out.push_back(acc[0]);
        }
    }
    return r;
}

// The least headroom that gives the note `set` at the start of the sweep.
int32_t headroomFor(const Sweep& sweep, int note, int set)
{
    int32_t headroom = 1;
    for (; headroom < 512; ++headroom)
    {
        OscBank::RateTables tables;
        OscBank bank(tables);
        sweep.set(bank, 0);
        bank.setVibratoDepth(headroom / 128.0);
        bank.setSampleRate(kFs);
        if (bank.waveSet(note) == set) break;
    }
    return headroom;
}

double dB(double x)
{
    return 20.0 * std::log10(x + 1e-300);
}

} // namespace

TEST(OscBankWaveSets, ASweepAcrossAWaveSetChangeLeavesNoStep)
{
    int measured = 0;
    for (const Sweep& sweep : kSweeps)
    {
        for (int note = 40; note <= 100; ++note)
        {
            const Render swept = render(sweep, note, 0);
            // Only notes whose set changes exactly once, well inside the sweep.
            int changes = 0, at = -1;
            for (size_t k = 1; k < swept.sets.size(); ++k)
                if (swept.sets[k] != swept.sets[k - 1]) ++changes, at = static_cast<int>(k);
            if (changes != 1 || at < 500 || at > kSweepBlocks - 500) continue;
            SCOPED_TRACE(testing::Message() << sweep.name << ", note " << note);

            // The reference: the new set from the start, by as much headroom as the sweep had
            // when it changed, so the pitch and everything else run exactly alike.
            const int32_t headroom = headroomFor(sweep, note, swept.sets.back());
            const Render reference = render(sweep, note, headroom);
            ASSERT_EQ(reference.sets.front(), swept.sets.back());
            ASSERT_EQ(reference.sets.back(), swept.sets.back());

            // p: the old set's reading minus the new set's, at the entry the note read.
            const double* oldSet = OscBank::sawTable(swept.sets.front());
            const double* newSet = OscBank::sawTable(swept.sets.back());
            std::vector<double> pattern(swept.out.size());
            double patternPeak = 0.0;
            for (size_t i = 0; i < pattern.size(); ++i)
            {
                pattern[i] = oldSet[swept.entries[i]] - newSet[swept.entries[i]];
                patternPeak = std::max(patternPeak, std::abs(pattern[i]));
            }

            // e = r / p wherever p is far above rounding; the step is the largest change of e
            // from one sample to the next, at the largest p (the worst phase for it).
            double step = 0.0, lastShare = 1.0;
            bool lastKnown = false;
            for (size_t i = 0; i < pattern.size(); ++i)
            {
                const bool known = std::abs(pattern[i]) > 1e-6;
                if (!known)
                {
                    lastKnown = false;
                    continue;
                }
                const double share = (swept.out[i] - reference.out[i]) / pattern[i];
                if (lastKnown) step = std::max(step, std::abs(share - lastShare));
                lastShare = share;
                lastKnown = true;
            }
            EXPECT_NEAR(lastShare, 0.0, 1e-9); // the new set in the end

            // Below the fundamental (a fifth of it, and at most 40 Hz) the note has nothing.
            const double f0 = 440.0 * std::pow(2.0, (note - 69) / 12.0);
            OnePoleLowPass lowPass(std::min(40.0, f0 / 5.0));
            const size_t switchSample = static_cast<size_t>(at) * kBlock;
            double before = 0.0, after = 0.0;
            for (size_t i = 0; i < swept.out.size(); ++i)
            {
                const double low = std::abs(lowPass.process(swept.out[i] - reference.out[i]));
                if (i < static_cast<size_t>(0.2 * kFs)) continue; // the filter settling
                if (i < switchSample)
                    before = std::max(before, low);
                else if (i < switchSample + static_cast<size_t>(0.3 * kFs))
                    after = std::max(after, low);
            }
            std::printf("[wave sets] %-36s note %3d set %2d -> %2d: difference %6.1f dBFS, "
                        "step %6.1f dBFS; below f0 %6.1f dBFS after, %6.1f before\n",
                        sweep.name, note, swept.sets.front(), swept.sets.back(), dB(patternPeak),
                        dB(step * patternPeak), dB(after), dB(before));
            EXPECT_LT(dB(step * patternPeak), -80.0);
            ++measured;
        }
    }
    EXPECT_GT(measured, 0); // the sweeps do cross boundaries
}
