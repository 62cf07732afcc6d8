/*
 * Implements the stock controls, most of which follow one pattern: a mouse or wheel handler
 * computes a new normalised value, writes it with SetValue, then calls SetDirty(true), which
 * clamps it and reports it to the delegate and the action. The release handlers call
 * SetDirty(false), which redraws without reporting again. The film-strip controls draw through
 * IBitmapBase and reload their strip in OnRescale, which the context calls while attaching and
 * again whenever the scale changes. The corner resizer only starts the resize gesture; the context
 * carries out the drag.
 */
#include "framework/graphics/IControls.h"

#include "framework/graphics/IGraphics.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace iplug
{
namespace igraphics
{

namespace
{

// The rectangle of a single frame at (x, y), so a strip's control covers one frame and not the
// whole strip.
IRECT FrameAt(float x, float y, const IBitmap& bitmap)
{
    return IRECT::MakeXYWH(x, y, static_cast<float>(bitmap.FW()), static_cast<float>(bitmap.FH()));
}

} // namespace

// IBitmapControl

IBitmapControl::IBitmapControl(float x, float y, const IBitmap& bitmap, int paramIdx, EBlend blend)
    : IBitmapControl(FrameAt(x, y, bitmap), bitmap, paramIdx, blend)
{
}

// The blend method is written after IControl's constructor has set up mBlend, so it overrides that
// default.
IBitmapControl::IBitmapControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx,
                               EBlend blend)
    : IControl(bounds, paramIdx), IBitmapBase(bitmap)
{
    mBlend.mMethod = blend;
}

void IBitmapControl::OnRescale()
{
    ReloadBitmap(*GetUI());
}

// ITextControl

ITextControl::ITextControl(const IRECT& bounds, const char* str, const IText& text,
                           const IColor& bgColor, bool setBoundsBasedOnString)
    : IControl(bounds), mStr(str), mBGColor(bgColor),
      mSetBoundsBasedOnString(setBoundsBasedOnString)
{
    mText = text;
}

// Runs when the control is attached and again from SetStr, so the rectangles follow each new
// string. The rectangles change only when MeasureText reports success. An empty string leaves them
// as they are.
void ITextControl::OnInit()
{
    if (mSetBoundsBasedOnString && GetUI() && mStr.GetLength())
    {
        IRECT bounds = mRECT;
        if (GetUI()->MeasureText(mText, mStr.Get(), bounds)) SetTargetAndDrawRECTs(bounds);
    }
}

// A null string compares as empty, so setting null on an empty control does nothing.
// SetDirty(false) redraws the control without calling the delegate or the action.
void ITextControl::SetStr(const char* str)
{
    if (std::string(str ? str : "") != mStr.Get())
    {
        mStr.Set(str);
        OnInit();
        SetDirty(false);
    }
}

void ITextControl::Draw(IGraphics& g)
{
    g.FillRect(mBGColor, mRECT);
    // While this control's text is open for editing, only the background is drawn, so the old
    // string cannot show through the edit field.
    if (mStr.GetLength() && g.GetControlInTextEntry() != this) g.DrawText(mText, mStr.Get(), mRECT);
}

// ISwitchControlBase

ISwitchControlBase::ISwitchControlBase(const IRECT& bounds, int paramIdx, IActionFunction action,
                                       int numStates)
    : IControl(bounds, paramIdx, std::move(action)), mNumStates(numStates)
{
    // Every click must advance the switch, so a double click is sent to OnMouseDown instead of
    // resetting the value to its default.
    mDblAsSingleClick = true;
}

void ISwitchControlBase::OnInit()
{
    // An unbound switch keeps the count it was constructed with.
    if (const IParam* param = GetParam()) mNumStates = static_cast<int>(param->GetRange()) + 1;
}

void ISwitchControlBase::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    // With two states, a value below 0.5 becomes 1 and any other value becomes 0, so a value that
    // arrived from the delegate between states still toggles cleanly.
    if (mNumStates == 2)
    {
        SetValue(GetValue() < 0.5 ? 1.0 : 0.0);
    }
    else
    {
        // The tolerance keeps the last state reachable when 1 / (states - 1) does not add up
        // to exactly 1.
        double value = GetValue() + 1.0 / std::max(1, mNumStates - 1);
        // With 3 states the step is 0.5 and the values run 0, 0.5, 1, 1.5, which wraps to 0. With
        // a single state the step is 1, so the value alternates between 0 and 1.
        if (value > 1.0 + 1e-9) value = 0.0;
        SetValue(value);
    }
    SetDirty(true);
}

