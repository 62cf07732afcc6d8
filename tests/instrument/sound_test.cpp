// The instrument's sound measured as a listener hears it: modulation-wheel sweeps without
// zipper noise.
#include "tests/support/instrument.h"
#include "tests/support/signal.h"
#include "tests/support/fourier.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace iplug;

namespace
{

constexpr int kBlock = 512;

// Middle C on the VCF path alone, the resonant low-pass swept by the modulator over 5.6
// octaves, the cutoff parameter at `cutoff`.
std::unique_ptr<OfflineRenderer> vcfSweep(int source, double depth, double cutoff, double rate)
{
    auto r = startedInstrument(kTestSampleRate, kBlock);
    r->stop();
    TARN& plug = r->plug();
    for (int level :
         {kPreFilter1Level, kPreFilter2Level, kRawSignalLevel, kOrganStringsLevel, kChorusLevel})
        setPlain(plug, level, 0.0);
    for (int depthParam : {kVibratoADepth, kVibratoBDepth, kVibratoCDepth})
        setPlain(plug, depthParam, 0.0);
    setPlain(plug, kVCFLevel, 1.0);
    setPlain(plug, kDirectLevel, 1.0);
    setPlain(plug, kVCFType, 0);
    setPlain(plug, kVCFCutoff, cutoff);
    setPlain(plug, kVCFPeak, 0.5);
    setPlain(plug, kVCFEGIntensity, 0.0);
    setPlain(plug, kModulatorDestination, 0);
    setPlain(plug, kModulatorSource, source);
    setPlain(plug, kModulatorRate, rate);
    setPlain(plug, kModulatorDepth, depth);
    r->start(kTestSampleRate, kBlock);
    return r;
}

// The sweep runs from 2 s to 3 s (the modulator's triangle rises from -1 to 1 then).
constexpr double kSweepStart = 2.0;
constexpr double kSweepSeconds = 1.0;
constexpr int kNote = 60;

// Median over frames inside the sweep of the energy that is not a harmonic of the note:
// the clicks of the cutoff's steps, in dBFS.
double stepEnergyDb(const std::vector<double>& x)
{
    constexpr size_t kFrame = 4096;
    const double f0 = 261.626;
    const size_t first = static_cast<size_t>((kSweepStart + 0.05) * kTestSampleRate);
    const size_t last = static_cast<size_t>((kSweepStart + kSweepSeconds - 0.05) * kTestSampleRate);
    const double binHz = kTestSampleRate / kFrame;
    std::vector<double> frames;
    for (size_t from = first; from + kFrame <= last; from += kFrame / 2)
    {
        const std::vector<double> amp = Spectrum::amplitudes(x, from, kFrame);
        double energy = 0.0;
        for (size_t k = 8; k < amp.size(); ++k)
        {
            const double harmonic = static_cast<double>(k) * binHz / f0;
            if (std::fabs(harmonic - std::round(harmonic)) * f0 > 8 * binHz)
                energy += amp[k] * amp[k];
        }
        frames.push_back(Spectrum::toDb(std::sqrt(energy)));
    }
    std::sort(frames.begin(), frames.end());
    return frames[frames.size() / 2];
}

std::vector<double> renderSweep(OfflineRenderer& r, const std::vector<IMidiMsg>& controllers)
{
    std::vector<IMidiMsg> midi = {noteOn(0, kNote, 100)};
    midi.insert(midi.end(), controllers.begin(), controllers.end());
    std::vector<double> left, right;
    r.render(static_cast<int>((kSweepStart + kSweepSeconds + 0.2) * kTestSampleRate), kBlock, midi, left,
             right);
    return left;
}

} // namespace

// The wheel swept from 0 to 127 in one second moves the cutoff as smoothly as the modulator's
// own triangle over the same range and time: its steps leave no zipper noise.
TEST(ModulationWheel, SweepIsAsCleanAsTheModulatorsOwn)
{
    auto lfo = vcfSweep(0, 0.5, 0.45, 0.5 / kSweepSeconds);
    const double lfoDb = stepEnergyDb(renderSweep(*lfo, {}));

    auto wheel = vcfSweep(1, 1.0, 0.2, 0.0);
    std::vector<IMidiMsg> controllers;
    for (int value = 0; value <= 127; ++value)
    {
        const double at = kSweepStart + kSweepSeconds * value / 127.0;
        controllers.push_back(controller(static_cast<int>(at * kTestSampleRate), 1, value));
    }
    const std::vector<double> swept = renderSweep(*wheel, controllers);
    const double wheelDb = stepEnergyDb(swept);

    EXPECT_GT(Signal::peak(swept), 0.05); // the sweep is audible
    RecordProperty("wheel", std::to_string(wheelDb));
    RecordProperty("modulator", std::to_string(lfoDb));
    EXPECT_LT(wheelDb, lfoDb + 10.0)
        << "wheel " << wheelDb << " dBFS, modulator " << lfoDb << " dBFS";
}

// A new wheel value is reached in equal steps over eight control blocks, exactly.
TEST(ModulationWheel, GlidesToEachValueOverEightControlBlocks)
{
    auto r = startedInstrument(kTestSampleRate, 48);
    r->stop();
    setPlain(r->plug(), kModulatorSource, 1);
    setPlain(r->plug(), kModulatorDestination, 0);
    setPlain(r->plug(), kModulatorDepth, 1.0);
    r->start(kTestSampleRate, 48);
    std::vector<double> left, right;
    std::vector<double> seen;
    for (int value : {127, 0})
    {
        r->addMidi(controller(0, 1, value));
        for (int block = 0; block < 10; ++block)
        {
            r->render(48, 48, {}, left, right);
            seen.push_back(r->plug().vcfModulation());
        }
    }
    for (int block = 0; block < 8; ++block)
        EXPECT_NEAR(seen[static_cast<size_t>(block)], 8640.0 * (block + 1) / 8.0, 1e-9) << block;
    EXPECT_EQ(seen[7], 8640.0);
    EXPECT_EQ(seen[9], 8640.0);
    EXPECT_NEAR(seen[10], 8640.0 * 7.0 / 8.0, 1e-9); // and back down the same way
    EXPECT_EQ(seen[17], 0.0);
}
