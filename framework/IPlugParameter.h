#pragma once

#include "framework/IPlugConstants.h"
#include "framework/WDL_String.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace iplug
{

// One plug-in parameter: a named plain value with a range, a step, a default, a shape that
// maps it to the normalised 0..1 value hosts and controls exchange, and text rules.
//
// Threads: the value is atomic and may be read and written from any thread. Everything else
// is written only while the parameter is initialised, before it is shared.
class IParam
{
public:
    enum EParamType
    {
        kTypeNone = 0,
        kTypeBool = 1,
        kTypeInt = 2,
        kTypeEnum = 3,
        kTypeDouble = 4,
    };

    enum EFlags
    {
        kFlagsNone = 0,
        kFlagCannotAutomate = 1,
        kFlagStepped = 2,
        kFlagNegateDisplay = 4,
        kFlagSignDisplay = 8,
    };

    using DisplayFunc = std::function<void(double value, WDL_String& text)>;

    // Base of the normalisation curves.
    struct Shape
    {
        virtual ~Shape() = default;
        virtual Shape* Clone() const = 0;
        virtual void Init(const IParam&) {}
        virtual int GetDisplayType() const = 0;
        virtual double NormalizedToValue(double n, const IParam& p) const = 0;
        virtual double ValueToNormalized(double v, const IParam& p) const = 0;
    };

    struct ShapeLinear : Shape
    {
        Shape* Clone() const override { return new ShapeLinear(*this); }
        int GetDisplayType() const override { return 0; }
        double NormalizedToValue(double n, const IParam& p) const override;
        double ValueToNormalized(double v, const IParam& p) const override;
    };

    // min + range * n^exponent: exponent 4 gives the lower part of the range most travel.
    struct ShapePowCurve : Shape
    {
        explicit ShapePowCurve(double exponent) : mShape(exponent) {}
        Shape* Clone() const override { return new ShapePowCurve(*this); }
        int GetDisplayType() const override { return 1; }
        double NormalizedToValue(double n, const IParam& p) const override;
        double ValueToNormalized(double v, const IParam& p) const override;

        double mShape;
    };

    struct DisplayText
    {
        double mValue;
        char mText[kMaxParamNameLength];
    };

    IParam();
    IParam(const IParam&) = delete;
    IParam& operator=(const IParam&) = delete;

    // Initialisers: each is called once on a fresh parameter.
    void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                    const char* label = "", int flags = 0, const char* group = "",
                    const Shape& shape = ShapeLinear(), EParamUnit unit = kUnitCustom,
                    DisplayFunc displayFunc = nullptr);
    void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
                 int flags = 0, const char* group = "");
    void InitEnum(const char* name, int defaultVal, const std::vector<const char*>& items,
                  int flags = 0, const char* group = "");

    // Values (any thread).
    double Value() const { return mValue.load(std::memory_order_relaxed); }
    void Set(double value) { mValue.store(Constrain(value), std::memory_order_relaxed); }
    void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
    double GetNormalized() const { return ToNormalized(Value()); }
    double ToNormalized(double value) const;
    double FromNormalized(double normalized) const;
    double Constrain(double value) const;
    double GetDefault(bool normalized = false) const
    {
        return normalized ? ToNormalized(mDefault) : mDefault;
    }
    void SetToDefault() { Set(mDefault); }

    double GetMin() const { return mMin; }
    double GetMax() const { return mMax; }
    double GetRange() const { return mMax - mMin; }
    double GetStep() const { return mStep; }
    void GetBounds(double& lo, double& hi) const { lo = mMin, hi = mMax; }
    EParamType Type() const { return mType; }
    EParamUnit Unit() const { return mUnit; }
    int GetFlags() const { return mFlags; }
    bool GetStepped() const { return (mFlags & kFlagStepped) != 0; }
    bool GetCanAutomate() const { return (mFlags & kFlagCannotAutomate) == 0; }
    const char* GetName() const { return mName; }
    const char* GetGroup() const { return mParamGroup; }
    const char* GetLabel() const;
    const char* GetCustomUnit() const { return mLabel; }
    int GetDisplayPrecision() const { return mDisplayPrecision; }
    void SetDisplayPrecision(int precision) { mDisplayPrecision = precision; }
    const Shape& GetShape() const { return *mShape; }

    // Text.
    void GetDisplay(double value, bool normalized, WDL_String& text,
                    bool withDisplayText = true) const;
    void GetDisplay(WDL_String& text, bool withDisplayText = true) const
    {
        GetDisplay(Value(), false, text, withDisplayText);
    }
    void GetDisplayWithLabel(WDL_String& text, bool withDisplayText = true) const;
    const char* GetDisplayText(double value) const;
    int NDisplayTexts() const { return static_cast<int>(mDisplayTexts.size()); }
    const char* GetDisplayTextAtIdx(int idx, double* value = nullptr) const;
    void SetDisplayText(double value, const char* text);
    void SetDisplayFunc(DisplayFunc func) { mDisplayFunction = std::move(func); }
    double StringToValue(const char* text) const;

private:
    static int PrecisionFromStep(double step);

    EParamType mType = kTypeNone;
    EParamUnit mUnit = kUnitCustom;
    std::atomic<double> mValue{0.0};
    double mMin = 0.0;
    double mMax = 1.0;
    double mStep = 1.0;
    double mDefault = 0.0;
    int mDisplayPrecision = 0;
    int mFlags = 0;
    char mName[kMaxParamNameLength] = {};
    char mLabel[kMaxParamNameLength] = {};
    char mParamGroup[kMaxParamNameLength] = {};
    std::unique_ptr<Shape> mShape;
    DisplayFunc mDisplayFunction;
    std::vector<DisplayText> mDisplayTexts;
};

// Copies text into a fixed field of `size` bytes; longer texts are cut at a character
// boundary so that the field always holds valid UTF-8 and a terminator.
void CopyTextField(char* field, int size, const char* text);

} // namespace iplug
