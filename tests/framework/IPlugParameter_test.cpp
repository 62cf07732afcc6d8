/*
 * Checks IParam through its public calls: list, integer and double parameters, and how values are
 * stepped, clamped and mapped to and from the normalised 0..1 range by a shape. It also checks how
 * values become display text, how typed text becomes a value, and how long names are cut to fit.
 * Each test builds a fresh IParam, calls one Init method before anything else, then reads back the
 * value, the normalised form or the text.
 */
#include "framework/IPlugParameter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using iplug::IParam;

namespace
{

// Reads `value` as normalised when `normalized` is true and as a plain value otherwise. Returns a
// std::string copy, so the text outlives the local WDL_String and compares with EXPECT_EQ.
std::string display(const IParam& p, double value, bool normalized = false)
{
    WDL_String text;
    p.GetDisplay(value, normalized, text);
    return text.Get();
}

} // namespace

TEST(IParam, ListParameterShowsAndReadsOnlyItsItems)
{
    IParam p;
    p.InitEnum("Phaser Mode", 0, {"Normal", "Pan"});
    EXPECT_EQ(p.Type(), IParam::kTypeEnum);
    EXPECT_TRUE(p.GetStepped());
    EXPECT_EQ(display(p, 1), "Pan");
    EXPECT_EQ(p.StringToValue("Pan"), 1.0);
    EXPECT_EQ(p.StringToValue("2"), 0.0); // a list accepts only its item texts
    EXPECT_EQ(p.NDisplayTexts(), 2);

    // The label is hidden while the current value has an item text.
    WDL_String text;
    p.Set(1);
    p.GetDisplayWithLabel(text);
    EXPECT_STREQ(text.Get(), "Pan");
    EXPECT_STREQ(p.GetLabel(), "");
}

TEST(IParam, SteppedValuesRoundHalvesAwayFromZeroAndClamp)
{
    IParam p;
    p.InitInt("Switch", 0, 0, 1);
    // On the 0..1 integer range, 0.4 rounds down and 0.5 rounds up to 1. Out-of-range inputs such
    // as -3 and 7 are clamped to the minimum 0 and the maximum 1.
    struct Case
    {
        double in, stored;
    } cases[] = {{0.4, 0}, {0.5, 1}, {-3, 0}, {7, 1}};
    for (const Case& c : cases)
    {
        p.Set(c.in);
        EXPECT_EQ(p.Value(), c.stored) << c.in;
    }

    IParam list;
    list.InitEnum("Destination", 0, {"a", "b", "c", "d", "e"});
    // The five items span 0..4, so 0.6 maps to 0.6 × 4 = 2.4, which rounds to item 2.
    list.SetNormalized(0.6); // between items 2 and 3: the nearest item
    EXPECT_EQ(list.Value(), 2.0);
}

TEST(IParam, PowerCurveRoundTrip)
{
    IParam p;
    p.InitDouble("Organ+Strings Filter Frequency", 9600, 500, 12000, 1, "", 0, "",
                 IParam::ShapePowCurve(4));
    // With exponent 4 the normalised value is ((9600 − 500) / (12000 − 500))^(1/4) =
    // (9100/11500)^0.25, about 0.943. So the top of the range takes less of the travel.
    const double n = p.ToNormalized(9600);
    EXPECT_NEAR(n, std::pow(9100.0 / 11500.0, 0.25), 1e-12);
    EXPECT_NEAR(n, 0.943, 5e-4);
    // A double parameter is not stepped: the way back is exact to rounding error and shows as
    // the whole number.
    EXPECT_NEAR(p.FromNormalized(n), 9600.0, 1e-9);
    EXPECT_EQ(display(p, n, true), "9600");

    IParam root;
    // With exponent 0.5 the mapping back takes the square root, 0.25^0.5 = 0.5. This is the
    // opposite bend to the exponent-4 curve above.
    root.InitDouble("Cutoff", 1, 0, 1, 0.01, "", 0, "", IParam::ShapePowCurve(0.5));
    EXPECT_NEAR(root.FromNormalized(0.25), 0.5, 1e-12); // the upper part gets the travel
    EXPECT_NEAR(root.ToNormalized(0.5), 0.25, 1e-12);
}

TEST(IParam, NormalizedValuesAreClippedToTheUnitRange)
{
    IParam p;
    p.InitDouble("Level", 1, 0, 2, 0.01);
    // 5 on the 0..2 range would be 2.5 and -5 would be -2.5. Both are clipped to 1 and 0.
    EXPECT_EQ(p.ToNormalized(5), 1.0);
    EXPECT_EQ(p.ToNormalized(-5), 0.0);
    EXPECT_EQ(p.FromNormalized(2.0), 2.0);
    // The default of 1 sits halfway along 0..2.
    EXPECT_EQ(p.GetDefault(true), 0.5);
}

