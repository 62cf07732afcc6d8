/*
 * Tests the instrument's parameter table and plug-in identity against fixed expectations. Each
 * test builds an instrument with startedInstrument and reads its parameters through GetParam. The
 * parameter tests cover default display texts, the free display functions on sample values, and a
 * full row-by-row table of name, type, range, default, step, shape, display and list items. They
 * also check clamping in setParamValue and the restoring of defaults and the tweak snapshot by
 * initProgram. The last test pins the plug-in's names, IDs, channels and editor sizes.
 */
#include "instrument/tarn.param.h"

#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

// Reads the text the parameter shows for its current value and copies it into a std::string, so
// the comparison does not depend on the WDL buffer outliving the call.
std::string shown(TARN& plug, int index)
{
    WDL_String text;
    plug.GetParam(index)->GetDisplay(text);
    return text.Get();
}

// Calls a display function directly on a plain value with no parameter in between, so the examples
// can use values outside any parameter's range, such as -5 or 255.
std::string shownFor(void (*display)(double, WDL_String&), double value)
{
    WDL_String text;
    display(value, text);
    return text.Get();
}

} // namespace

TEST(ParameterTable, DefaultsShowTheirTexts)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    // Together with the check against kNumParams in the full-table test, this keeps the row table
    // and the instrument at 71 entries.
    ASSERT_EQ(plug.NParams(), 71);
    struct Case
    {
        int index;
        const char* text;
    } cases[] = {
        {kMasterVolume, "0.0"},
        {kBankAPan, "50:50"},
        {kPreFilter1Shift, "0.50"},
        {kPreFilter2Shift, "1.50"},
        {kVCFCutoff, "19912"},
        {kButtonState, "Tweak Mode"},
        {kChorusQ, "0.71"},
        {kPreFilter1Level, "-oo"},
        {kMasterTune, "0"},
        {kBankAWaveMix, "100:0"},
        {kOrganStringsFrequency, "9600"},
        {kVibratoARate, "3.50"},
        {kPhaserMode, "Normal"},
        {kModulatorDestination, "VCF"},
        {kBankATranspose, "0"},
        {kFilterArrangement, "Parallel"},
        {kReservedLast, "0"},
    };
    // A failure is labelled with the parameter's name, so a wrong text points straight at its row.
    for (const Case& c : cases)
        EXPECT_EQ(shown(plug, c.index), c.text) << plug.GetParam(c.index)->GetName();
}

