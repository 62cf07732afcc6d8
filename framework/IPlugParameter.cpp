/*
 * Implements IParam: fixed text fields, normalisation shapes, value constraining, display and
 * parsing. Writes go through Set or SetNormalized, then FromNormalized, the shape and finally
 * Constrain, so stored values are clamped and stepped. ToNormalized runs the other way: it
 * constrains first, then clamps the shape's result to 0..1. InitInt and InitEnum set the type and
 * then call InitDouble, which sets a type only when none is set yet.
 */
#include "framework/IPlugParameter.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace iplug
{

void CopyTextField(char* field, int size, const char* text)
{
    if (!text) text = "";
    int n = static_cast<int>(std::strlen(text));
    // The loop tests the byte just past the cut: a UTF-8 continuation byte there means a character
    // straddles the cut. For example, size 4 and "abé" (4 bytes) give n 3, text[3] is a
    // continuation byte, so "ab" is copied.
    if (n > size - 1)
    {
        n = size - 1;
        // Never leave half of a multi-byte character at the end.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(field, text, static_cast<size_t>(n));
    field[n] = '\0';
}

namespace
{

// The text's leading decimal number (white space, sign, digits, point, exponent), 0 when there
// is none. Unlike strtod alone it takes no "inf", "nan" or hexadecimal forms.
double LeadingDecimalNumber(const char* text)
{
    const char* p = text;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v')
        ++p;
    const char* start = p;
    // The sign is kept in the copied text because copying starts at `start`, before the sign.
    if (*p == '+' || *p == '-') ++p;
    const bool digitsBefore = std::isdigit(static_cast<unsigned char>(*p)) != 0;
    const bool digitsAfterPoint = *p == '.' && std::isdigit(static_cast<unsigned char>(p[1])) != 0;
    // A number must start with a digit, or with a point followed by a digit: "-x" and "." give 0.
    if (!digitsBefore && !digitsAfterPoint) return 0.0;
    // Only decimal digits may follow: cut the text at the first character strtod would read
    // as part of a hexadecimal or special form.
    char buffer[64];
    int n = 0;
    // The copy stops at the first other character or after 63 characters. "0x1A" is cut to "0" and
    // "-.5dB" to "-.5".
    for (const char* q = start; *q && n < static_cast<int>(sizeof(buffer)) - 1; ++q)
    {
        const char c = *q;
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == 'e' || c == 'E' ||
              c == '+' || c == '-'))
            break;
        buffer[n++] = c;
    }
    buffer[n] = '\0';
    return std::strtod(buffer, nullptr);
}

} // namespace

double IParam::ShapeLinear::NormalizedToValue(double n, const IParam& p) const
{
    return p.GetMin() + p.GetRange() * n;
}

double IParam::ShapeLinear::ValueToNormalized(double v, const IParam& p) const
{
    return (v - p.GetMin()) / p.GetRange();
}

double IParam::ShapePowCurve::NormalizedToValue(double n, const IParam& p) const
{
    return p.GetMin() + p.GetRange() * std::pow(n, mShape);
}

double IParam::ShapePowCurve::ValueToNormalized(double v, const IParam& p) const
{
    // This inverts the curve: with exponent 2, a value a quarter of the way up the range gives
    // 0.5.
    return std::pow((v - p.GetMin()) / p.GetRange(), 1.0 / mShape);
}

IParam::IParam() : mShape(new ShapeLinear) {}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal,
                        double step, const char* label, int flags, const char* group,
                        const Shape& shape, EParamUnit unit, DisplayFunc displayFunc)
{
    if (mType == kTypeNone) mType = kTypeDouble;

    CopyTextField(mName, kMaxParamNameLength, name);
    CopyTextField(mLabel, kMaxParamNameLength, label);
    CopyTextField(mParamGroup, kMaxParamNameLength, group);

    mMin = minVal;
    // The range is kept at least one step wide: min 5, max 5 and step 1 give max 6.
    mMax = std::max(minVal + step, maxVal);
    mStep = step;
    mDefault = defaultVal;
    mUnit = unit;
    mFlags = flags;
    mDisplayFunction = std::move(displayFunc);

    // This must follow the range, step, flags and default assignments because Constrain reads
    // them. mDefault itself stays unconstrained.
    mValue.store(Constrain(defaultVal), std::memory_order_relaxed);
    mDisplayPrecision = PrecisionFromStep(step);

    // Cloning lets the caller's shape, often the default temporary, go away. Init runs after the
    // range is set.
    mShape.reset(shape.Clone());
    mShape->Init(*this);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label,
                     int flags, const char* group)
{
    // Setting the type first means InitDouble keeps kTypeInt.
    if (mType == kTypeNone) mType = kTypeInt;
    InitDouble(name, defaultVal, minVal, maxVal, 1.0, label, flags | kFlagStepped, group,
               ShapeLinear(), kUnitCustom);
}

