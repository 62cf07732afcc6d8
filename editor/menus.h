#pragma once

// The controls of the panel that open menus: the window size menu is here, the program selector
// (presetmenu.h) and the option menu (optionmenu.h) have files of their own; the layout attaches
// all three through attachMenuControl.
//
// Threads: UI thread only.

#include "editor/panel_layout.h"
#include "framework/graphics/IControl.h"

class TARN;

namespace tarn_editor
{

// Invisible, under every other control: a right click on the bare background opens the
// window size menu ("Set Windows Size to 50%" .. "800%", "Save Window Size").
class IKTSizeContextControl : public iplug::igraphics::IControl
{
public:
    IKTSizeContextControl(const iplug::igraphics::IRECT& bounds, int id);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* pMenu, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& /*g*/) override {}
};

// The entry point of the menu controls: attaches the control of a SizeContext, PresetMenu or
// OptionMenu row of the panel and returns it; nullptr for any other row.
iplug::igraphics::IControl* attachMenuControl(iplug::igraphics::IGraphics& g,
                                              const tarn_panel::PanelControl& row);

} // namespace tarn_editor
