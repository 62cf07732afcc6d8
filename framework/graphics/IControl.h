#pragma once

#include "framework/IPlugEditorDelegate.h"
#include "framework/WDL_String.h"
#include "framework/graphics/IBitmap.h"
#include "framework/graphics/IGraphicsStructs.h"
#include "framework/graphics/IPopupMenu.h"

#include <functional>
#include <initializer_list>
#include <vector>

namespace iplug
{
namespace igraphics
{

class IGraphics;
class IGEditorDelegate;
class IControl;

// Called after a user change of a control's value.
using IActionFunction = std::function<void(IControl*)>;

// The base of every control: a rectangle that draws, a target rectangle that takes the mouse,
// and a list of (parameter index, normalised value) pairs. A pair with an index of 0 or more is
// bound to that parameter; any negative index means "no parameter" and may carry a control
// identifier of the editor.
//
// The context draws a control with its blend: a disabled control appears at a quarter of its
// opacity without Draw doing anything for it. Pass a blend to a drawing call only for an extra
// effect.
//
// Threads: UI thread only. The audio thread never touches a control.
class IControl
{
public:
    IControl(const IRECT& bounds, int paramIdx = kNoParameter, IActionFunction action = nullptr);
    // One value per entry of `params`.
    IControl(const IRECT& bounds, std::initializer_list<int> params,
             IActionFunction action = nullptr);
    IControl(const IControl&) = delete;
    IControl& operator=(const IControl&) = delete;

    // 1. destructor
    virtual ~IControl() = default;

    // 2. mouse
    virtual void OnMouseDown(float x, float y, const IMouseMod& mod);
    virtual void OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
    virtual void OnMouseDrag(float /*x*/, float /*y*/, float /*dX*/, float /*dY*/,
                             const IMouseMod& /*mod*/)
    {
    }
    // Stock: the value at the point returns to its parameter's default.
    virtual void OnMouseDblClick(float x, float y, const IMouseMod& mod);
    virtual void OnMouseWheel(float /*x*/, float /*y*/, const IMouseMod& /*mod*/, float /*d*/) {}

    // 3. keys: true when handled
    virtual bool OnKeyDown(float /*x*/, float /*y*/, const IKeyPress& /*key*/) { return false; }
    virtual bool OnKeyUp(float /*x*/, float /*y*/, const IKeyPress& /*key*/) { return false; }

    // 4. mouse over: the stock versions set or clear the mouse-is-over flag and redraw when
    // it changes.
    virtual void OnMouseOver(float x, float y, const IMouseMod& mod);
    virtual void OnMouseOut();

    // 5.
    virtual void OnTouchCancelled(float /*x*/, float /*y*/, const IMouseMod& /*mod*/) {}
    virtual void OnDrop(const char* /*str*/) {}

    // 6. OnRescale: the screen scale changed (reload bitmaps); OnResize: the context's size
    // or scale changed, or the control moved; OnInit: the control is being attached and knows
    // its delegate; OnAttached: it is in the list.
    virtual void OnRescale() {}
    virtual void OnResize() {}
    virtual void OnInit() {}
    virtual void OnAttached() {}

    // 7.
    virtual void OnMsgFromDelegate(int /*msgTag*/, int /*dataSize*/, const void* /*data*/) {}
    virtual void OnMidi(const IMidiMsg& /*msg*/) {}
    virtual void OnGesture(float /*x*/, float /*y*/, int /*gestureType*/) {}

    // 8. menus and text entry
    virtual void CreateContextMenu(IPopupMenu& /*contextMenu*/) {}
    // `pMenu` is the menu or submenu the choice was made in, or nullptr when the menu was
    // dismissed.
    virtual void OnPopupMenuSelection(IPopupMenu* /*pMenu*/, int /*valIdx*/) {}
    virtual void OnTextEntryCompletion(const char* /*str*/, int /*valIdx*/) {}
    // A choice in the host's context menu for this control.
    virtual void OnContextSelection(int /*itemSelected*/) {}

