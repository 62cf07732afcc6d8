#pragma once

// The toolkit's small value types: rectangles, colours, blends, text styles, mouse modifiers
// and the enumerations shared by the context, the controls and the platform layer.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace iplug
{
namespace igraphics
{

// A rectangle in layout units. Empty when all four edges are 0.
struct IRECT
{
    float L = 0.f;
    float T = 0.f;
    float R = 0.f;
    float B = 0.f;

    IRECT() = default;
    IRECT(float l, float t, float r, float b) : L(l), T(t), R(r), B(b) {}

    // The rectangle of size w x h with its top-left corner at (x, y).
    static IRECT MakeXYWH(float x, float y, float w, float h) { return IRECT(x, y, x + w, y + h); }

    float W() const { return R - L; }
    float H() const { return B - T; }
    float MW() const { return 0.5f * (L + R); }
    float MH() const { return 0.5f * (T + B); }

    bool Empty() const { return L == 0.f && T == 0.f && R == 0.f && B == 0.f; }
    bool Contains(float x, float y) const { return !Empty() && x >= L && x < R && y >= T && y < B; }
    // True when the two rectangles share some area.
    bool Intersects(const IRECT& rhs) const
    {
        return !Empty() && !rhs.Empty() && L < rhs.R && rhs.L < R && T < rhs.B && rhs.T < B;
    }

    bool operator==(const IRECT& rhs) const
    {
        return L == rhs.L && T == rhs.T && R == rhs.R && B == rhs.B;
    }
    bool operator!=(const IRECT& rhs) const { return !(*this == rhs); }

    // The other rectangle if either is empty, else the bounding box of both.
    IRECT Union(const IRECT& rhs) const
    {
        if (Empty()) return rhs;
        if (rhs.Empty()) return *this;
        return IRECT(std::min(L, rhs.L), std::min(T, rhs.T), std::max(R, rhs.R),
                     std::max(B, rhs.B));
    }

    IRECT Intersect(const IRECT& rhs) const
    {
        if (!Intersects(rhs)) return IRECT();
        return IRECT(std::max(L, rhs.L), std::max(T, rhs.T), std::min(R, rhs.R),
                     std::min(B, rhs.B));
    }

    IRECT GetPadded(float amount) const
    {
        return IRECT(L - amount, T - amount, R + amount, B + amount);
    }
    IRECT GetPadded(float l, float t, float r, float b) const
    {
        return IRECT(L + l, T + t, R + r, B + b);
    }
    IRECT GetTranslated(float x, float y) const { return IRECT(L + x, T + y, R + x, B + y); }
    IRECT GetScaled(float scale) const { return IRECT(L * scale, T * scale, R * scale, B * scale); }

    // A w x h rectangle centred in this one.
    IRECT GetCentredInside(float w, float h) const
    {
        const float l = MW() - 0.5f * w;
        const float t = MH() - 0.5f * h;
        return IRECT(l, t, l + w, t + h);
    }

    // The smallest rectangle of whole units that holds this one.
    IRECT GetPixelAligned() const
    {
        return IRECT(std::floor(L), std::floor(T), std::ceil(R), std::ceil(B));
    }
    // As GetPixelAligned, for a grid of `scale` pixels per unit.
    IRECT GetPixelAligned(float scale) const
    {
        return GetScaled(scale).GetPixelAligned().GetScaled(1.f / scale);
    }
};

// A list of rectangles, used for the dirty areas of one frame.
class IRECTList
{
public:
    void Add(const IRECT& rect) { mRects.push_back(rect); }
    void Clear() { mRects.clear(); }
    int Size() const { return static_cast<int>(mRects.size()); }
    const IRECT& Get(int idx) const { return mRects[static_cast<size_t>(idx)]; }
    bool Intersects(const IRECT& rect) const
    {
        for (const IRECT& r : mRects)
        {
            if (r.Intersects(rect)) return true;
        }
        return false;
    }
    IRECT Bounds() const
    {
        IRECT bounds;
        for (const IRECT& r : mRects)
            bounds = bounds.Union(r);
        return bounds;
    }

private:
    std::vector<IRECT> mRects;
};

// A colour: alpha, red, green, blue, each 0..255.
struct IColor
{
    int A = 255;
    int R = 0;
    int G = 0;
    int B = 0;

    IColor() = default;
    IColor(int a, int r, int g, int b) : A(a), R(r), G(g), B(b) {}

    bool operator==(const IColor& rhs) const
    {
        return A == rhs.A && R == rhs.R && G == rhs.G && B == rhs.B;
    }
    bool operator!=(const IColor& rhs) const { return !(*this == rhs); }
};

const IColor COLOR_TRANSPARENT(0, 0, 0, 0);
const IColor COLOR_TRANSLUCENT(10, 0, 0, 0);
const IColor COLOR_BLACK(255, 0, 0, 0);
const IColor COLOR_WHITE(255, 255, 255, 255);
const IColor COLOR_GRAY(255, 127, 127, 127);
const IColor COLOR_LIGHT_GRAY(255, 240, 240, 240);
const IColor COLOR_MID_GRAY(255, 200, 200, 200);
const IColor COLOR_DARK_GRAY(255, 70, 70, 70);
const IColor COLOR_RED(255, 255, 0, 0);
const IColor COLOR_GREEN(255, 0, 255, 0);
const IColor COLOR_BLUE(255, 0, 0, 255);
const IColor COLOR_YELLOW(255, 255, 255, 0);
const IColor COLOR_ORANGE(255, 255, 127, 0);

const IColor DEFAULT_BGCOLOR = COLOR_TRANSPARENT;
const IColor DEFAULT_TEXT_FGCOLOR = COLOR_BLACK;
const IColor DEFAULT_TEXTENTRY_BGCOLOR = COLOR_WHITE;
const IColor DEFAULT_TEXTENTRY_FGCOLOR = COLOR_BLACK;

enum EBlend
{
    kBlendDefault = 0, // source over
    kBlendClobber,     // source replaces the destination
    kBlendAdd,
};

// How a drawing operation is composited: a method and an opacity 0..1.
struct IBlend
{
    EBlend mMethod = kBlendDefault;
    float mWeight = 1.f;

    IBlend() = default;
    IBlend(EBlend method, float weight = 1.f) : mMethod(method), mWeight(weight) {}
};

enum EAlign
{
    kAlignNear = 0,
    kAlignCenter = 1,
    kAlignFar = 2,
};

enum EVAlign
{
    kVAlignTop = 0,
    kVAlignMiddle = 1,
    kVAlignBottom = 2,
};

constexpr int kMaxFontIdLength = 64; // bytes including the terminator
constexpr float kDefaultFontSize = 14.f;
constexpr const char* kDefaultFont = "Roboto-Regular";

// A text style: font identifier, size in layout units, colours and alignment.
struct IText
{
    char mFont[kMaxFontIdLength] = {};
    float mSize = kDefaultFontSize;
    IColor mFGColor = DEFAULT_TEXT_FGCOLOR;
    IColor mTextEntryBGColor = DEFAULT_TEXTENTRY_BGCOLOR;
    IColor mTextEntryFGColor = DEFAULT_TEXTENTRY_FGCOLOR;
    float mAngle = 0.f; // degrees
    EAlign mAlign = kAlignCenter;
    EVAlign mVAlign = kVAlignMiddle;

    IText() { SetFont(kDefaultFont); }
    IText(float size, const IColor& color = DEFAULT_TEXT_FGCOLOR, const char* font = nullptr,
          EAlign align = kAlignCenter, EVAlign valign = kVAlignMiddle, float angle = 0.f,
          const IColor& entryBG = DEFAULT_TEXTENTRY_BGCOLOR,
          const IColor& entryFG = DEFAULT_TEXTENTRY_FGCOLOR)
        : mSize(size), mFGColor(color), mTextEntryBGColor(entryBG), mTextEntryFGColor(entryFG),
          mAngle(angle), mAlign(align), mVAlign(valign)
    {
        SetFont(font ? font : kDefaultFont);
    }

    void SetFont(const char* font)
    {
        std::strncpy(mFont, font ? font : "", kMaxFontIdLength - 1);
        mFont[kMaxFontIdLength - 1] = '\0';
    }
};

// Mouse buttons and modifier keys of one mouse event.
struct IMouseMod
{
    bool L = false; // left button
    bool R = false; // right button
    bool S = false; // shift
    bool C = false; // control
    bool A = false; // alt
    long touchID = 0;
    float touchRadius = 0.f;

    IMouseMod() = default;
    IMouseMod(bool l, bool r = false, bool s = false, bool c = false, bool a = false)
        : L(l), R(r), S(s), C(c), A(a)
    {
    }
};

enum ECursor
{
    kArrowCursor = 0,
    kHandCursor,
    kSizeNWSECursor, // diagonal resize, north-west / south-east
    kIBeamCursor,
};

// What dragging the corner resizer changes.
enum EUIResizerMode
{
    kUIResizerScale = 0, // the draw scale; the layout size stays
    kUIResizerSize = 1,  // the layout size; the draw scale stays
};

enum EDirection
{
    kVertical = 0,
    kHorizontal = 1,
};

enum EMsgBoxType
{
    kMB_OK = 0,
    kMB_OKCANCEL = 1,
    kMB_ABORTRETRYIGNORE = 2,
    kMB_YESNOCANCEL = 3,
    kMB_YESNO = 4,
    kMB_RETRYCANCEL = 5,
};

enum EMsgBoxResult
{
    kNoResult = 0,
    kOK = 1,
    kCANCEL = 2,
    kABORT = 3,
    kRETRY = 4,
    kIGNORE = 5,
    kYES = 6,
    kNO = 7,
};

enum EFileAction
{
    kFileOpen = 0,
    kFileSave = 1,
};

// The value index of "no particular value" and the parameter index of "no parameter".
constexpr int kNoValIdx = -1;
constexpr int kNoParameter = -1;

} // namespace igraphics
} // namespace iplug
