#pragma once

#include "framework/graphics/IControls.h"

#include <functional>
#include <string>

// A labelled push button that runs `onPress` when pressed.
class DemoButton : public iplug::igraphics::IButtonControlBase
{
public:
    DemoButton(const iplug::igraphics::IRECT& bounds, const char* label,
               std::function<void(DemoButton&, float x, float y)> onPress);

    void Draw(iplug::igraphics::IGraphics& g) override;
    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* pMenu, int valIdx) override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;

    void SetLabel(const char* label);

    std::function<void(iplug::igraphics::IPopupMenu*)> onMenu;
    std::function<void(const char*)> onText;

private:
    std::string mLabel;
    std::function<void(DemoButton&, float, float)> mOnPress;
};

// Shows a parameter's name and display text; bound to the parameter, so it follows the knob
// that moves it.
class ValueLabel : public iplug::igraphics::IControl
{
public:
    ValueLabel(const iplug::igraphics::IRECT& bounds, int paramIdx);
    void Draw(iplug::igraphics::IGraphics& g) override;
};

// Fills the window: a panel with a title and a faint grid.
class DemoPanel : public iplug::igraphics::IControl
{
public:
    explicit DemoPanel(const iplug::igraphics::IRECT& bounds);
    void Draw(iplug::igraphics::IGraphics& g) override;
};