    // 9. drawing
    virtual void Draw(IGraphics& g) = 0;
    virtual void DrawPTHighlight(IGraphics& /*g*/) {}

    // 10.
    virtual void SetParamIdx(int paramIdx, int valIdx = 0);
    // The value index under the point: 0 for a control with one value, else kNoValIdx.
    virtual int GetValIdxForPos(float /*x*/, float /*y*/) const
    {
        return NVals() == 1 ? 0 : kNoValIdx;
    }

    // 11. values
    // The instrument pushes a value (UI thread). Ignored while the mouse holds the control;
    // otherwise a different value is set and the control redrawn, with no action.
    virtual void SetValueFromDelegate(double value, int valIdx = 0);
    // A value the user typed: if different, set it and SetDirty(true, valIdx).
    virtual void SetValueFromUserInput(double value, int valIdx = 0);
    // Each bound value (all for kNoValIdx) takes its parameter's default, then
    // SetDirty(true, valIdx).
    virtual void SetValueToDefault(int valIdx = kNoValIdx);
    // Writes a normalised value, no redraw.
    virtual void SetValue(double value, int valIdx = 0);

    // 12.
    virtual void SetText(const IText& text) { mText = text; }
    // Moves the top-left corner to (max(x, 0), max(y, 0)), keeping the size; the target
    // rectangle moves along; then OnResize.
    virtual void SetPosition(float x, float y);
    virtual void SetSize(float w, float h);
    virtual void Hide(bool hide);
    // Disabled controls draw at a quarter of their opacity.
    virtual void SetDisabled(bool disable);
    virtual bool IsHit(float x, float y) const { return mTargetRECT.Contains(x, y); }

    // 13. A user change: clamps the value(s) (all for kNoValIdx or a single-value control),
    // marks the control dirty and, with `triggerAction`, sends every bound value to the
    // delegate, updates the other controls bound to the same parameter and calls the action.
    virtual void SetDirty(bool triggerAction = true, int valIdx = kNoValIdx);
    virtual void SetClean() { mDirty = false; }
    virtual bool IsDirty() { return mDirty; }

    // 14.
    virtual void OnGUIIdle() {}
    // Sets the value from a mouse position along `bounds` (used by sliders).
    virtual void SnapToMouse(float x, float y, EDirection direction, const IRECT& bounds,
                             int valIdx = kNoValIdx, double minClip = 0., double maxClip = 1.);
    virtual void OnEndAnimation() {}

    // Values and parameters.
    int NVals() const { return static_cast<int>(mVals.size()); }
    double GetValue(int valIdx = 0) const;
    int GetParamIdx(int valIdx = 0) const;
    // The parameter behind value `valIdx`, or nullptr when it is not bound.
    const IParam* GetParam(int valIdx = 0) const;
    // The value index bound to `paramIdx`, or kNoValIdx.
    int LinkedToParam(int paramIdx) const;

    // Rectangles.
    const IRECT& GetRECT() const { return mRECT; }
    void SetRECT(const IRECT& bounds) { mRECT = bounds; }
    const IRECT& GetTargetRECT() const { return mTargetRECT; }
    void SetTargetRECT(const IRECT& bounds) { mTargetRECT = bounds; }
    void SetTargetAndDrawRECTs(const IRECT& bounds) { mRECT = mTargetRECT = bounds; }

