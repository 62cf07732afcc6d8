// The factory bank the build ships (TARN.vst3/Contents/Resources/init.fxb): every program is
// there, named, and plays a chord that is audible and does not clip.
#include "tests/support/instrument.h"
#include "tests/support/signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <string>

using namespace iplug;

namespace
{

std::unique_ptr<OfflineRenderer> bundledInstrument()
{
    InstanceInfo info;
    info.pluginFolder = TARN_BINARY_DIR;
    auto r = std::make_unique<OfflineRenderer>(info);
    r->start(48000.0, 512);
    return r;
}

} // namespace

TEST(FactoryBank, EveryProgramIsLoadedAndNamed)
{
    auto r = bundledInstrument();
    TARN& plug = r->plug();
    std::set<std::string> names;
    for (int i = 0; i < plug.NPresets(); ++i)
    {
        const std::string name = plug.GetPresetName(i);
        EXPECT_TRUE(plug.GetPreset(i)->mInitialized) << i << " (is init.fxb built?)";
        EXPECT_FALSE(name.empty()) << i;
        EXPECT_LE(name.size(), 27u) << name;
        EXPECT_NE(name, "empty");
        EXPECT_EQ(name.find("user preset"), std::string::npos) << name;
        EXPECT_NE(name, "Init");
        names.insert(name);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(plug.NPresets())); // all different
    EXPECT_EQ(plug.GetCurrentPresetIdx(), 0);
}

class FactoryProgram : public testing::TestWithParam<int>
{
};

// The program's chord C3 E3 G3 C4 at velocity 100, held 1.5 s and released, at the default
// master volume.
TEST_P(FactoryProgram, PlaysAnAudibleChordBelowFullScale)
{
    auto r = bundledInstrument();
    TARN& plug = r->plug();
    const int program = GetParam();
    ASSERT_TRUE(plug.RestorePreset(program));
    const IParam* volume = plug.GetParam(kMasterVolume);
    EXPECT_EQ(volume->Value(), volume->GetDefault()) << plug.GetPresetName(program);

    std::vector<IMidiMsg> midi;
    for (int note : {48, 52, 55, 60})
        midi.push_back(noteOn(0, note, 100));
    for (int note : {48, 52, 55, 60})
        midi.push_back(noteOff(72000, note));
    std::vector<double> left, right;
    r->render(96000, 512, midi, left, right);

    bool finite = true;
    for (size_t i = 0; i < left.size(); ++i)
        finite = finite && std::isfinite(left[i]) && std::isfinite(right[i]);
    EXPECT_TRUE(finite) << plug.GetPresetName(program);
    const double peak = std::max(Signal::peak(left), Signal::peak(right));
    EXPECT_LT(peak, 1.0) << plug.GetPresetName(program);
    EXPECT_GT(peak, 0.01) << plug.GetPresetName(program);
    EXPECT_GT(Signal::rms(left) + Signal::rms(right), 2 * 0.003) << plug.GetPresetName(program);
}

INSTANTIATE_TEST_SUITE_P(AllPrograms, FactoryProgram, testing::Range(0, 64));
