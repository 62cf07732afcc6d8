// The parameter table, its display functions and the "Init" program.
#include "instrument/tarn.param.h"

#include "instrument/tarn.h"

#include <cmath>

using namespace iplug;

namespace Display
{

void setDisplayTextForDB(double value, WDL_String& text)
{
    if (value <= 0.0)
        text.Set("-oo");
    else
        text.SetFormatted(32, "%.1f", 20.0 * std::log10(value));
}

// The -1..1 tuning times 50, so the ends show -50 and 50 and 0.5 shows 25.
void setDisplayTextForTune(double value, WDL_String& text)
{
    text.SetFormatted(32, "%.0f", value * 50.0);
}

// Left and right shares in percent: 0.5 shows "50:50", 0.25 shows "75:25" and 1 shows "0:100".
void setDisplayTextForPan(double value, WDL_String& text)
{
    text.SetFormatted(32, "%.0f:%.0f", (1.0 - value) * 100.0, value * 100.0);
}

// Shows the shift in -4..4 as a ratio.
void setDisplayTextForShift(double value, WDL_String& text)
{
    // Positive v gives v + 1, so 1 shows "2.00". Negative v gives its reciprocal, so -1 shows
    // "0.50" and -4 shows "0.20". Both branches give 1.00 at 0, so the display has no jump there.
    const double ratio = value < 0.0 ? -1.0 / (value - 1.0) : value + 1.0;
    text.SetFormatted(32, "%.2f", ratio);
}

void setDisplayTextForFrequency(double value, WDL_String& text)
{
    // The 0..1 value is scaled to the 0..17280 pitch index, the same scale OnParamChange forwards
    // to the voices for the cutoff. The index goes through Synth::convert2Hz, and the result is
    // truncated to whole hertz.
    const int index = static_cast<int>(std::lround(value * 17280.0));
    text.SetFormatted(32, "%d", static_cast<int>(Synth::convert2Hz(index)));
}

// Zero and below show "Tweak Mode". Any other value gets eight marks, where mark k is 'o' when bit
// k is set and '*' otherwise. For example, 5 shows "o*o*****". The buffer holds the eight marks
// and the terminator.
void setDisplayTextForButtonState(double value, WDL_String& text)
{
    if (value <= 0.0)
    {
        text.Set("Tweak Mode");
        return;
    }
    const long bits = std::lround(value);
    char buttons[9] = "********";
    for (int k = 0; k < 8; ++k)
    {
        if (bits & (1L << k)) buttons[k] = 'o';
    }
    text.Set(buttons);
}

} // namespace Display

