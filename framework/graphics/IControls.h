#pragma once

// The stock controls: the interaction behaviour (press, toggle, drag, wheel) lives in the
// *Base classes; the bitmap classes add film-strip drawing.

#include "framework/graphics/IControl.h"

namespace iplug
{
namespace igraphics
{

// A film strip that shows its value; one frame at (x, y).
class IBitmapControl : public IControl, public IBitmapBase
{
public:
    IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                   EBlend blend = kBlendDefault);
    IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter,
                   EBlend blend = kBlendDefault);

    void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
    void OnRescale() override;
};

// A string on a background colour. The string is not drawn while it is being edited.
class ITextControl : public IControl
{
public:
    ITextControl(const IRECT& bounds, const char* str = "", const IText& text = IText(),
                 const IColor& bgColor = DEFAULT_BGCOLOR, bool setBoundsBasedOnString = false);

    void Draw(IGraphics& g) override;
    void OnInit() override;

    void SetStr(const char* str);
    const char* GetStr() const { return mStr.Get(); }
    void SetBoxColor(const IColor& color) { mBGColor = color; }

protected:
    WDL_String mStr;
    IColor mBGColor;
    bool mSetBoundsBasedOnString;
};

// A switch of N states. A bound parameter sets N to (int)(max - min) + 1 in OnInit. Each
// press advances one state (with two states it toggles) and wraps to 0 after the last; a
// double click counts as a press.
class ISwitchControlBase : public IControl
{
public:
    ISwitchControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                       IActionFunction action = nullptr, int numStates = 2);

    void OnInit() override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;

    int GetNumStates() const { return mNumStates; }

protected:
    int mNumStates;
};

// A switch whose states are the frames of a film strip; one frame at (x, y).
class IBSwitchControl : public ISwitchControlBase, public IBitmapBase
{
public:
    IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter);
    IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter);

    void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
    void OnRescale() override;
    // The value grows by 1 / (N - 1) (by 1 when N < 2) and wraps to 0 above 1.001.
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
};

// A knob: dragging along its direction changes the value, the full travel being `gearing`
// times the target rectangle's height (or width); shift or control make it ten times finer.
// Stepped parameters snap to their step. The wheel moves one step, or 1% (0.1% fine).
class IKnobControlBase : public IControl
{
public:
    IKnobControlBase(const IRECT& bounds, int paramIdx = kNoParameter,
                     EDirection direction = kVertical, double gearing = 4.0);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const IMouseMod& mod, float d) override;

    static bool IsFineControl(const IMouseMod& mod) { return mod.S || mod.C; }

    void SetGearing(double gearing) { mGearing = gearing; }
    double GetGearing() const { return mGearing; }
    EDirection GetDirection() const { return mDirection; }
    void SetHideCursorOnDrag(bool hide) { mHideCursorOnDrag = hide; }
    bool GetHideCursorOnDrag() const { return mHideCursorOnDrag; }
    bool GetMouseDown() const { return mMouseDown; }

protected:
    // `value` snapped to the step of a stepped bound parameter; unchanged otherwise.
    double SnapToStep(double value) const;

    double mGearing;
    EDirection mDirection;
    bool mHideCursorOnDrag = true;
    bool mMouseDown = false;
    double mMouseDragValue = 0.0; // the unsnapped value the drag has reached
};

// A knob drawn from a film strip; one frame at (x, y).
class IBKnobControl : public IKnobControlBase, public IBitmapBase
{
public:
    IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx = kNoParameter,
                  EDirection direction = kVertical, double gearing = 4.0);
    IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx = kNoParameter,
                  EDirection direction = kVertical, double gearing = 4.0);

    void Draw(IGraphics& g) override { DrawBitmap(g, *this); }
    void OnRescale() override;
};

// A push button: a press sets the value to 1.
class IButtonControlBase : public IControl
{
public:
    explicit IButtonControlBase(const IRECT& bounds, IActionFunction action = nullptr);

    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
};

// The square in the window's bottom-right corner that resizes the window when dragged and
// returns it to its initial size on a double click.
class ICornerResizerControl : public IControl
{
public:
    ICornerResizerControl(const IRECT& graphicsBounds, float size,
                          const IColor& color = COLOR_TRANSLUCENT,
                          const IColor& mouseOverColor = COLOR_BLACK,
                          const IColor& dragColor = COLOR_BLACK);

    void Draw(IGraphics& g) override;
    // Keeps the square `size` platform units wide at any draw scale.
    void OnRescale() override;
    void OnMouseDown(float x, float y, const IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const IMouseMod& mod) override;
    void OnMouseOut() override;

    float GetSize() const { return mSize; }
    const IRECT& GetInitialGraphicsBounds() const { return mInitialGraphicsBounds; }

protected:
    float mSize;
    IRECT mInitialGraphicsBounds;
    IColor mColor;
    IColor mMouseOverColor;
    IColor mDragColor;
    ECursor mPrevCursor = kArrowCursor;
};

} // namespace igraphics
} // namespace iplug