void ISwitchControlBase::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    SetDirty(false);
}

// IBSwitchControl

IBSwitchControl::IBSwitchControl(float x, float y, const IBitmap& bitmap, int paramIdx)
    : IBSwitchControl(FrameAt(x, y, bitmap), bitmap, paramIdx)
{
}

IBSwitchControl::IBSwitchControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx)
    : ISwitchControlBase(bounds, paramIdx, nullptr, bitmap.N()), IBitmapBase(bitmap)
{
}

void IBSwitchControl::OnRescale()
{
    ReloadBitmap(*GetUI());
}

// For a strip of 5 frames the step is 0.25, giving 0, 0.25, 0.5, 0.75, 1, then 1.25, which wraps
// to 0.
void IBSwitchControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    const int n = mBitmap.N();
    double value = GetValue() + (n < 2 ? 1.0 : 1.0 / (n - 1));
    if (value > 1.001) value = 0.0;
    SetValue(value);
    SetDirty(true);
}

// IKnobControlBase

IKnobControlBase::IKnobControlBase(const IRECT& bounds, int paramIdx, EDirection direction,
                                   double gearing)
    : IControl(bounds, paramIdx), mGearing(gearing), mDirection(direction)
{
}

void IKnobControlBase::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& mod)
{
    mMouseDown = true;
    // The drag adds to this copy and not to the stored value. Small movements therefore accumulate
    // even while SnapToStep keeps rounding the stored value back.
    mMouseDragValue = GetValue();
    if (mHideCursorOnDrag && GetUI()) GetUI()->HideMouseCursor(true, true);
    // Bound knobs never get here with R: the context shows the host's menu instead.
    if (mod.R) PromptUserInput(0);
}

void IKnobControlBase::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    // The cursor is shown again only if it is still hidden, since something else may have shown it
    // during the drag.
    if (mHideCursorOnDrag && GetUI() && GetUI()->IsCursorHidden()) GetUI()->HideMouseCursor(false);
    mMouseDown = false;
    SetDirty(false);
}

// For a linear parameter from 0 to 10 with a step of 2, the value 0.33 maps to 3.3. That rounds to
// 2 steps, giving 4, which maps back to 0.4. The clamp keeps a rounded value from falling outside
// min..max.
double IKnobControlBase::SnapToStep(double value) const
{
    const IParam* param = GetParam();
    if (!param || !param->GetStepped() || param->GetStep() <= 0.0) return value;
    const double step = param->GetStep();
    double real = param->FromNormalized(value);
    real = std::round(real / step) * step;
    real = std::clamp(real, param->GetMin(), param->GetMax());
    return param->ToNormalized(real);
}

void IKnobControlBase::OnMouseDrag(float /*x*/, float /*y*/, float dX, float dY,
                                   const IMouseMod& mod)
{
    double gearing = mGearing;
    if (IsFineControl(mod)) gearing *= 10.0;
    // Stops a gearing of zero from dividing by zero.
    if (gearing == 0.0) return;
    const IRECT& dragBounds = mTargetRECT;
    if (mDirection == kVertical)
    {
        // Moving up makes dY negative, so the minus sign makes an upward drag raise the value.
        // With gearing 4 and a height of 100, dragging 10 pixels up adds 0.025; with shift it adds
        // 0.0025.
        if (dragBounds.H() > 0.f)
            mMouseDragValue += -static_cast<double>(dY) / dragBounds.H() / gearing;
    }
    else if (dragBounds.W() > 0.f)
    {
        mMouseDragValue += static_cast<double>(dX) / dragBounds.W() / gearing;
    }
    // Clamping the accumulated value stops overshoot from piling up. Reversing direction at an end
    // therefore moves the knob at once.
    mMouseDragValue = std::clamp(mMouseDragValue, 0.0, 1.0);
    SetValue(SnapToStep(mMouseDragValue));
    SetDirty(true);
}