// Worked examples: dB shows 20·log10 of the gain (0.5 gives -6.0, 2 gives 6.0), with 0 and below
// as "-oo". Tune maps -1..1 to -50..50 and rounds (0.31 gives 15.5, shown as 16). Shift shows 1+x
// for x ≥ 0 and 1/(1-x) below (-4 gives 1/5 = 0.20). Button state shows bit k as 'o' at position
// k, lowest bit first. It rounds 2.6 to 3 and shows 0 or negatives as "Tweak Mode".
TEST(ParameterTable, DisplayFunctionExamples)
{
    using namespace Display;
    using Fn = void (*)(double, WDL_String&);
    struct Case
    {
        Fn display;
        double value;
        const char* text;
    } cases[] = {
        {setDisplayTextForDB, 0.0, "-oo"},
        {setDisplayTextForDB, -1.0, "-oo"},
        {setDisplayTextForDB, 1.0, "0.0"},
        {setDisplayTextForDB, 2.0, "6.0"},
        {setDisplayTextForDB, 0.5, "-6.0"},
        {setDisplayTextForTune, -1.0, "-50"},
        {setDisplayTextForTune, 1.0, "50"},
        {setDisplayTextForTune, 0.31, "16"},
        {setDisplayTextForPan, 0.5, "50:50"},
        {setDisplayTextForPan, 0.0, "100:0"},
        {setDisplayTextForPan, 0.25, "75:25"},
        {setDisplayTextForShift, -1.0, "0.50"},
        {setDisplayTextForShift, 0.0, "1.00"},
        {setDisplayTextForShift, 0.5, "1.50"},
        {setDisplayTextForShift, 4.0, "5.00"},
        {setDisplayTextForShift, -4.0, "0.20"},
        {setDisplayTextForFrequency, 1.0, "19912"},
        {setDisplayTextForFrequency, 0.0, "8"},
        {setDisplayTextForFrequency, 8832.0 / 17280.0, "440"},
        {setDisplayTextForButtonState, 0.0, "Tweak Mode"},
        {setDisplayTextForButtonState, -5.0, "Tweak Mode"},
        {setDisplayTextForButtonState, 1.0, "o*******"},
        {setDisplayTextForButtonState, 3.0, "oo******"},
        {setDisplayTextForButtonState, 128.0, "*******o"},
        {setDisplayTextForButtonState, 255.0, "oooooooo"},
        {setDisplayTextForButtonState, 2.6, "oo******"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shownFor(c.display, c.value), c.text) << c.value;
}

namespace
{

// The normalised-to-plain curve of a row. Only the point at normalised 0.5 is checked: half the
// range for kLin, 1/16 for kPow4 and about 0.707 for kPow05.
enum Shape
{
    kLin,
    kPow4,
    kPow05,
};

// One row of the parameter table. `atMax` is what the parameter shows at its maximum, which
// tells the display rule apart; list rows give their items, separated by '|'.
struct Row
{
    // Compared with GetName exactly; the nine "reserved" rows share one name.
    const char* name;
    iplug::IParam::EParamType type;
    double min, max, def, step;
    Shape shape;
    // The display rule is told apart by this text: "6.0" for the 0..2 levels in dB, "50" for
    // tunings, "0:100" for pans and mixes, "5.00" for shifts and "19912" for the cutoff.
    const char* atMax;
    // Left null for non-list rows; the test compares null with an empty joined string.
    const char* items;
};

// The plain value at normalised 0.5 for a shape: min + range * 0.5^exponent, then stepped
// for integers and lists (halves away from zero).
double plainAtHalf(const Row& row)
{
    // For example, Phaser Rate (0..15, kPow4) gives 15/16 = 0.9375, and VCF Cutoff (0..1, kPow05)
    // gives about 0.7071.
    const double range = row.max - row.min;
    double v = row.min + range * 0.5;
    if (row.shape == kPow4) v = row.min + range / 16.0;
    if (row.shape == kPow05) v = row.min + range * 0.7071067811865476;
    // Integer and list rows are rounded with std::round. Button State 0..255 gives 127.5, which
    // rounds away from zero to 128, and Modulator Destination 0..4 gives exactly 2.
    if (row.type != iplug::IParam::kTypeDouble) v = std::round(v);
    return v;
}

} // namespace

TEST(ParameterTable, EveryRowHasItsNameKindRangeDefaultStepShapeAndDisplay)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    using iplug::IParam;
    // One-letter aliases keep each row on a single line.
    constexpr auto D = IParam::kTypeDouble;
    constexpr auto I = IParam::kTypeInt;
    constexpr auto L = IParam::kTypeEnum;
    // Written down from the instrument's parameter list, in index order.
    const Row rows[kNumParams] = {
        {"Button State", I, 0, 255, 0, 1, kLin, "oooooooo", nullptr},
        {"Master Volume", D, 0, 2, 1, 0.01, kLin, "6.0", nullptr},
        {"Master Tune", D, -1, 1, 0, 0.01, kLin, "50", nullptr},
        {"Bank A Tuning", D, -1, 1, 0, 0.01, kLin, "50", nullptr},
        {"Bank B Tuning", D, -1, 1, 0, 0.01, kLin, "50", nullptr},
        {"VCA Attack", D, 0, 1, 0.1, 0.01, kLin, "1.00", nullptr},
        {"KV-7700 Sustain", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"Bass", D, -20, 20, 0, 0.01, kLin, "20.00", nullptr},
        {"Treble", D, -20, 20, 0, 0.01, kLin, "20.00", nullptr},
        {"Phaser Mode", L, 0, 1, 0, 1, kLin, "Pan", "Normal|Pan"},
        {"Phaser Rate", D, 0, 15, 0, 0.01, kPow4, "15.00", nullptr},
        {"Velocity to VCF EG", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"Velocity to VCA EG", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"Bank A Wave Mix", D, 0, 1, 0, 0.01, kLin, "0:100", nullptr},
        {"Bank A Level", D, 0, 1, 1, 0.01, kLin, "0.0", nullptr},
        {"Bank A Pan", D, 0, 1, 0.5, 0.01, kLin, "0:100", nullptr},
        {"Bank A Transpose", I, -12, 12, 0, 1, kLin, "12", nullptr},
        {"Vibrato A Rate", D, 0, 25, 3.5, 0.01, kPow4, "25.00", nullptr},
        {"Vibrato A Depth", D, 0, 1, 0.2, 0.01, kLin, "1.00", nullptr},
        {"Bank B Wave Mix", D, 0, 1, 0, 0.01, kLin, "0:100", nullptr},
        {"Bank B Level", D, 0, 1, 1, 0.01, kLin, "0.0", nullptr},
        {"Bank B Pan", D, 0, 1, 0.5, 0.01, kLin, "0:100", nullptr},
        {"Bank B Transpose", I, -12, 12, 0, 1, kLin, "12", nullptr},
        {"Vibrato B Rate", D, 0, 25, 1, 0.01, kPow4, "25.00", nullptr},
        {"Vibrato B Depth", D, 0, 1, 0.2, 0.01, kLin, "1.00", nullptr},
        {"C Wave Mix", D, 0, 1, 0, 0.01, kLin, "0:100", nullptr},
        {"C Level", D, 0, 1, 1, 0.01, kLin, "0.0", nullptr},
        {"C Pan", D, 0, 1, 0.5, 0.01, kLin, "0:100", nullptr},
        {"C Transpose", I, -12, 12, 0, 1, kLin, "12", nullptr},
        {"C Tuning", D, -1, 1, 0, 0.01, kLin, "50", nullptr},
        {"Vibrato C Rate", D, 0, 25, 5.8, 0.01, kPow4, "25.00", nullptr},
        {"Vibrato C Depth", D, 0, 1, 0.2, 0.01, kLin, "1.00", nullptr},
        {"Filter Arrangement", L, 0, 1, 0, 1, kLin, "Serial", "Parallel|Serial"},
        {"Pre-Filter 1 Level", D, 0, 2, 0, 0.01, kLin, "6.0", nullptr},
        {"Pre-Filter 2 Level", D, 0, 2, 1, 0.01, kLin, "6.0", nullptr},
        {"VCF Level", D, 0, 2, 0, 0.01, kLin, "6.0", nullptr},
        {"Raw Signal Level", D, 0, 2, 0, 0.01, kLin, "6.0", nullptr},
        {"Organ+Strings Filter Level", D, 0, 2, 0, 0.01, kLin, "6.0", nullptr},
        {"Chorus Filter Level", D, 0, 2, 0, 0.01, kLin, "6.0", nullptr},
        {"Direct Level", D, 0, 2, 1, 0.01, kLin, "6.0", nullptr},
        {"Pre-Filter 1 Shift", D, -4, 4, -1, 0.01, kLin, "5.00", nullptr},
        {"Pre-Filter 1 Q", D, 0.5, 10, 4.2, 0.01, kLin, "10.00", nullptr},
        {"Pre-Filter 2 Shift", D, -4, 4, 0.5, 0.01, kLin, "5.00", nullptr},
        {"Organ+Strings Filter Frequency", D, 500, 12000, 9600, 1, kPow4, "12000", nullptr},
        {"Chorus Filter Frequency", D, 500, 12000, 1160, 1, kPow4, "12000", nullptr},
        {"Chorus Filter Q", D, 0.5, 10, 0.7071067811865476, 0.01, kLin, "10.00", nullptr},
        {"VCF Type", L, 0, 1, 0, 1, kLin, "Highpass", "Lowpass|Highpass"},
        {"VCF Cutoff", D, 0, 1, 1, 0.01, kPow05, "19912", nullptr},
        {"VCF Peak", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"VCF Key Track", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"VCF EG Intensity", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"VCF EG Attack", D, 0, 1, 0.1, 0.01, kLin, "1.00", nullptr},
        {"VCF EG Decay", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"VCF EG Sustain", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"VCF EG Release", D, 0, 1, 0.2, 0.01, kLin, "1.00", nullptr},
        {"VCA Decay", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"VCA Sustain", D, 0, 1, 1, 0.01, kLin, "1.00", nullptr},
        {"VCA Release", D, 0, 1, 0.2, 0.01, kLin, "1.00", nullptr},
        {"Modulator Destination", L, 0, 4, 0, 1, kLin, "Chorus Filter",
         "VCF|Pre-Filter 1|Pre-Filter 2|Organ + Strings Filter|Chorus Filter"},
        {"Modulator Source", L, 0, 1, 0, 1, kLin, "Modulation Wheel", "LFO|Modulation Wheel"},
        {"Modulator Rate", D, 0, 25, 0.03, 0.01, kPow4, "25.00", nullptr},
        {"Modulator Depth", D, 0, 1, 0, 0.01, kLin, "1.00", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
        {"reserved", I, 0, 1, 0, 1, kLin, "1", nullptr},
    };
    // Checked before the loop so GetParam(i) stays within the instrument's parameters for every
    // row index.
    ASSERT_EQ(plug.NParams(), kNumParams);
    for (int i = 0; i < kNumParams; ++i)
    {
        const Row& row = rows[i];
        const IParam* p = plug.GetParam(i);
        SCOPED_TRACE(testing::Message() << i << " " << row.name);
        EXPECT_STREQ(p->GetName(), row.name);
        EXPECT_EQ(p->Type(), row.type);
        EXPECT_EQ(p->GetMin(), row.min);
        EXPECT_EQ(p->GetMax(), row.max);
        EXPECT_DOUBLE_EQ(p->GetDefault(), row.def);
        // The started instrument has loaded its Init program, so the current value must equal the
        // default as well.
        EXPECT_DOUBLE_EQ(p->Value(), row.def); // the "Init" program
        EXPECT_EQ(p->GetStep(), row.step);
        // Compares the parameter's own mapping at 0.5 with plainAtHalf, which verifies both the
        // shape and the rounding of stepped types.
        EXPECT_NEAR(p->FromNormalized(0.5), plainAtHalf(row), 1e-9);
        WDL_String text;
        // Asks for the text at the row's maximum rather than the current value, because the
        // maximum tells the display rules apart.
        p->GetDisplay(row.max, false, text);
        EXPECT_STREQ(text.Get(), row.atMax);

        std::string items;
        // Joins the list items with '|' in index order; non-list parameters have no items, so the
        // result is empty.
        for (int k = 0; k < p->NDisplayTexts(); ++k)
            items += std::string(k ? "|" : "") + p->GetDisplayText(k);
        EXPECT_EQ(items, row.items ? row.items : "");

        // Every row must have a custom unit, no label and automation enabled.
        EXPECT_EQ(p->Unit(), iplug::kUnitCustom);
        EXPECT_STREQ(p->GetLabel(), "");
        EXPECT_TRUE(p->GetCanAutomate());
    }
}

// Master Volume 5 is clamped to its maximum 2. Bank A Transpose -3.4 rounds to the integer -3.
// Phaser Mode 0.6 lands on list item 1.
TEST(ParameterTable, SetParamValueClampsPlainValuesAndNormalises)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    plug.setParamValue(kMasterVolume, 5.0, false);
    EXPECT_EQ(plug.GetParam(kMasterVolume)->Value(), 2.0);
    plug.setParamValue(kBankATranspose, -3.4, false);
    EXPECT_EQ(plug.GetParam(kBankATranspose)->Value(), -3.0);
    plug.setParamValue(kPhaserMode, 0.6, true);
    EXPECT_EQ(plug.GetParam(kPhaserMode)->Value(), 1.0);
}