    // State flags.
    bool IsHidden() const { return mHide; }
    bool IsDisabled() const { return mDisabled; }
    bool GetMouseIsOver() const { return mMouseIsOver; }
    bool GetIgnoreMouse() const { return mIgnoreMouse; }
    void SetIgnoreMouse(bool ignore) { mIgnoreMouse = ignore; }
    bool GetMouseDblAsSingleClick() const { return mDblAsSingleClick; }
    void SetMouseDblAsSingleClick(bool single) { mDblAsSingleClick = single; }
    bool GetMouseOverWhenDisabled() const { return mMouseOverWhenDisabled; }
    void SetMouseOverWhenDisabled(bool allow) { mMouseOverWhenDisabled = allow; }
    bool GetMouseEventsWhenDisabled() const { return mMouseEventsWhenDisabled; }
    void SetMouseEventsWhenDisabled(bool allow) { mMouseEventsWhenDisabled = allow; }
    bool GetWantsMidi() const { return mWantsMidi; }
    void SetWantsMidi(bool wants) { mWantsMidi = wants; }
    bool GetWantsGestures() const { return mWantsGestures; }
    bool GetDisablePrompt() const { return mDisablePrompt; }
    void SetDisablePrompt(bool disable) { mDisablePrompt = disable; }
    int GetTextEntryLength() const { return mTextEntryLength; }
    void SetTextEntryLength(int length) { mTextEntryLength = length; }
    const IText& GetText() const { return mText; }
    const IBlend& GetBlend() const { return mBlend; }
    void SetBlend(const IBlend& blend) { mBlend = blend; }
    const char* GetGroup() const { return mGroup.Get(); }
    void SetGroup(const char* group) { mGroup.Set(group); }
    const char* GetTooltip() const { return mTooltip.Get(); }
    void SetTooltip(const char* tooltip) { mTooltip.Set(tooltip); }
    int GetTag() const { return mTag; }
    void SetTag(int tag) { mTag = tag; }

    IActionFunction GetActionFunction() const { return mActionFunc; }
    void SetActionFunction(IActionFunction action) { mActionFunc = std::move(action); }

    // Opens text entry for value `valIdx` over the target rectangle, holding the parameter's
    // display text.
    void PromptUserInput(int valIdx = 0);

    // Set by the context when it attaches the control.
    void SetDelegate(IGEditorDelegate& dlg) { mDelegate = &dlg; }
    void SetGraphics(IGraphics* pGraphics) { mGraphics = pGraphics; }
    IGEditorDelegate* GetDelegate() const { return mDelegate; }
    IGraphics* GetUI() const { return mGraphics; }

protected:
    // The value indices that `valIdx` stands for: all of them for kNoValIdx or a control with
    // one value, else just valIdx.
    void ValueRange(int valIdx, int& first, int& last) const;

    IRECT mRECT;
    IRECT mTargetRECT;
    WDL_String mGroup;
    IText mText;
    IBlend mBlend;
    int mTextEntryLength = 7; // characters of a typed parameter value
    bool mDirty = true;
    bool mHide = false;
    bool mDisabled = false;
    bool mDisablePrompt = true;
    bool mDblAsSingleClick = false;
    bool mMouseOverWhenDisabled = false;
    bool mMouseEventsWhenDisabled = false;
    bool mIgnoreMouse = false;
    bool mWantsMidi = false;
    bool mWantsGestures = false;
    bool mMouseIsOver = false;
    WDL_String mTooltip;
    IGEditorDelegate* mDelegate = nullptr;
    IGraphics* mGraphics = nullptr;
    IActionFunction mActionFunc;
    int mTag = -1;

private:
    struct ParamValue
    {
        int paramIdx;
        double value;
    };
    std::vector<ParamValue> mVals;
};

// A control that draws a film-strip bitmap: the frame for value v of N frames is
// min(N, max(1, int((N - 1) * v + 0.5) + 1)).
class IBitmapBase
{
public:
    explicit IBitmapBase(const IBitmap& bitmap) : mBitmap(bitmap) {}
    virtual ~IBitmapBase() = default;

    // The frame (1-based) that shows `value` on a strip of `nFrames`.
    static int FrameForValue(double value, int nFrames);

    // Draws the frame for the control's value 0, centred in its rectangle, with its blend
    // applied by the context.
    void DrawBitmap(IGraphics& g, const IControl& control) const;
    // Reloads the bitmap for the context's screen scale (from OnRescale).
    void ReloadBitmap(IGraphics& g);

    const IBitmap& GetBitmap() const { return mBitmap; }
    void SetBitmap(const IBitmap& bitmap) { mBitmap = bitmap; }

protected:
    IBitmap mBitmap;
};

} // namespace igraphics
} // namespace iplug
