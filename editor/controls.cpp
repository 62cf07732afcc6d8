/*
 * Implements the panel's controls on top of the framework's bitmap knob, switch and button bases.
 * Controls that act on the instrument find it by casting their editor delegate, either in OnInit
 * or at click time, and leave it alone when that cast yields nullptr. A click first lets the base
 * class update the control's own value, then reads the new value to call the instrument: role
 * switches by their identifier, preset buttons with their bit, program buttons with a wrapped
 * preset index. Knob drags may also start a scratch, and the corner resizer keeps its indicator
 * triangle in window units at every draw scale.
 */
#include "editor/controls.h"

#include "editor/panel_layout.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/tarn.h"

namespace tarn_editor
{

using namespace iplug::igraphics;
using namespace tarn_panel;

namespace
{

// R is the right button and A, C, S are Alt, Control and Shift, so a plain left click gives false.
bool anyModifier(const IMouseMod& mod)
{
    return mod.R || mod.A || mod.C || mod.S;
}

// One frame of the film strip, so the button's area covers a single frame and not the whole strip.
IRECT frameAt(float x, float y, const IBitmap& bitmap)
{
    return IRECT::MakeXYWH(x, y, static_cast<float>(bitmap.FW()), static_cast<float>(bitmap.FH()));
}

} // namespace

IRECT rectOf(const PanelControl& row)
{
    // IRECT takes left, top, right, bottom, so row.right and row.bottom are edges, not a width and
    // height.
    return IRECT(static_cast<float>(row.x), static_cast<float>(row.y),
                 static_cast<float>(row.right), static_cast<float>(row.bottom));
}

TARN* instrumentOf(const IControl& control)
{
    // dynamic_cast yields nullptr both for a missing delegate and for a delegate of another type,
    // so callers check only this one result.
    return dynamic_cast<TARN*>(control.GetDelegate());
}

bool isScratchParam(int paramIdx)
{
    switch (paramIdx)
    {
    case kMasterVolume:
    case kBass:
    case kTreble:
    case kBankALevel:
    case kBankAPan:
    case kBankBLevel:
    case kBankBPan:
    case kBankCWaveMix:
    case kBankCLevel:
    case kBankCPan:
        return true;
    default:
        // The levels from kPreFilter1Level to kDirectLevel are taken as one run of indices; a
        // parameter inserted between them in the enumeration would scratch too.
        return paramIdx >= kPreFilter1Level && paramIdx <= kDirectLevel;
    }
}

// IKTKnobControl

IKTKnobControl::IKTKnobControl(float x, float y, const IBitmap& bitmap, int paramIdx,
                               double gearing)
    : IBKnobControl(x, y, bitmap, paramIdx, kVertical, gearing), mScratch(isScratchParam(paramIdx))
{
    SetHideCursorOnDrag(false);
    // Needs mRECT, which the base constructor has just set.
    placeReadout();
    mText = IText(28.f, IColor(255, 255, 192, 64), kPanelFont);
    // A faded knob still shows its value under the mouse.
    SetMouseOverWhenDisabled(true);
}

void IKTKnobControl::placeReadout()
{
    // Shrinks the knob rectangle by 8 at each side and 20 at top and bottom: a 100 by 100 knob at
    // (0,0) gets a readout box from (8,20) to (92,80). It follows mRECT, so every move must rerun
    // it.
    mReadoutRECT = mRECT.GetPadded(8.f, 20.f, -8.f, -20.f);
}

void IKTKnobControl::OnInit()
{
    // Until this runs mPlug is nullptr and a drag only turns the knob.
    mPlug = instrumentOf(*this);
}

void IKTKnobControl::Draw(IGraphics& g)
{
    DrawBitmap(g, *this);
    // Any gearing of 1 or below draws only the bitmap; higher gearings add the readout, and only
    // while hovered.
    if (mGearing <= 1.0 || !mMouseIsOver) return;
    const iplug::IParam* param = GetParam();
    if (!param) return;
    WDL_String text;
    // The control's value is normalized, hence the true flag.
    param->GetDisplay(GetValue(), true, text);
    g.FillRoundRect(IColor(224, 64, 64, 64), mReadoutRECT, 8.f);
    // The text is laid out in the knob's full rectangle, not in mReadoutRECT, over the smaller
    // rounded background.
    g.DrawText(mText, text.Get(), mRECT);
}

void IKTKnobControl::OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod& mod)
{
    // The base changes the parameter before any scratch is asked for.
    IBKnobControl::OnMouseDrag(x, y, dX, dY, mod);
    // Every drag event asks; the player ignores it while a scratch is still playing.
    if (mPlug && mScratch && mPlug->isNoisePlayerOn()) mPlug->startWave(true);
}

