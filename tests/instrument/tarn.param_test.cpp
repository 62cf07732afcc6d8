#include "instrument/tarn.param.h"

#include "tests/support/instrument.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string shown(TARN& plug, int index)
{
    WDL_String text;
    plug.GetParam(index)->GetDisplay(text);
    return text.Get();
}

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
    for (const Case& c : cases)
        EXPECT_EQ(shown(plug, c.index), c.text) << plug.GetParam(c.index)->GetName();
}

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

TEST(ParameterTable, RowsHaveTheirKindsRangesAndShapes)
{
    auto r = startedInstrument();
    TARN& plug = r->plug();
    using iplug::IParam;
    struct Row
    {
        int index;
        const char* name;
        IParam::EParamType type;
        double min, max, def, step;
        double normalizedOfHalfRange; // shape check: normalised value at min + range / 2
    } rows[] = {
        {kButtonState, "Button State", IParam::kTypeInt, 0, 255, 0, 1, 128.0 / 255.0},
        {kKV7700Sustain, "KV-7700 Sustain", IParam::kTypeDouble, 0, 1, 0, 0.01, 0.5},
        {kPhaserRate, "Phaser Rate", IParam::kTypeDouble, 0, 15, 0, 0.01, 0.8408964152537145},
        {kBankCTuning, "C Tuning", IParam::kTypeDouble, -1, 1, 0, 0.01, 0.5},
        {kOrganStringsFrequency, "Organ+Strings Filter Frequency", IParam::kTypeDouble, 500, 12000,
         9600, 1, 0.8408964152537145},
        {kVCFCutoff, "VCF Cutoff", IParam::kTypeDouble, 0, 1, 1, 0.01, 0.25},
        {kModulatorDestination, "Modulator Destination", IParam::kTypeEnum, 0, 4, 0, 1, 0.5},
        {kModulatorRate, "Modulator Rate", IParam::kTypeDouble, 0, 25, 0.03, 0.01,
         0.8408964152537145},
        {kReservedFirst, "reserved", IParam::kTypeInt, 0, 1, 0, 1, 1.0},
        {kReservedLast, "reserved", IParam::kTypeInt, 0, 1, 0, 1, 1.0},
    };
    for (const Row& row : rows)
    {
        const IParam* p = plug.GetParam(row.index);
        EXPECT_STREQ(p->GetName(), row.name);
        EXPECT_EQ(p->Type(), row.type) << row.name;
        EXPECT_EQ(p->GetMin(), row.min) << row.name;
        EXPECT_EQ(p->GetMax(), row.max) << row.name;
        EXPECT_DOUBLE_EQ(p->GetDefault(), row.def) << row.name;
        EXPECT_EQ(p->GetStep(), row.step) << row.name;
        EXPECT_NEAR(p->ToNormalized(row.min + (row.max - row.min) / 2), row.normalizedOfHalfRange,
                    1e-9)
            << row.name;
        EXPECT_EQ(p->Unit(), iplug::kUnitCustom);
        EXPECT_STREQ(p->GetLabel(), "");
        EXPECT_TRUE(p->GetCanAutomate());
    }
    EXPECT_STREQ(plug.GetParam(kModulatorDestination)->GetDisplayText(3), "Organ + Strings Filter");
    EXPECT_STREQ(plug.GetParam(kVCFType)->GetDisplayText(1), "Highpass");
    EXPECT_STREQ(plug.GetParam(kModulatorSource)->GetDisplayText(1), "Modulation Wheel");
}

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
        if (i >= kFirstTweakParam)
        {
            EXPECT_DOUBLE_EQ(plug.tweakSnapshot(i), p->GetDefault(true)) << p->GetName();
        }
    }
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
    EXPECT_EQ(plug.GetPluginVersion(false), 0x00010002);
    EXPECT_EQ(plug.GetUniqueID(), iplug::MakeFourCC('t', 'a', 'r', 'n'));
    EXPECT_EQ(plug.GetMfrID(), iplug::MakeFourCC('K', 'e', 'T', 'o'));
    EXPECT_TRUE(plug.IsInstrument() && plug.DoesStateChunks() && plug.HasUI());
    EXPECT_EQ(plug.NPresets(), 64);
    EXPECT_EQ(plug.MaxNChannels(iplug::kOutput), 2);
    EXPECT_EQ(plug.MaxNChannels(iplug::kInput), 0);
    EXPECT_EQ(plug.GetLatency(), 0);
    EXPECT_EQ(plug.GetEditorWidth(), 1100);
    EXPECT_EQ(plug.GetEditorHeight(), 512);
    EXPECT_EQ(plug.GetMinWidth(), 550);
    EXPECT_EQ(plug.GetMinHeight(), 256);
    EXPECT_EQ(plug.GetMaxWidth(), 2200);
    EXPECT_EQ(plug.GetMaxHeight(), 1024);
}
