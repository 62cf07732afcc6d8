/*
 * Implements a control's values, each a pair of parameter index and normalised value, and how they
 * travel. Values come in from the delegate (not sent back) or from the user. SetDirty clamps them
 * to 0..1 and marks the control for redraw. When asked to trigger, it also sends each bound value
 * to the delegate and to peer controls, then runs the action function. The bitmap helpers map
 * value 0 to a film-strip frame.
 */
#include "framework/graphics/IControl.h"

#include "framework/graphics/IGraphics.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"

#include <algorithm>
#include <cmath>

namespace iplug
{
namespace igraphics
{

IControl::IControl(const IRECT& bounds, int paramIdx, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(action))
{
    mVals.push_back({paramIdx, 0.0});
}

IControl::IControl(const IRECT& bounds, std::initializer_list<int> params, IActionFunction action)
    : mRECT(bounds), mTargetRECT(bounds), mActionFunc(std::move(action))
{
    for (int paramIdx : params)
        mVals.push_back({paramIdx, 0.0});
    // An empty list still gets one unbound value, so NVals() is never 0 and value 0 always exists.
    if (mVals.empty()) mVals.push_back({kNoParameter, 0.0});
}

// A single-value control always yields 0..0, even for a bad index. For a bad index on a
// multi-value control, first 0 and last -1 make callers' loops run zero times.
void IControl::ValueRange(int valIdx, int& first, int& last) const
{
    if (valIdx == kNoValIdx || NVals() == 1)
    {
        first = 0;
        last = NVals() - 1;
    }
    else if (valIdx >= 0 && valIdx < NVals())
    {
        first = last = valIdx;
    }
    else
    {
        first = 0;
        last = -1;
    }
}

double IControl::GetValue(int valIdx) const
{
    return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].value : 0.0;
}

void IControl::SetValue(double value, int valIdx)
{
    if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<size_t>(valIdx)].value = value;
}

int IControl::GetParamIdx(int valIdx) const
{
    return valIdx >= 0 && valIdx < NVals() ? mVals[static_cast<size_t>(valIdx)].paramIdx
                                           : kNoParameter;
}

void IControl::SetParamIdx(int paramIdx, int valIdx)
{
    if (valIdx >= 0 && valIdx < NVals()) mVals[static_cast<size_t>(valIdx)].paramIdx = paramIdx;
}

const IParam* IControl::GetParam(int valIdx) const
{
    const int paramIdx = GetParamIdx(valIdx);
    // Null for an unbound value (negative index) or when no delegate is attached.
    return paramIdx >= 0 && mDelegate ? mDelegate->GetParam(paramIdx) : nullptr;
}

int IControl::LinkedToParam(int paramIdx) const
{
    // Returns the first matching value when several values share a parameter.
    if (paramIdx < 0) return kNoValIdx;
    for (int v = 0; v < NVals(); ++v)
    {
        if (mVals[static_cast<size_t>(v)].paramIdx == paramIdx) return v;
    }
    return kNoValIdx;
}

void IControl::OnMouseDown(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}

void IControl::OnMouseDblClick(float x, float y, const IMouseMod& /*mod*/)
{
    SetValueToDefault(GetValIdxForPos(x, y));
}

void IControl::OnMouseOver(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    // Only a change of hover state dirties, so a stream of move events redraws once.
    // SetDirty(false) sends nothing.
    if (!mMouseIsOver)
    {
        mMouseIsOver = true;
        SetDirty(false);
    }
}

void IControl::OnMouseOut()
{
    if (mMouseIsOver)
    {
        mMouseIsOver = false;
        SetDirty(false);
    }
}

void IControl::SetValueFromDelegate(double value, int valIdx)
{
    // The user's drag wins over the instrument while the mouse holds the control.
    if (mGraphics && mGraphics->ControlIsCaptured(this)) return;
    // Exact compare: an equal value causes neither a redraw nor an update.
    if (GetValue(valIdx) != value)
    {
        SetValue(value, valIdx);
        SetDirty(false, valIdx);
    }
}

void IControl::SetValueFromUserInput(double value, int valIdx)
{
    if (GetValue(valIdx) != value)
    {
        SetValue(value, valIdx);
        SetDirty(true, valIdx);
    }
}

void IControl::SetValueToDefault(int valIdx)
{
    int first, last;
    ValueRange(valIdx, first, last);
    for (int v = first; v <= last; ++v)
    {
        // Unbound values keep theirs. The SetDirty call below still clamps, redraws and sends
        // every bound value in the range.
        if (const IParam* param = GetParam(v)) SetValue(param->GetDefault(true), v);
    }
    SetDirty(true, valIdx);
}