void IKTKnobControl::SetPosition(float x, float y)
{
    IBKnobControl::SetPosition(x, y);
    placeReadout();
}

// IKTSwitchControl

IKTSwitchControl::IKTSwitchControl(float x, float y, const IBitmap& bitmap, int paramOrId)
    : IBSwitchControl(x, y, bitmap, paramOrId)
{
    // The item indices 0 and 1 are the ones OnPopupMenuSelection switches on.
    if (paramOrId == kTweakSwitchId)
    {
        mMenu.AddItem("Recall Tweak Mode Data", 0);
        mMenu.AddItem("Overwrite with Preset Data", 1);
    }
    // The vintage vibe switch holds a role, not a parameter, and starts dark.
    if (paramOrId == kVintageVibeSwitchId) SetValue(0.0);
}

void IKTSwitchControl::OnInit()
{
    IBSwitchControl::OnInit();
    mPlug = instrumentOf(*this);
    // The edit switch has no parameter to restore it, so it copies the instrument's edit mode.
    if (GetParamIdx() == kEditSwitchId && mPlug) SetValue(mPlug->isEditMode() ? 1.0 : 0.0);
}

void IKTSwitchControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    const int id = GetParamIdx();
    // Returning before the base call keeps the switch from toggling when the menu opens.
    if (id == kTweakSwitchId && anyModifier(mod) && GetValue() < 0.5)
    {
        // Dark: a preset button is lit, so there is a choice of what tweak mode recalls.
        if (GetUI()) GetUI()->CreatePopupMenu(*this, mMenu, IRECT(x, y, x, y));
        return;
    }

    IBSwitchControl::OnMouseDown(x, y, mod);
    if (!mPlug) return;
    // Read after the base toggle, so this is the state the click left.
    const bool on = GetValue() >= 0.5;
    switch (id)
    {
    case kTweakSwitchId:
        // An empty button mask, the same call as the menu's recall item.
        mPlug->setPresetButtons(0, false);
        break;
    case kEditSwitchId:
        mPlug->setEditMode(on);
        break;
    case kLeftPullSwitchId:
        mPlug->pull(false, on);
        break;
    case kRightPullSwitchId:
        mPlug->pull(true, on);
        break;
    case kVintageVibeSwitchId:
        mPlug->setNoisePlayerOn(on);
        mPlug->refreshUI(); // the lamp follows
        break;
    default:
        break; // a parameter switch: the click sent the value
    }
}

void IKTSwitchControl::OnPopupMenuSelection(IPopupMenu* pMenu, int /*valIdx*/)
{
    if (!pMenu || !mPlug) return;
    // The switch keeps its value; the refresh after the button change sets it.
    switch (pMenu->GetChosenItemIdx())
    {
    case 0: // "Recall Tweak Mode Data"
        mPlug->setPresetButtons(0, false);
        break;
    case 1: // "Overwrite with Preset Data"
        // The recall below comes after this write; swapping the two would recall before the write.
        mPlug->writeTweakParams();
        mPlug->setPresetButtons(0, false);
        break;
    default:
        break;
    }
}

// IKTPresetButton

IKTPresetButton::IKTPresetButton(float x, float y, const IBitmap& bitmap, int id)
    : IBSwitchControl(x, y, bitmap, id)
{
    // Identifiers descend from kFirstPresetButtonId, so an id two below it gives button index 2
    // and bit 4.
    const int button = kFirstPresetButtonId - id; // 0 for button 1
    // An id outside the eight buttons gets bit 0, the empty mask.
    mBit = button >= 0 && button < kNumPresetButtons ? static_cast<uint8_t>(1u << button) : 0;
}

void IKTPresetButton::OnInit()
{
    IBSwitchControl::OnInit();
    mPlug = instrumentOf(*this);
}

void IKTPresetButton::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // The lamp toggles at once; the refresh after the change sets every lamp's final state.
    IBSwitchControl::OnMouseDown(x, y, mod);
    // A modified click asks to combine this bit with the lit buttons.
    if (mPlug) mPlug->setPresetButtons(mBit, anyModifier(mod));
}

// IKTUtilityKick

IKTUtilityKick::IKTUtilityKick(float x, float y, int id, const IBitmap& bitmap)
    : IButtonControlBase(frameAt(x, y, bitmap)), IBitmapBase(bitmap), mId(id)
{
    // The role identifier sits in the parameter slot, as with the role switches.
    SetParamIdx(id);
}

void IKTUtilityKick::OnInit()
{
    mPlug = instrumentOf(*this);
}

void IKTUtilityKick::OnRescale()
{
    if (GetUI()) ReloadBitmap(*GetUI());
}

