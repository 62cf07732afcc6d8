/*
 * Provides the demo's own controls: a labelled push button, a text readout bound to one parameter,
 * and the background panel. DemoButton runs a press callback given to its constructor and forwards
 * popup menu and text entry results to the public onMenu and onText callbacks, which the caller
 * sets after construction. ValueLabel formats its parameter's name, display text and unit each
 * time it is drawn. DemoPanel paints a fixed background and title starting from the window origin.
 */
#include "DemoControls.h"

#include "framework/graphics/IGraphics.h"

using namespace iplug::igraphics;

DemoButton::DemoButton(const IRECT& bounds, const char* label,
                       std::function<void(DemoButton&, float, float)> onPress)
    : IButtonControlBase(bounds), mLabel(label), mOnPress(std::move(onPress))
{
    mText = IText(15.f, COLOR_WHITE, "Roboto-Regular.ttf");
}

void DemoButton::Draw(IGraphics& g)
{
    // Pressed state wins over hover; hover colour only shows when mouse-over tracking is on for
    // the graphics context.
    const IColor face = GetValue() > 0.5 ? IColor(255, 255, 168, 46)
                        : mMouseIsOver   ? IColor(255, 78, 82, 92)
                                         : IColor(255, 58, 61, 69);
    g.FillRoundRect(face, mRECT.GetPadded(-1.f), 6.f);
    g.DrawText(mText, mLabel.c_str(), mRECT);
}

void DemoButton::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // The base handler runs before the callback, and the value is reset to 0 afterwards, so the
    // button never stays latched.
    IButtonControlBase::OnMouseDown(x, y, mod);
    if (mOnPress) mOnPress(*this, x, y);
    SetValue(0.0);
    // Redraws without triggering the control's action.
    SetDirty(false);
}

void DemoButton::OnMouseUp(float, float, const IMouseMod&)
{
    SetValue(0.0);
    SetDirty(false);
}

void DemoButton::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    IButtonControlBase::OnMouseOver(x, y, mod);
    GetUI()->SetMouseCursor(kHandCursor);
}

void DemoButton::OnMouseOut()
{
    IButtonControlBase::OnMouseOut();
    GetUI()->SetMouseCursor(kArrowCursor);
}

void DemoButton::OnPopupMenuSelection(IPopupMenu* pMenu, int)
{
    // Forwards the selection of a menu this button opened; pMenu can be null, and onMenu must
    // handle that.
    if (onMenu) onMenu(pMenu);
}

void DemoButton::OnTextEntryCompletion(const char* str, int)
{
    if (onText) onText(str);
}

void DemoButton::SetLabel(const char* label)
{
    // Copies the text, so the caller's string need not outlive the call.
    mLabel = label;
    SetDirty(false);
}

ValueLabel::ValueLabel(const IRECT& bounds, int paramIdx) : IControl(bounds, paramIdx)
{
    mText = IText(13.f, IColor(255, 200, 204, 212), "Roboto-Regular.ttf");
    // The label takes no mouse events.
    mIgnoreMouse = true;
}

void ValueLabel::Draw(IGraphics& g)
{
    const iplug::IParam* param = GetParam();
    // A label built without a parameter index draws nothing.
    if (!param) return;
    WDL_String display;
    // Passes the control's normalised value, so the text follows the bound knob even before the
    // parameter itself changes.
    param->GetDisplay(GetValue(), true, display);
    std::string text = std::string(param->GetName()) + "  " + display.Get();
    // Output reads name, two spaces, display text, then a space and the unit only when the unit is
    // non-empty, for example "Resonance  <display> %".
    if (*param->GetLabel()) text += std::string(" ") + param->GetLabel();
    g.DrawText(mText, text.c_str(), mRECT);
}

DemoPanel::DemoPanel(const IRECT& bounds) : IControl(bounds) {}

void DemoPanel::Draw(IGraphics& g)
{
    g.FillRect(IColor(255, 34, 36, 41), mRECT);
    for (float x = 0.f; x < mRECT.R; x += 20.f)
        g.FillRect(IColor(255, 40, 43, 49), IRECT(x, 0, x + 1, mRECT.B));
    // A 40-unit title bar across the top, with the title inset 16 units.
    g.FillRect(IColor(255, 24, 25, 29), IRECT(0, 0, mRECT.R, 40));
    g.DrawText(IText(20.f, IColor(255, 255, 168, 46), "Roboto-Regular.ttf", kAlignNear),
               "TARN toolkit demo", IRECT(16, 0, 400, 40));
}