void IControl::SetPosition(float x, float y)
{
    // Only the new top-left is clamped to 0. The target rect moves by the same delta, so its
    // offset from the control rect is kept.
    x = std::max(x, 0.f);
    y = std::max(y, 0.f);
    const float dX = x - mRECT.L;
    const float dY = y - mRECT.T;
    mRECT = mRECT.GetTranslated(dX, dY);
    mTargetRECT = mTargetRECT.GetTranslated(dX, dY);
    OnResize();
}

void IControl::SetSize(float w, float h)
{
    mRECT = IRECT(mRECT.L, mRECT.T, mRECT.L + w, mRECT.T + h);
    // Each rect keeps its own top-left and takes the new width and height.
    mTargetRECT = IRECT(mTargetRECT.L, mTargetRECT.T, mTargetRECT.L + w, mTargetRECT.T + h);
    OnResize();
}

void IControl::Hide(bool hide)
{
    mHide = hide;
    SetDirty(false);
}

void IControl::SetDisabled(bool disable)
{
    mDisabled = disable;
    // Drawing weight drops to 0.25 while disabled.
    mBlend.mWeight = disable ? 0.25f : 1.f;
    SetDirty(false);
}

void IControl::SetDirty(bool triggerAction, int valIdx)
{
    int first, last;
    ValueRange(valIdx, first, last);
    // Clamping happens before anything is sent, so the delegate and peers only ever see 0..1.
    for (int v = first; v <= last; ++v)
        SetValue(std::clamp(GetValue(v), 0.0, 1.0), v);
    mDirty = true;

    if (!triggerAction) return;
    for (int v = first; v <= last; ++v)
    {
        const int paramIdx = GetParamIdx(v);
        if (paramIdx < 0 || !mDelegate) continue;
        const double value = GetValue(v);
        mDelegate->SendParameterValueFromUI(paramIdx, value);
        if (mGraphics) mGraphics->UpdatePeers(this, paramIdx, value);
    }
    // Runs once per triggered call after all sends, even when no value is bound to a parameter.
    if (mActionFunc) mActionFunc(this);
}

void IControl::SnapToMouse(float x, float y, EDirection direction, const IRECT& bounds, int valIdx,
                           double minClip, double maxClip)
{
    // A zero or negative extent would divide by zero, so such bounds leave the values untouched.
    if (bounds.W() <= 0.f || bounds.H() <= 0.f) return;
    double value =
        direction == kVertical ? 1.0 - (y - bounds.T) / bounds.H() : (x - bounds.L) / bounds.W();
    value = std::clamp(value, minClip, maxClip);
    int first, last;
    ValueRange(valIdx, first, last);
    for (int v = first; v <= last; ++v)
        SetValue(value, v);
    SetDirty(true, valIdx);
}

void IControl::PromptUserInput(int valIdx)
{
    // Needs a graphics context and one real value index, never the all-values index.
    if (!mGraphics || valIdx < 0 || valIdx >= NVals()) return;
    WDL_String display;
    // An unbound value starts the entry with empty text.
    if (const IParam* param = GetParam(valIdx))
        param->GetDisplay(GetValue(valIdx), true, display, false);
    mGraphics->CreateTextEntry(*this, mText, mTargetRECT, display.Get(), valIdx);
}

int IBitmapBase::FrameForValue(double value, int nFrames)
{
    // Frames count from 1. Example: 5 frames at 0.6 gives int(4 * 0.6 + 0.5) + 1 = 3. Values
    // outside 0..1 are clamped to the first or last frame.
    if (nFrames < 2) return 1;
    const int frame = static_cast<int>((nFrames - 1) * value + 0.5) + 1;
    return std::min(nFrames, std::max(1, frame));
}

void IBitmapBase::DrawBitmap(IGraphics& g, const IControl& control) const
{
    const int frame = FrameForValue(control.GetValue(0), mBitmap.N());
    // One frame's size, centred in the control rect; only value 0 picks the frame.
    const IRECT bounds = control.GetRECT().GetCentredInside(static_cast<float>(mBitmap.FW()),
                                                            static_cast<float>(mBitmap.FH()));
    g.DrawBitmap(mBitmap, bounds, frame);
}

void IBitmapBase::ReloadBitmap(IGraphics& g)
{
    // A default bitmap with no image and no resource name is left alone.
    if (mBitmap.IsValid() || *mBitmap.GetResourceName()) mBitmap = g.GetScaledBitmap(mBitmap);
}

} // namespace igraphics
} // namespace iplug