// Changes a few parameters first, so initProgram must actively restore them rather than find them
// already at default.
TEST(ParameterTable, InitProgramRestoresDefaultsAndTheTweakSnapshot)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    setPlain(plug, kMasterVolume, 0.3);
    setPlain(plug, kBankALevel, 0.2);
    setPlain(plug, kModulatorDestination, 3);
    plug.initProgram();
    for (int i = 0; i < kNumParams; ++i)
    {
        const iplug::IParam* p = plug.GetParam(i);
        EXPECT_DOUBLE_EQ(p->Value(), p->GetDefault()) << p->GetName();
        // Only parameters from kFirstTweakParam on have a snapshot. Its values are compared with
        // the normalised default, GetDefault(true), not the plain one.
        if (i >= kFirstTweakParam)
        {
            EXPECT_DOUBLE_EQ(plug.tweakSnapshot(i), p->GetDefault(true)) << p->GetName();
        }
    }
    // With Master Volume back at its default of 1, the derived master gain is 0.25.
    EXPECT_DOUBLE_EQ(plug.masterGain(), 0.25);
}

TEST(Configuration, IdentityChannelsAndEditorSize)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    EXPECT_STREQ(plug.GetPluginName(), "TARN");
    EXPECT_STREQ(plug.GetMfrName(), "Kettle Tone Music");
    WDL_String version;
    plug.GetPluginVersionStr(version);
    EXPECT_STREQ(version.Get(), "1.0.2");
    // Version 1.0.2 must pack to 0x00010002 as well as read "1.0.2" as text.
    EXPECT_EQ(plug.GetPluginVersion(false), 0x00010002);
    EXPECT_EQ(plug.GetUniqueID(), iplug::MakeFourCC('t', 'a', 'r', 'n'));
    EXPECT_EQ(plug.GetMfrID(), iplug::MakeFourCC('K', 'e', 'T', 'o'));
    EXPECT_TRUE(plug.IsInstrument() && plug.DoesStateChunks() && plug.HasUI());
    // The plug-in offers 64 presets, has stereo output only and adds no latency.
    EXPECT_EQ(plug.NPresets(), 64);
    EXPECT_EQ(plug.MaxNChannels(iplug::kOutput), 2);
    EXPECT_EQ(plug.MaxNChannels(iplug::kInput), 0);
    EXPECT_EQ(plug.GetLatency(), 0);
    EXPECT_EQ(plug.GetEditorWidth(), 1100);
    EXPECT_EQ(plug.GetEditorHeight(), 512);
    // The minimum editor size is half and the maximum is twice the default 1100 by 512.
    EXPECT_EQ(plug.GetMinWidth(), 550);
    EXPECT_EQ(plug.GetMinHeight(), 256);
    EXPECT_EQ(plug.GetMaxWidth(), 2200);
    EXPECT_EQ(plug.GetMaxHeight(), 1024);
}