void IKTUtilityKick::Draw(IGraphics& g)
{
    DrawBitmap(g, *this);
}

void IKTUtilityKick::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // The base sets the pressed value, which OnMouseUp clears.
    IButtonControlBase::OnMouseDown(x, y, mod);
    if (!mPlug) return;
    const int current = mPlug->GetCurrentPresetIdx();
    // With 64 programs, next from 63 wraps to 0 and previous from 0 wraps to 63; the comparisons
    // also send an out-of-range index to an end.
    if (mId == kNextProgramId)
        mPlug->changePreset(current > kNumPrograms - 2 ? 0 : current + 1);
    else if (mId == kPreviousProgramId)
        mPlug->changePreset(current < 1 ? kNumPrograms - 1 : current - 1);
}

void IKTUtilityKick::OnMouseUp(float /*x*/, float /*y*/, const IMouseMod& /*mod*/)
{
    SetValue(0.0);
    SetDirty(true);
}

// IKTSwitchMidiLearn

IKTSwitchMidiLearn::IKTSwitchMidiLearn(float x, float y, const IBitmap& bitmap)
    : IBSwitchControl(x, y, bitmap, tarn_panel::kNoParameter)
{
}

void IKTSwitchMidiLearn::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // Looked up at each click, since this control sets no plug in OnInit.
    TARN* plug = instrumentOf(*this);
    if (mod.L)
    {
        IBSwitchControl::OnMouseDown(x, y, mod);
        if (!plug) return;
        // A value above 0 means armed; the mode picks learning or unlearning.
        if (mLearnMode)
            plug->doMidiLearn(GetValue() > 0.0);
        else
            plug->doMidiUnlearn(GetValue() > 0.0);
    }
    else if (mod.R && GetValue() == 0.0)
    {
        mLearnMode = !mLearnMode;
        // Without a UI the mode still flips but the bitmap stays.
        if (GetUI()) SetBitmap(GetUI()->LoadBitmap(mLearnMode ? "learn.png" : "unlearn.png", 2));
        SetDirty(true);
    }
    // A right click while armed does nothing.
}

// IKTCornerResizer

IKTCornerResizer::IKTCornerResizer(const IRECT& graphicsBounds, float size)
    : ICornerResizerControl(graphicsBounds, size, COLOR_TRANSLUCENT, COLOR_BLACK, COLOR_BLACK)
{
    SetGraphicsBounds(graphicsBounds);
}

void IKTCornerResizer::SetGraphicsBounds(const IRECT& graphicsBounds)
{
    const IRECT& g = graphicsBounds;
    // A square of mSize in the bottom-right corner, shrunk by 1 on every side: size 20 in 800 by
    // 600 bounds gives (781,581) to (799,599).
    SetTargetAndDrawRECTs(IRECT(g.R - mSize, g.B - mSize, g.R, g.B).GetPadded(-1.f));
    // A first placement that OnRescale replaces; anything outside mRECT is clipped when drawn.
    mIndicatorRECT = mRECT.GetPadded(-32.f, -32.f, -8.f, -8.f);
}

void IKTCornerResizer::OnRescale()
{
    ICornerResizerControl::OnRescale();
    IGraphics* ui = GetUI();
    // The negated test also rejects NaN; it avoids dividing by zero, and the indicator keeps its
    // earlier placement.
    if (!ui || !(ui->GetDrawScale() > 0.f)) return;
    // In window units: half a unit in from the square's top-left, 4.5 from the corner.
    const float unit = 1.f / ui->GetDrawScale();
    // At draw scale 2 a unit is 0.5, so the insets are 0.25 and 2.25.
    mIndicatorRECT = mRECT.GetPadded(0.5f * unit, 0.5f * unit, -4.5f * unit, -4.5f * unit);
}

void IKTCornerResizer::OnMouseDblClick(float x, float y, const IMouseMod& mod)
{
    TARN* plug = instrumentOf(*this);
    if (!plug)
    {
        // Without the instrument the stock double-click behaviour runs instead.
        ICornerResizerControl::OnMouseDblClick(x, y, mod);
        return;
    }
    plug->resizeUI(plug->editorScale());
}

void IKTCornerResizer::Draw(IGraphics& g)
{
    static const IColor kIdle(32, 255, 255, 0);
    static const IColor kActive(128, 255, 255, 0);
    // The same yellow, with alpha 32 when idle and 128 when hovered or resizing.
    const IColor& color = mMouseIsOver || g.GetResizingInProcess() ? kActive : kIdle;
    const IRECT& r = mIndicatorRECT;
    // Right angle at the bottom right; the context clips it to the resizer's square.
    g.FillTriangle(color, r.L, r.B, r.R, r.T, r.R, r.B);
}

} // namespace tarn_editor