void IKnobControlBase::OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& mod, float d)
{
    const IParam* param = GetParam();
    if (param && param->GetStepped() && param->GetStep() > 0.0)
    {
        // A zero delta leaves a stepped value untouched but still reaches SetDirty below.
        if (d == 0.f) return;
        double real = param->FromNormalized(GetValue());
        real += d > 0.f ? param->GetStep() : -param->GetStep();
        real = std::clamp(real, param->GetMin(), param->GetMax());
        SetValue(param->ToNormalized(real));
    }
    else
    {
        // The sum may leave 0..1; SetDirty clamps it back.
        SetValue(GetValue() + d * (IsFineControl(mod) ? 0.001 : 0.01));
    }
    SetDirty(true);
}

// IBKnobControl

IBKnobControl::IBKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx,
                             EDirection direction, double gearing)
    : IBKnobControl(FrameAt(x, y, bitmap), bitmap, paramIdx, direction, gearing)
{
}

IBKnobControl::IBKnobControl(const IRECT& bounds, const IBitmap& bitmap, int paramIdx,
                             EDirection direction, double gearing)
    : IKnobControlBase(bounds, paramIdx, direction, gearing), IBitmapBase(bitmap)
{
}

void IBKnobControl::OnRescale()
{
    ReloadBitmap(*GetUI());
}

// IButtonControlBase

IButtonControlBase::IButtonControlBase(const IRECT& bounds, IActionFunction action)
    : IControl(bounds, kNoParameter, std::move(action))
{
}

void IButtonControlBase::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    // Only the press is handled, so the value stays at 1 after the release until something else
    // changes it.
    SetValue(1.0);
    SetDirty(true);
}

// ICornerResizerControl

ICornerResizerControl::ICornerResizerControl(const IRECT& graphicsBounds, float size,
                                             const IColor& color, const IColor& mouseOverColor,
                                             const IColor& dragColor)
    : IControl(IRECT(graphicsBounds.R - size, graphicsBounds.B - size, graphicsBounds.R,
                     graphicsBounds.B)
                   .GetPadded(-1.f)),
      mSize(size), mInitialGraphicsBounds(graphicsBounds), mColor(color),
      mMouseOverColor(mouseOverColor), mDragColor(dragColor)
{
}

void ICornerResizerControl::Draw(IGraphics& g)
{
    // Dragging takes precedence over mouse-over, and mouse-over over the idle colour.
    const IColor& color = g.GetResizingInProcess() ? mDragColor
                          : mMouseIsOver           ? mMouseOverColor
                                                   : mColor;
    // Fills the lower-right half of the square, from its bottom-left corner to its top-right
    // corner.
    g.FillTriangle(color, mRECT.L, mRECT.B, mRECT.R, mRECT.T, mRECT.R, mRECT.B);
}

void ICornerResizerControl::OnRescale()
{
    IGraphics* ui = GetUI();
    // Guards the division below against a zero or negative draw scale.
    if (!ui || ui->GetDrawScale() <= 0.f) return;
    const float w = static_cast<float>(ui->Width());
    const float h = static_cast<float>(ui->Height());
    // With a size of 20 and a draw scale of 2, the side is 10 graphics units, which the window
    // shows as 20 pixels.
    const float side = mSize / ui->GetDrawScale();
    SetTargetAndDrawRECTs(IRECT(w - side, h - side, w, h));
}

void ICornerResizerControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    // Only sets the context's resizing flag. From then on the context sends drags to OnDragResize
    // and ends the resize on the release.
    if (GetUI()) GetUI()->StartResizeGesture();
}

void ICornerResizerControl::OnMouseDblClick(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    // Resize still clamps this size to the delegate's limits. The draw scale goes back to 1.
    if (GetUI())
        GetUI()->Resize(static_cast<int>(mInitialGraphicsBounds.W()),
                        static_cast<int>(mInitialGraphicsBounds.H()), 1.f);
}

void ICornerResizerControl::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    // The cursor in use is saved only on entry, before the base sets mMouseIsOver. A repeated
    // mouse-over therefore cannot save the resize cursor itself.
    if (!mMouseIsOver && GetUI()) mPrevCursor = GetUI()->SetMouseCursor(kSizeNWSECursor);
    IControl::OnMouseOver(x, y, mod);
}

void ICornerResizerControl::OnMouseOut()
{
    if (mMouseIsOver && GetUI()) GetUI()->SetMouseCursor(mPrevCursor);
    IControl::OnMouseOut();
}

} // namespace igraphics
} // namespace iplug