void IParam::InitEnum(const char* name, int defaultVal, const std::vector<const char*>& items,
                      int flags, const char* group)
{
    if (mType == kTypeNone) mType = kTypeEnum;
    const int count = static_cast<int>(items.size());
    // Items map to 0..count-1. With a single item the step rule makes the maximum 1.
    InitDouble(name, defaultVal, 0.0, count - 1, 1.0, "", flags | kFlagStepped, group,
               ShapeLinear(), kUnitCustom);
    for (int i = 0; i < count; ++i)
        SetDisplayText(i, items[static_cast<size_t>(i)]);
}

// A whole step shows no decimals; otherwise as many decimals as it takes to make it whole.
int IParam::PrecisionFromStep(double step)
{
    if (step == std::floor(step)) return 0;
    double product = step;
    // For step 0.25 the products are 2.5 and then 25, giving precision 2. Steps that are never
    // whole by the fifth decimal get 6.
    for (int precision = 1; precision <= 5; ++precision)
    {
        product *= 10.0;
        if (product == std::floor(product)) return precision;
    }
    return 6;
}

double IParam::Constrain(double value) const
{
    if (std::isnan(value))
        value = mDefault; // a NaN from a host or a file must not reach the engine
    // Steps count from zero, not from mMin. With step 1, 2.5 becomes 3 and -2.5 becomes -3, then
    // the clamp applies.
    if (GetStepped()) value = std::round(value / mStep) * mStep; // halves away from zero
    return std::min(std::max(value, mMin), mMax);
}

double IParam::ToNormalized(double value) const
{
    // Constraining first sends out-of-range values to the ends of the curve.
    const double n = mShape->ValueToNormalized(Constrain(value), *this);
    return std::min(std::max(n, 0.0), 1.0);
}

double IParam::FromNormalized(double normalized) const
{
    return Constrain(mShape->NormalizedToValue(normalized, *this));
}

void IParam::GetDisplay(double value, bool normalized, WDL_String& text, bool withDisplayText) const
{
    // The display function and the display texts always receive plain values.
    if (normalized) value = FromNormalized(value);

    if (mDisplayFunction)
    {
        mDisplayFunction(value, text);
        return;
    }

    if (withDisplayText)
    {
        const char* displayText = GetDisplayText(value);
        if (displayText[0] != '\0')
        {
            text.Set(displayText);
            return;
        }
    }

    double d = (mFlags & kFlagNegateDisplay) ? -value : value;
    // -0.0 compares equal to 0.0, so this assignment replaces it with +0.0.
    if (d == 0.0) d = 0.0; // no "-0"

    // Zero precision rounds to an integer. The sign flag applies only with decimals and a nonzero
    // value, so precision 2 and 1.5 show "+1.50".
    if (mDisplayPrecision == 0)
        text.SetFormatted(kMaxParamNameLength, "%d", static_cast<int>(std::round(d)));
    else if ((mFlags & kFlagSignDisplay) && d != 0.0)
    {
        char format[16];
        std::snprintf(format, sizeof(format), "%%+.%df", mDisplayPrecision);
        text.SetFormatted(kMaxParamNameLength, format, d);
    }
    else
        text.SetFormatted(kMaxParamNameLength, "%.*f", mDisplayPrecision, d);
}

void IParam::GetDisplayWithLabel(WDL_String& text, bool withDisplayText) const
{
    GetDisplay(text, withDisplayText);
    const char* label = GetLabel();
    if (label[0] != '\0')
    {
        text.Append(" ");
        text.Append(label);
    }
}

const char* IParam::GetLabel() const
{
    // The value is truncated to an int for the lookup. A parameter that is showing a display text
    // shows no label.
    const char* displayText = GetDisplayText(static_cast<int>(Value()));
    return displayText[0] != '\0' ? "" : mLabel;
}

const char* IParam::GetDisplayText(double value) const
{
    for (const DisplayText& entry : mDisplayTexts)
    {
        // Matching uses exact equality, and the first matching entry wins when values repeat.
        if (entry.mValue == value) return entry.mText;
    }
    return "";
}

const char* IParam::GetDisplayTextAtIdx(int idx, double* value) const
{
    // An out-of-range index returns "" and leaves *value untouched.
    if (idx < 0 || idx >= NDisplayTexts()) return "";
    const DisplayText& entry = mDisplayTexts[static_cast<size_t>(idx)];
    if (value) *value = entry.mValue;
    return entry.mText;
}

void IParam::SetDisplayText(double value, const char* text)
{
    DisplayText entry{value, {}};
    CopyTextField(entry.mText, kMaxParamNameLength, text);
    mDisplayTexts.push_back(entry);
}

double IParam::StringToValue(const char* text) const
{
    if (!text) text = "";
    // Exact text matches come first. A bool or enum parameter with no match returns 0.0 without
    // constraining.
    for (const DisplayText& entry : mDisplayTexts)
    {
        if (std::strcmp(entry.mText, text) == 0) return entry.mValue;
    }
    if (mType == kTypeBool || mType == kTypeEnum) return 0.0;

    double value = LeadingDecimalNumber(text);
    // This undoes the display negation, so "-3" typed into a negated parameter becomes 3 before it
    // is constrained.
    if (mFlags & kFlagNegateDisplay) value = -value;
    return Constrain(value);
}

} // namespace iplug
