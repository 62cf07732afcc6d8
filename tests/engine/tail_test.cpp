// A unit judged silent (tailBelow) must stay within the level of where it rests from then on when
// fed silence, also the slow and the resonant ones whose states can be small halfway through a
// wide swing.
#include "engine/dcblocker.h"
#include "engine/filter.h"
#include "engine/phaser.h"
#include "engine/shelfeq.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <vector>

namespace
{

constexpr double kTailTestRate = 48000.0;
constexpr double kTailTestLevel = 1e-7;

// One stereo sample in place through the unit.
template <class Unit> void stepBlock(Unit& unit, double sample[2])
{
    if constexpr (std::is_base_of_v<Filter, Unit>)
    {
        const double in[2] = {sample[0], sample[1]};
        unit.process(in, sample);
    }
    else
    {
        double* buf[2] = {&sample[0], &sample[1]};
        unit.process(buf, 1);
    }
}

// A second of a low tone with a step into it, then silence. Wherever the unit first says its
// tail is below the level, and at a few moments after, a copy fed two more seconds of silence
// must stay below it. The unit must also fall silent within the run.
template <class Unit> void expectTailKeepsItsWord(const Unit& start, const std::string& name)
{
    SCOPED_TRACE(name);
    Unit unit = start;
    for (int i = 0; i < 48000; ++i)
    {
        double s[2] = {0.3 + 0.5 * std::sin(i * 0.01), -0.2 + 0.5 * std::cos(i * 0.013)};
        stepBlock(unit, s);
    }
    int judged = 0;
    for (int i = 0; i < 20 * 48000 && judged < 4; ++i)
    {
        if (unit.tailBelow(kTailTestLevel))
        {
            Unit rest = unit;
            std::vector<double> left, right;
            for (int k = 0; k < 2 * 48000; ++k)
            {
                double s[2] = {0.0, 0.0};
                stepBlock(rest, s);
                left.push_back(s[0]);
                right.push_back(s[1]);
            }
            // About the constant the unit rests at (the equalisers' denormal offsets hold one).
            double peak = 0.0;
            for (size_t k = 0; k < left.size(); ++k)
                peak = std::max(
                    {peak, std::fabs(left[k] - left.back()), std::fabs(right[k] - right.back())});
            EXPECT_LT(peak, kTailTestLevel) << "judged silent at sample " << i;
            ++judged;
            i += 4801; // and again later
        }
        double s[2] = {0.0, 0.0};
        stepBlock(unit, s);
    }
    EXPECT_EQ(judged, 4) << "never fell silent";
}

} // namespace

TEST(Tails, UnitsJudgedSilentStaySilent)
{
    DCBlocker blocker;
    blocker.setSampleRate(kTailTestRate);
    expectTailKeepsItsWord(blocker, "DC blocker");

    for (double hz : {112.0, 500.0, 9000.0})
    {
        LowPass lowPass;
        lowPass.setSampleRate(kTailTestRate);
        lowPass.setQ(10.0);
        lowPass.setFrequency(hz);
        expectTailKeepsItsWord(lowPass, "resonant low-pass at " + std::to_string(hz));
        BandPass bandPass;
        bandPass.setSampleRate(kTailTestRate);
        bandPass.setQ(10.0);
        bandPass.setFrequency(hz);
        expectTailKeepsItsWord(bandPass, "band-pass at " + std::to_string(hz));
        LowPass6dB onePole;
        onePole.setSampleRate(kTailTestRate);
        onePole.setFrequency(hz);
        expectTailKeepsItsWord(onePole, "6 dB low-pass at " + std::to_string(hz));
    }

    for (bool low : {true, false})
    {
        ShelfEQ eq;
        eq.setSampleRate(kTailTestRate);
        eq.lowShelf = low;
        eq.setFrequency(low ? 480.0 : 800.0);
        eq.setGain(low ? 20.0 : -20.0);
        expectTailKeepsItsWord(eq, low ? "bass boost" : "treble cut");
    }

    Phaser phaser;
    phaser.setSampleRate(kTailTestRate);
    phaser.lfo.setRate(2.0);
    phaser.update();
    expectTailKeepsItsWord(phaser, "phaser");
}