namespace
{

// Picks the framework's Init call in initParameters: InitInt, InitEnum or InitDouble.
enum class Kind
{
    Int,
    Double,
    List,
};

// Only used for Kind::Double rows: Pow4 and Pow05 become power curves of 4 and 0.5.
enum class Curve
{
    Linear,
    Pow4,
    Pow05,
};

using DisplayFn = void (*)(double, WDL_String&);

// One parameter's definition. For List rows the items set the range and the default is an item
// index.
struct ParamRow
{
    const char* name;
    Kind kind;
    double min, max, defaultValue, step;
    Curve curve;
    DisplayFn display;              // null: the framework's default text
    std::vector<const char*> items; // list items
};

// Each row's position is its parameter index, so the order must follow the parameter enum, which
// tarn.cpp checks against the voices' indices. Inserting a row shifts every later parameter.
// initParameters reads a row for every index below kReservedFirst.
const std::vector<ParamRow>& parameterTable()
{
    using namespace Display;
    constexpr Kind I = Kind::Int, D = Kind::Double, L = Kind::List;
    constexpr Curve lin = Curve::Linear, p4 = Curve::Pow4, p05 = Curve::Pow05;
    // Built once on first call as a function-local static, then shared by every instance.
    static const std::vector<ParamRow> rows = {
        {"Button State", I, 0, 255, 0, 1, lin, setDisplayTextForButtonState, {}},
        {"Master Volume", D, 0, 2, 1, 0.01, lin, setDisplayTextForDB, {}},
        {"Master Tune", D, -1, 1, 0, 0.01, lin, setDisplayTextForTune, {}},
        {"Bank A Tuning", D, -1, 1, 0, 0.01, lin, setDisplayTextForTune, {}},
        {"Bank B Tuning", D, -1, 1, 0, 0.01, lin, setDisplayTextForTune, {}},
        {"VCA Attack", D, 0, 1, 0.1, 0.01, lin, nullptr, {}},
        {"KV-7700 Sustain", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"Bass", D, -20, 20, 0, 0.01, lin, nullptr, {}},
        {"Treble", D, -20, 20, 0, 0.01, lin, nullptr, {}},
        {"Phaser Mode", L, 0, 1, 0, 1, lin, nullptr, {"Normal", "Pan"}},
        {"Phaser Rate", D, 0, 15, 0, 0.01, p4, nullptr, {}},
        {"Velocity to VCF EG", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"Velocity to VCA EG", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"Bank A Wave Mix", D, 0, 1, 0, 0.01, lin, setDisplayTextForPan, {}},
        {"Bank A Level", D, 0, 1, 1, 0.01, lin, setDisplayTextForDB, {}},
        {"Bank A Pan", D, 0, 1, 0.5, 0.01, lin, setDisplayTextForPan, {}},
        {"Bank A Transpose", I, -12, 12, 0, 1, lin, nullptr, {}},
        {"Vibrato A Rate", D, 0, 25, 3.5, 0.01, p4, nullptr, {}},
        {"Vibrato A Depth", D, 0, 1, 0.2, 0.01, lin, nullptr, {}},
        {"Bank B Wave Mix", D, 0, 1, 0, 0.01, lin, setDisplayTextForPan, {}},
        {"Bank B Level", D, 0, 1, 1, 0.01, lin, setDisplayTextForDB, {}},
        {"Bank B Pan", D, 0, 1, 0.5, 0.01, lin, setDisplayTextForPan, {}},
        {"Bank B Transpose", I, -12, 12, 0, 1, lin, nullptr, {}},
        {"Vibrato B Rate", D, 0, 25, 1, 0.01, p4, nullptr, {}},
        {"Vibrato B Depth", D, 0, 1, 0.2, 0.01, lin, nullptr, {}},
        {"C Wave Mix", D, 0, 1, 0, 0.01, lin, setDisplayTextForPan, {}},
        {"C Level", D, 0, 1, 1, 0.01, lin, setDisplayTextForDB, {}},
        {"C Pan", D, 0, 1, 0.5, 0.01, lin, setDisplayTextForPan, {}},
        {"C Transpose", I, -12, 12, 0, 1, lin, nullptr, {}},
        {"C Tuning", D, -1, 1, 0, 0.01, lin, setDisplayTextForTune, {}},
        {"Vibrato C Rate", D, 0, 25, 5.8, 0.01, p4, nullptr, {}},
        {"Vibrato C Depth", D, 0, 1, 0.2, 0.01, lin, nullptr, {}},
        {"Filter Arrangement", L, 0, 1, 0, 1, lin, nullptr, {"Parallel", "Serial"}},
        {"Pre-Filter 1 Level", D, 0, 2, 0, 0.01, lin, setDisplayTextForDB, {}},
        {"Pre-Filter 2 Level", D, 0, 2, 1, 0.01, lin, setDisplayTextForDB, {}},
        {"VCF Level", D, 0, 2, 0, 0.01, lin, setDisplayTextForDB, {}},
        {"Raw Signal Level", D, 0, 2, 0, 0.01, lin, setDisplayTextForDB, {}},
        {"Organ+Strings Filter Level", D, 0, 2, 0, 0.01, lin, setDisplayTextForDB, {}},
        {"Chorus Filter Level", D, 0, 2, 0, 0.01, lin, setDisplayTextForDB, {}},
        {"Direct Level", D, 0, 2, 1, 0.01, lin, setDisplayTextForDB, {}},
        {"Pre-Filter 1 Shift", D, -4, 4, -1, 0.01, lin, setDisplayTextForShift, {}},
        {"Pre-Filter 1 Q", D, 0.5, 10, 4.2, 0.01, lin, nullptr, {}},
        {"Pre-Filter 2 Shift", D, -4, 4, 0.5, 0.01, lin, setDisplayTextForShift, {}},
        {"Organ+Strings Filter Frequency", D, 500, 12000, 9600, 1, p4, nullptr, {}},
        {"Chorus Filter Frequency", D, 500, 12000, 1160, 1, p4, nullptr, {}},
        {"Chorus Filter Q", D, 0.5, 10, 0.7071067811865476, 0.01, lin, nullptr, {}},
        {"VCF Type", L, 0, 1, 0, 1, lin, nullptr, {"Lowpass", "Highpass"}},
        {"VCF Cutoff", D, 0, 1, 1, 0.01, p05, setDisplayTextForFrequency, {}},
        {"VCF Peak", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"VCF Key Track", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"VCF EG Intensity", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"VCF EG Attack", D, 0, 1, 0.1, 0.01, lin, nullptr, {}},
        {"VCF EG Decay", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"VCF EG Sustain", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"VCF EG Release", D, 0, 1, 0.2, 0.01, lin, nullptr, {}},
        {"VCA Decay", D, 0, 1, 0, 0.01, lin, nullptr, {}},
        {"VCA Sustain", D, 0, 1, 1, 0.01, lin, nullptr, {}},
        {"VCA Release", D, 0, 1, 0.2, 0.01, lin, nullptr, {}},
        {"Modulator Destination",
         L,
         0,
         kNumModDestinations - 1,
         0,
         1,
         lin,
         nullptr,
         {"VCF", "Pre-Filter 1", "Pre-Filter 2", "Organ + Strings Filter", "Chorus Filter"}},
        {"Modulator Source", L, 0, 1, 0, 1, lin, nullptr, {"LFO", "Modulation Wheel"}},
        {"Modulator Rate", D, 0, 25, 0.03, 0.01, p4, nullptr, {}},
        {"Modulator Depth", D, 0, 1, 0, 0.01, lin, nullptr, {}},
    };
    return rows;
}

} // namespace

