/*
 * Hosts the list of controls and sends them mouse, wheel, key and host-gesture events, together
 * with the size and scale of the drawing area. The platform object is supplied by an installable
 * factory, or an offscreen fallback when there is none; it is told of window changes. Raw pointers
 * to the captured control, the control under the mouse, and the control in text entry or a popup
 * point into the owned control list. They are cleared before any step that destroys or rebuilds
 * that list. The corner resizer is held apart from the list: hit-testing looks at it first and
 * ForAllControls visits it last.
 */
#include "framework/graphics/IGraphics.h"

#include "framework/graphics/IControl.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IGraphicsEditorDelegate.h"
#include "framework/graphics/OffscreenPlatform.h"

#include <algorithm>
#include <cmath>

namespace iplug
{
namespace igraphics
{

namespace
{

// A function-local static is created on first use, so SetPlatformFactory works even when it is
// called during static initialisation.
PlatformFactory& Factory()
{
    static PlatformFactory factory;
    return factory;
}

} // namespace

void SetPlatformFactory(PlatformFactory factory)
{
    Factory() = std::move(factory);
}

std::unique_ptr<IGraphicsPlatform> MakePlatform()
{
    if (Factory())
    {
        // An empty factory, or one that returns null, falls back to the offscreen platform.
        if (std::unique_ptr<IGraphicsPlatform> platform = Factory()()) return platform;
    }
    return std::unique_ptr<IGraphicsPlatform>(new OffscreenPlatform);
}

IGraphics* MakeGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale)
{
    return new IGraphics(dlg, w, h, fps, scale);
}

// By default the scale may vary from half to double the initial scale, until SetScaleConstraints
// changes it.
IGraphics::IGraphics(IGEditorDelegate& dlg, int w, int h, int fps, float scale,
                     std::unique_ptr<IGraphicsPlatform> pPlatform)
    : mDelegate(dlg), mPlatform(pPlatform ? std::move(pPlatform) : MakePlatform()), mWidth(w),
      mHeight(h), mFPS(fps), mDrawScale(scale), mMinScale(0.5f * scale), mMaxScale(2.f * scale)
{
    mPlatform->SetGraphics(this);
}

IGraphics::~IGraphics()
{
    // The edit field is hidden before the pointer is cleared, and all raw pointers are cleared
    // before the controls they refer to are destroyed.
    if (mInTextEntry) mPlatform->HideTextEntry();
    mInTextEntry = nullptr;
    mInPopupMenu = nullptr;
    mPlatform->CloseWindow();
    mMouseOver = nullptr;
    mMouseCapture = nullptr;
    mCornerResizer.reset();
    mControls.clear();
}

bool IGraphics::OpenWindow(void* pParent, IRunLoop* pRunLoop)
{
    return mPlatform->OpenWindow(pParent, pRunLoop);
}

void IGraphics::CloseWindow()
{
    if (mInTextEntry) mPlatform->HideTextEntry();
    mInTextEntry = nullptr;
    mPlatform->CloseWindow();
}

// Controls

IControl* IGraphics::AttachControl(IControl* pControl, int ctrlTag, const char* group)
{
    // The delegate and the context are set first so that OnInit can use GetUI and GetParam. The
    // tag and group are set only after the OnInit, OnResize and OnRescale calls, so those calls do
    // not yet see them. OnAttached runs once the control is in the list. The list takes ownership
    // of the control.
    pControl->SetDelegate(mDelegate);
    pControl->SetGraphics(this);
    pControl->OnInit();
    pControl->OnResize();
    pControl->OnRescale();
    pControl->SetTag(ctrlTag);
    pControl->SetGroup(group);
    mControls.emplace_back(pControl);
    pControl->OnAttached();
    return pControl;
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* pControl, EUIResizerMode mode,
                                    bool layoutOnResize)
{
    // There can be only one resizer; any later one is deleted at once, so the caller must not use
    // that pointer again.
    if (mCornerResizer)
    {
        delete pControl;
        return;
    }
    mCornerResizer.reset(pControl);
    mResizerMode = mode;
    mLayoutOnResize = layoutOnResize;
    pControl->SetDelegate(mDelegate);
    pControl->SetGraphics(this);
}

IControl* IGraphics::GetControl(int idx) const
{
    return idx >= 0 && idx < NControls() ? mControls[static_cast<size_t>(idx)].get() : nullptr;
}

IControl* IGraphics::GetControlWithTag(int ctrlTag) const
{
    for (const auto& control : mControls)
    {
        // The first control with the tag is returned. The corner resizer is not searched.
        if (control->GetTag() == ctrlTag) return control.get();
    }
    return nullptr;
}

int IGraphics::GetControlIdx(const IControl* pControl) const
{
    for (int i = 0; i < NControls(); ++i)
    {
        if (mControls[static_cast<size_t>(i)].get() == pControl) return i;
    }
    return -1;
}

void IGraphics::RemoveAllControls()
{
    if (mInTextEntry) mPlatform->HideTextEntry();
    mInTextEntry = nullptr;
    mInPopupMenu = nullptr;
    mMouseOver = nullptr;
    mMouseCapture = nullptr;
    mCornerResizer.reset();
    mControls.clear();
}

void IGraphics::ForAllControls(const std::function<void(IControl&)>& func)
{
    for (const auto& control : mControls)
        func(*control);
    if (mCornerResizer) func(*mCornerResizer);
}

void IGraphics::SetAllControlsDirty()
{
    // SetDirty(false) marks every control for redraw and clamps its values without reporting
    // anything to the delegate.
    ForAllControls([](IControl& control) { control.SetDirty(false); });
}

void IGraphics::SetAllControlsClean()
{
    ForAllControls([](IControl& control) { control.SetClean(); });
}

void IGraphics::SetControlValuesFromDelegate(int paramIdx, double normalized)
{
    UpdatePeers(nullptr, paramIdx, normalized);
}

void IGraphics::UpdatePeers(IControl* pCaller, int paramIdx, double normalized)
{
    // Unbound values (negative indices) never update peers.
    if (paramIdx < 0) return;
    for (const auto& control : mControls)
    {
        // The calling control already holds the value. A control with several values bound to the
        // same parameter receives the value at each of those indices.
        if (control.get() == pCaller) continue;
        for (int v = 0; v < control->NVals(); ++v)
        {
            if (control->GetParamIdx(v) == paramIdx) control->SetValueFromDelegate(normalized, v);
        }
    }
}

// Sizes and scales

int IGraphics::WindowWidth() const
{
    // A width of 300 at scale 1.5 gives 450 pixels; the fraction is truncated.
    return static_cast<int>(static_cast<float>(mWidth) * mDrawScale);
}

int IGraphics::WindowHeight() const
{
    return static_cast<int>(static_cast<float>(mHeight) * mDrawScale);
}

void IGraphics::SetScaleConstraints(float lo, float hi)
{
    mMinScale = std::min(lo, hi);
    mMaxScale = std::max(lo, hi);
}

void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize)
{
    // The upper limit is never below the minimum, so a maximum smaller than the minimum pins the
    // size to the minimum.
    w = std::clamp(w, mDelegate.GetMinWidth(),
                   std::max(mDelegate.GetMinWidth(), mDelegate.GetMaxWidth()));
    h = std::clamp(h, mDelegate.GetMinHeight(),
                   std::max(mDelegate.GetMinHeight(), mDelegate.GetMaxHeight()));
    scale = std::clamp(scale, mMinScale, mMaxScale);
    // A request that the clamps reduce to the current state does nothing at all, with no callbacks
    // and no redraw.
    if (w == mWidth && h == mHeight && scale == mDrawScale) return;

    // Capture is dropped because the controls may move or be rebuilt below.
    ReleaseMouseCapture();
    if (mCursorHidden) HideMouseCursor(false);

    mWidth = w;
    mHeight = h;
    mDrawScale = scale;

    // The resizer is recomputed before the delegate and platform hear of the new size, which keeps
    // it in the new bottom-right corner.
    if (mCornerResizer) mCornerResizer->OnRescale();

    mDelegate.EditorResizeFromUI(WindowWidth(), WindowHeight(), needsPlatformResize);
    mPlatform->WindowResized();

    for (const auto& control : mControls)
        control->OnResize();
    SetAllControlsDirty();

    // mMouseCapture is already clear from ReleaseMouseCapture. The remaining pointers into the
    // list are cleared before the list is emptied and LayoutUI refills it.
    if (mLayoutOnResize)
    {
        // The layout builds the controls afresh; the corner resizer stays.
        if (mInTextEntry) mPlatform->HideTextEntry();
        mInTextEntry = nullptr;
        mMouseOver = nullptr;
        mControls.clear();
        mDelegate.LayoutUI(this);
    }
}

