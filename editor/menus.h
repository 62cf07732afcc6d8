#pragma once

// The controls of the panel that open menus. The window size menu is here; the program
// selector and the option menu are attached through attachMenuControl, their entry point.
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

// saveConfig(command) with the context's current draw scale (also one reached by dragging the
// corner) as the window size written, leaving the instance's editor scale as it was. For
// "Save Window Size" (20) and "Save Configuration" (-1).
void saveConfigAtDrawScale(TARN& plug, iplug::igraphics::IGraphics& g, int command);

// The entry point of the menu controls: attaches the control of a SizeContext, PresetMenu or
// OptionMenu row of the panel and returns it, or nullptr when there is none (yet): the program
// selector and the option menu are not built here so far, and their rows attach nothing.
iplug::igraphics::IControl* attachMenuControl(iplug::igraphics::IGraphics& g,
                                              const tarn_panel::PanelControl& row);

} // namespace tarn_editor