// Indices from kReservedFirst up to kNumParams get a placeholder 0..1 integer. Every lower index
// is set up from its table row.
void TARN::initParameters()
{
    const std::vector<ParamRow>& rows = parameterTable();
    for (int i = 0; i < kNumParams; ++i)
    {
        IParam* param = GetParam(i);
        if (i >= kReservedFirst)
        {
            param->InitInt("reserved", 0, 0, 1);
            continue;
        }
        const ParamRow& row = rows[static_cast<size_t>(i)];
        switch (row.kind)
        {
        case Kind::Int:
            param->InitInt(row.name, static_cast<int>(row.defaultValue), static_cast<int>(row.min),
                           static_cast<int>(row.max));
            break;
        case Kind::List:
            // The item list alone sets the range, so a List row's min, max and step go unused.
            param->InitEnum(row.name, static_cast<int>(row.defaultValue), row.items);
            break;
        case Kind::Double:
            // Linear rows use the short overload. The others pass an empty label, no flags and an
            // empty group, so that the shape argument can be given.
            if (row.curve == Curve::Linear)
                param->InitDouble(row.name, row.defaultValue, row.min, row.max, row.step);
            else
                param->InitDouble(row.name, row.defaultValue, row.min, row.max, row.step, "", 0, "",
                                  IParam::ShapePowCurve(row.curve == Curve::Pow4 ? 4.0 : 0.5));
            break;
        }
    }
    // Display functions are installed once every parameter exists.
    for (int i = 0; i < kReservedFirst; ++i)
    {
        // A null display keeps the framework's text. Reserved parameters never get one, because
        // the loop stops at kReservedFirst.
        if (DisplayFn display = rows[static_cast<size_t>(i)].display)
            GetParam(i)->SetDisplayFunc(display);
    }
}

// Puts every parameter, reserved ones included, at its default. It names the current program
// "Init" and then tells the editor side the new values.
void TARN::initProgram()
{
    for (int i = 0; i < kNumParams; ++i)
    {
        const double normalized = GetParam(i)->GetDefault(true);
        SetParameterValue(i, normalized);
        // The tweak snapshot takes the same normalised defaults, so tweak mode starts from the
        // Init sound and not from the previous program.
        mTweak.setSnapshot(i, normalized);
    }
    // Runs after every value is set, so the program is stored with all the defaults.
    ModifyCurrentPreset("Init");
    // The values are sent in a separate pass once everything is set, reading each parameter's
    // final normalised value from mParams.
    for (int i = 0; i < kNumParams; ++i)
        SendParameterValueFromDelegate(i, mParams[static_cast<size_t>(i)]->GetNormalized(), true);
}