void IGraphics::SetScreenScale(float scale)
{
    // The negated test also rejects NaN.
    if (!(scale > 0.f)) return;
    mScreenScale = scale;
    mDelegate.EditorResizeFromUI(WindowWidth(), WindowHeight(), true);
    mPlatform->WindowResized();
    ForAllControls([](IControl& control) { control.OnRescale(); });
    SetAllControlsDirty();
}

void IGraphics::StartResizeGesture()
{
    mResizingInProcess = true;
}

void IGraphics::OnDragResize(float x, float y)
{
    if (mResizerMode == kUIResizerScale)
    {
        // Guards the divisions below against a press at or before the origin.
        if (mMouseDownX <= 0.f || mMouseDownY <= 0.f) return;
        // A press at x = 400 at scale 1, dragged to x = 600, gives a scale of 1.5. The smaller of
        // the two axes is used, so the content always fits inside the pointer's position.
        const float scaleX = x * mDrawScale / mMouseDownX;
        const float scaleY = y * mDrawScale / mMouseDownY;
        Resize(mWidth, mHeight, std::min(scaleX, scaleY));
    }
    else
    {
        // In size mode the pointer's position, in graphics units, becomes the new width and
        // height.
        Resize(static_cast<int>(x), static_cast<int>(y), mDrawScale);
    }
}

