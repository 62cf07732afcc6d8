// Tweak mode alone: a table of parameter values stands in for the instrument.
#include "instrument/tweakmode.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

// Plain and normalised values are kept apart: the fake knows no parameter ranges, so a
// parameter set as normalised reads back only through paramNormalized.
class FakeInstrument : public TweakMode::Instrument
{
public:
    std::map<int, double> plain;
    std::map<int, double> normalized;
    int clicks = 0;
    int refreshes = 0;

    double paramValue(int index) const override { return get(plain, index); }
    double paramNormalized(int index) const override { return get(normalized, index); }
    double paramDefault(int index) const override { return 100.0 + index; }
    void setParam(int index, double value, bool isNormalized) override
    {
        (isNormalized ? normalized : plain)[index] = value;
    }
    void clickSwitch() override { ++clicks; }
    void refreshButtons() override { ++refreshes; }

private:
    static double get(const std::map<int, double>& values, int index)
    {
        const auto it = values.find(index);
        return it == values.end() ? 0.0 : it->second;
    }
};

struct Tweak
{
    FakeInstrument instrument;
    TweakMode tweak{instrument};
    double state() { return instrument.paramValue(kButtonState); }
};

} // namespace

TEST(TweakModePart, LeavingTweakModeKeepsTheUsersValuesAndReturningRestoresThem)
{
    Tweak t;
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
        t.instrument.normalized[i] = i / 100.0; // the user's own sound
    t.tweak.setPresetButtons(4, false);          // button 3
    EXPECT_EQ(t.state(), 4);
    EXPECT_EQ(t.instrument.plain[kChorusFrequency], 1160.0);
    EXPECT_EQ(t.instrument.plain[kVibratoARate], 100.0 + kVibratoARate); // back to its default
    EXPECT_EQ(t.tweak.snapshot(kChorusLevel), kChorusLevel / 100.0);
    EXPECT_EQ(t.instrument.clicks, 1);

    t.instrument.normalized.clear();
    t.tweak.setPresetButtons(0, false); // the tweak switch
    EXPECT_EQ(t.state(), 0);
    for (int i = kFirstTweakParam; i < kNumParams; ++i)
        EXPECT_EQ(t.instrument.normalized[i], i / 100.0) << i;
    EXPECT_TRUE(t.tweak.isPresetState(0));
}

TEST(TweakModePart, CombiningTogglesAndARefusedLastButtonOnlyRefreshesTheLamps)
{
    Tweak t;
    t.tweak.setPresetButtons(1, false);
    t.tweak.setPresetButtons(2, true);
    EXPECT_EQ(t.state(), 3);
    EXPECT_TRUE(t.tweak.isPresetState(1));
    EXPECT_TRUE(t.tweak.isPresetState(2));
    EXPECT_FALSE(t.tweak.isPresetState(4));
    EXPECT_FALSE(t.tweak.isPresetState(0));
    EXPECT_EQ(t.instrument.clicks, 1); // a combine press does not click

    t.tweak.setPresetButtons(1, true);
    EXPECT_EQ(t.state(), 2);
    t.tweak.setPresetButtons(2, true); // would leave no button lit: refused
    EXPECT_EQ(t.state(), 2);
    EXPECT_EQ(t.instrument.refreshes, 1);

    // A plain press on the lit button applies it again, without a click.
    t.instrument.plain[kOrganStringsLevel] = 0.3;
    t.tweak.setPresetButtons(2, false);
    EXPECT_EQ(t.instrument.plain[kOrganStringsLevel], 1.0);
    EXPECT_EQ(t.instrument.clicks, 1);
}

TEST(TweakModePart, PullSwitchesActOnlyOnTheOctaveSpreadOfButtons1And2)
{
    const struct
    {
        uint8_t state;
        bool which, on;
        int level, transpose; // the parameters the pull changes
        double levelValue, transposeValue;
    } cases[] = {
        {1, false, true, kBankBLevel, kBankATranspose, 0, 0},
        {1, false, false, kBankBLevel, kBankATranspose, 1, 12},
        {2, true, true, kBankALevel, kBankBTranspose, 0, 0},
        {3, true, false, kBankALevel, kBankBTranspose, 1, -12},
    };
    for (const auto& c : cases)
    {
        Tweak t;
        t.instrument.plain[kButtonState] = c.state;
        t.tweak.pull(c.which, c.on);
        EXPECT_EQ(t.instrument.plain[c.level], c.levelValue) << int(c.state);
        EXPECT_EQ(t.instrument.plain[c.transpose], c.transposeValue) << int(c.state);
    }
    for (uint8_t state : {0, 4, 64})
    {
        Tweak t;
        t.instrument.plain[kButtonState] = state;
        t.tweak.pull(false, true);
        EXPECT_EQ(t.instrument.plain.size(), 1u) << int(state); // only the button state
    }
}

TEST(TweakModePart, TheSnapshotIsClampedAndOverwritingTakesThePresetValues)
{
    Tweak t;
    t.tweak.setSnapshot(kVCFCutoff, 1.5);
    t.tweak.setSnapshot(kVCFPeak, -0.5);
    t.tweak.setSnapshot(kNumParams, 0.5); // outside the list: ignored
    EXPECT_EQ(t.tweak.snapshot(kVCFCutoff), 1.0);
    EXPECT_EQ(t.tweak.snapshot(kVCFPeak), 0.0);
    EXPECT_EQ(t.tweak.snapshot(kNumParams), 0.0);

    t.instrument.normalized[kVCFCutoff] = 0.35;
    t.tweak.writeTweakParams();
    EXPECT_EQ(t.tweak.snapshot(kVCFCutoff), 0.35);
}
