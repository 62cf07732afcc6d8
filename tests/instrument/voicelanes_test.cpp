// The voices in SIMD lanes against the voices one at a time: every factory program and a patch
// with every path on, through note starts, releases and stolen voices, the same to rounding on
// every instruction set this machine runs.
#include "engine/voicelanes.h"
#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace
{

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kLanesProgramStride = 8; // under the sanitizers every eighth program
#else
constexpr int kLanesProgramStride = 1;
#endif

struct LanesSetting
{
    int index;
    double value; // plain
};

constexpr LanesSetting kLanesEveryPath[] = {
    {kFilterArrangement, 1}, {kVCFLevel, 1.0},       {kVCFPeak, 0.9},
    {kVCFCutoff, 0.5},       {kVCFEGIntensity, 0.4}, {kPreFilter1Level, 1.0},
    {kPreFilter2Level, 1.0}, {kRawSignalLevel, 0.5}, {kOrganStringsLevel, 1.0},
    {kChorusLevel, 1.0},     {kBass, 6.0},           {kTreble, -3.0},
    {kPhaserRate, 2.0},      {kModulatorDepth, 0.5}, {kVCADecay, 0.2},
    {kVCASustain, 0.3},      {kVCARelease, 0.1},
};

// A patch: a program, with or without every path on and a highpass VCF.
struct LanesPatch
{
    int program;
    bool everyPath;
    bool highpass;
};

// Chords that start, overlap, release and steal voices at odd offsets, 0.4 s in host blocks
// of 100 (control blocks straddle them).
std::vector<double> renderPatch(const LanesPatch& patch, bool lanes)
{
    OfflineRenderer r(testInstanceInfo());
    TARN& plug = r.plug();
    plug.RestorePreset(patch.program);
    if (patch.everyPath)
        for (const LanesSetting& s : kLanesEveryPath)
            setPlain(plug, s.index, s.value);
    if (patch.highpass) setPlain(plug, kVCFType, 1.0);
    plug.setVoiceLanes(lanes);
    r.start(48000.0, 100);
    std::vector<iplug::IMidiMsg> midi;
    for (int k = 0; k < 70; ++k) // more notes than voices: the last ones steal
        midi.push_back(noteOn(13 * k + (k % 3), 24 + (k * 7) % 80, 40 + (k * 11) % 88));
    for (int k = 0; k < 20; ++k)
        midi.push_back(noteOff(6000 + 97 * k, 24 + (k * 7) % 80));
    std::sort(midi.begin(), midi.end(),
              [](const iplug::IMidiMsg& a, const iplug::IMidiMsg& b)
              { return a.mOffset < b.mOffset; });
    std::vector<double> left, right;
    r.render(19200, 100, midi, left, right);
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

double largestLanesDifference(const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        largest = std::max(largest, std::fabs(a[i] - b[i]));
    return largest;
}

} // namespace

TEST(VoiceLanes, EveryProgramMatchesTheVoicesOneAtATimeOnEveryTarget)
{
    std::vector<LanesPatch> patches;
    for (int p = 0; p < 64; p += kLanesProgramStride)
        patches.push_back({p, false, false});
    patches.push_back({0, true, false});
    patches.push_back({0, true, true});

    const double limit = std::pow(10.0, -100.0 / 20.0);
    const std::vector<int64_t> targets = VoiceLanes::availableTargets();
    ASSERT_FALSE(targets.empty());
    for (const LanesPatch& patch : patches)
    {
        const std::vector<double> reference = renderPatch(patch, false);
        for (int64_t target : targets)
        {
            VoiceLanes::useTarget(target);
            const std::string name = VoiceLanes::targetName();
            EXPECT_LT(largestLanesDifference(renderPatch(patch, true), reference), limit)
                << "program " << patch.program << (patch.everyPath ? ", every path" : "")
                << (patch.highpass ? ", highpass" : "") << ", " << name;
        }
        VoiceLanes::useTarget(0);
    }
}