void IGraphics::EndDragResize()
{
    mResizingInProcess = false;
    ForAllControls([](IControl& control) { control.OnRescale(); });
    SetAllControlsDirty();
}

// Mouse

IControl* IGraphics::GetMouseControl(float x, float y, bool mouseOver) const
{
    // With mouse-over handling off, hovering finds no control; clicks are unaffected.
    if (mouseOver && !mHandleMouseOver) return nullptr;

    auto qualifies = [&](const IControl& control)
    {
        if (control.IsHidden() || control.GetIgnoreMouse()) return false;
        if (control.IsDisabled())
        {
            const bool allowed = mouseOver ? control.GetMouseOverWhenDisabled()
                                           : control.GetMouseEventsWhenDisabled();
            if (!allowed) return false;
        }
        return control.IsHit(x, y);
    };

    // The resizer wins over any control beneath it. Its drawn rectangle is tested here and its
    // target rectangle inside qualifies.
    if (mCornerResizer && mCornerResizer->GetRECT().Contains(x, y) && qualifies(*mCornerResizer))
        return mCornerResizer.get();

    // Controls are searched from the last attached, which is the topmost. For mouse-over the
    // control at index 0 is never returned.
    const int last = mouseOver ? 1 : 0;
    for (int i = NControls() - 1; i >= last; --i)
    {
        IControl* control = mControls[static_cast<size_t>(i)].get();
        if (qualifies(*control)) return control;
    }
    return nullptr;
}

void IGraphics::BeginGestures(IControl& control)
{
    for (int v = 0; v < control.NVals(); ++v)
    {
        // A host gesture is opened for each bound value, once per value index.
        if (control.GetParamIdx(v) >= 0)
            mDelegate.BeginInformHostOfParamChangeFromUI(control.GetParamIdx(v));
    }
}