TEST(IParam, DisplayPrecisionFollowsTheStep)
{
    struct Case
    {
        double step;
        int precision;
    } cases[] = {{1, 0}, {5, 0}, {0.5, 1}, {0.01, 2}, {0.25, 2}, {0.001, 3}, {1e-7, 6}};
    for (const Case& c : cases)
    {
        IParam p;
        p.InitDouble("x", 0, 0, 10, c.step);
        EXPECT_EQ(p.GetDisplayPrecision(), c.precision) << c.step;
    }
}

TEST(IParam, DefaultTextForms)
{
    IParam transpose;
    transpose.InitInt("Transpose", 0, -12, 12);
    EXPECT_EQ(display(transpose, -12), "-12");
    // Negative zero prints as "0", not "-0".
    EXPECT_EQ(display(transpose, -0.0), "0");

    IParam level;
    level.InitDouble("Level", 0, -1, 1, 0.01);
    EXPECT_EQ(display(level, -0.0), "0.00"); // no negative zero
    EXPECT_EQ(display(level, 0.5), "0.50");
    EXPECT_EQ(display(level, 0.5, true), "0.00"); // normalised 0.5 is plain 0

    IParam signedLevel;
    // With the sign flag, positive values get a '+' and zero gets none.
    signedLevel.InitDouble("Gain", 0, -1, 1, 0.1, "", IParam::kFlagSignDisplay);
    EXPECT_EQ(display(signedLevel, 0.5), "+0.5");
    EXPECT_EQ(display(signedLevel, 0), "0.0");

    IParam negated;
    // The negate flag flips the sign both ways: shown text is negated, and typed text is negated
    // back into a value.
    negated.InitDouble("Depth", 0, -10, 10, 1, "", IParam::kFlagNegateDisplay);
    EXPECT_EQ(display(negated, 3), "-3");
    EXPECT_EQ(negated.StringToValue("3"), -3.0);
}

TEST(IParam, DisplayFunctionWinsOverEveryOtherForm)
{
    IParam p;
    p.InitDouble("Level", 1, 0, 2, 0.01);
    p.SetDisplayFunc([](double v, WDL_String& text) { text.SetFormatted(32, "<%g>", v); });
    EXPECT_EQ(display(p, 0.5), "<0.5>");
    // A normalised 0.5 on 0..2 is first turned into the plain value 1. So the display function
    // only ever sees plain values.
    EXPECT_EQ(display(p, 0.5, true), "<1>");
}

TEST(IParam, TextEntryTakesTheLeadingDecimalNumber)
{
    IParam p;
    p.InitDouble("Level", 1, 0, 2, 0.01);
    // Only a leading decimal number is taken: leading spaces are skipped and trailing text
    // ignored. Results are clamped to 0..2. Text with no such number, "nan", "inf" and hex floats
    // all give 0. Exponent form is accepted.
    struct Case
    {
        const char* text;
        double value;
    } cases[] = {{"1.5", 1.5}, {"  0.25dB", 0.25}, {"abc", 0},       {"", 0},
                 {"7", 2},     {"-3", 0},          {"1e-1", 0.1},    {"nan", 0},
                 {"inf", 0},   {"0x1p0", 0},       {".5 volts", 0.5}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(p.StringToValue(c.text), c.value) << c.text;
}

TEST(IParam, InitDoubleRaisesMaxToMinPlusStep)
{
    IParam p;
    // A maximum of 2 below the minimum of 3 is raised to min + step = 3.5.
    p.InitDouble("x", 0, 3, 2, 0.5);
    EXPECT_EQ(p.GetMax(), 3.5);
}

TEST(IParam, NaNNeverBecomesTheValue)
{
    IParam p;
    p.InitDouble("Level", 1, 0, 2, 0.01);
    // A NaN set leaves the previous value 1 in place.
    p.Set(std::nan(""));
    EXPECT_EQ(p.Value(), 1.0);
    p.SetNormalized(std::nan(""));
    EXPECT_FALSE(std::isnan(p.Value()));
}

TEST(IParam, LongTextsAreCutToTheFieldAtACharacterBoundary)
{
    IParam p;
    // 30 ASCII bytes then a two-byte character: it would straddle the terminator.
    p.InitDouble("Organ+Strings Filter Frequenc\xC3\xA9!", 0, 0, 1, 0.01);
    // 29 ASCII bytes plus the two-byte character make 31 bytes, which fit, so only "!" is cut.
    EXPECT_STREQ(p.GetName(), "Organ+Strings Filter Frequenc\xC3\xA9");
    IParam q;
    // 30 bytes leave room for one more byte before the terminator. So the whole two-byte character
    // is dropped rather than half of it.
    q.InitDouble("123456789012345678901234567890\xC3\xA9", 0, 0, 1, 0.01);
    EXPECT_STREQ(q.GetName(), "123456789012345678901234567890");
}