void IGraphics::EndGestures(IControl& control)
{
    for (int v = 0; v < control.NVals(); ++v)
    {
        if (control.GetParamIdx(v) >= 0)
            mDelegate.EndInformHostOfParamChangeFromUI(control.GetParamIdx(v));
    }
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // Saved for OnDragResize, which measures the scale against this point.
    mMouseDownX = x;
    mMouseDownY = y;
    IControl* control = GetMouseControl(x, y, false);
    if (!control) return;
    // Capture is set before the right-click test, which releases it again.
    mMouseCapture = control;

    const int valIdx = control->GetValIdxForPos(x, y);
    const int paramIdx = valIdx >= 0 ? control->GetParamIdx(valIdx) : kNoParameter;
    if (mod.R && paramIdx >= 0)
    {
        // A right click on a bound value belongs to the host's menu for that parameter. The
        // control sees neither this press nor its release.
        ReleaseMouseCapture();
        // The menu position is converted to window pixels.
        mDelegate.PopupHostContextMenuForParam(control, paramIdx, x * mDrawScale, y * mDrawScale);
        return;
    }
    // The gestures are opened before the control's handler runs, so the value it sets reaches the
    // host inside them.
    BeginGestures(*control);
    control->OnMouseDown(x, y, mod);
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod)
{
    if (IControl* control = mMouseCapture)
    {
        // The release goes to the captured control even when the pointer has left it. Gestures
        // close after OnMouseUp, so the final SetDirty falls inside them.
        control->OnMouseUp(x, y, mod);
        EndGestures(*control);
        mMouseCapture = nullptr;
    }
    if (mResizingInProcess) EndDragResize();
    // Refreshes hover state, which was stale during the drag.
    OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
    // While resizing, drags never reach the captured control.
    if (mResizingInProcess)
    {
        OnDragResize(x, y);
        return;
    }
    if (IControl* control = mMouseCapture) control->OnMouseDrag(x, y, dX, dY, mod);
}

void IGraphics::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
    IControl* control = GetMouseControl(x, y, false);
    if (!control) return;
    if (control->GetMouseDblAsSingleClick())
    {
        // Treated as a fresh press, so the following release closes its gestures.
        OnMouseDown(x, y, mod);
        return;
    }
    // The default value reaches the host inside a gesture of its own.
    BeginGestures(*control);
    control->OnMouseDblClick(x, y, mod);
    EndGestures(*control);
    // Drops any capture left by the press that preceded the double click.
    ReleaseMouseCapture();
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta)
{
    IControl* control = GetMouseControl(x, y, false);
    if (!control) return;
    // Each wheel step reaches the host as an edit of its own, unless it comes while the same
    // control is held down: that gesture is open already and ends with the release.
    const bool inGesture = ControlIsCaptured(control);
    if (!inGesture) BeginGestures(*control);
    control->OnMouseWheel(x, y, mod, delta);
    if (!inGesture) EndGestures(*control);
}

bool IGraphics::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    IControl* control = GetMouseControl(x, y, true);
    if (control != mMouseOver)
    {
        // OnMouseOut on the old control always comes before OnMouseOver on the new one.
        if (mMouseOver) mMouseOver->OnMouseOut();
        mMouseOver = control;
        if (control) control->OnMouseOver(x, y, mod);
    }
    return control != nullptr;
}

void IGraphics::OnMouseOut()
{
    SetMouseCursor(kArrowCursor);
    // Every control is told, and each one's own mouse-over flag decides whether anything changes.
    ForAllControls([](IControl& control) { control.OnMouseOut(); });
    mMouseOver = nullptr;
}

bool IGraphics::OnKeyDown(float x, float y, const IKeyPress& key)
{
    IControl* control = GetMouseControl(x, y, false);
    // Keys go to the control under the point, not to a focused control.
    return control && control->OnKeyDown(x, y, key);
}

bool IGraphics::OnKeyUp(float x, float y, const IKeyPress& key)
{
    IControl* control = GetMouseControl(x, y, false);
    return control && control->OnKeyUp(x, y, key);
}

void IGraphics::ReleaseMouseCapture()
{
    mMouseCapture = nullptr;
    if (mCursorHidden) HideMouseCursor(false);
}

bool IGraphics::ControlIsCaptured(const IControl* pControl) const
{
    return pControl && pControl == mMouseCapture;
}

ECursor IGraphics::SetMouseCursor(ECursor cursor)
{
    // The previous cursor is returned so the caller can restore it, as the corner resizer does.
    const ECursor previous = mCursor;
    mCursor = cursor;
    mPlatform->SetMouseCursor(cursor);
    return previous;
}

void IGraphics::HideMouseCursor(bool hide, bool lock)
{
    // A repeated request is ignored, so the platform never sees two hides or two shows in a row.
    if (hide == mCursorHidden) return;
    mCursorHidden = hide;
    mPlatform->HideMouseCursor(hide, lock);
}

} // namespace igraphics
} // namespace iplug
