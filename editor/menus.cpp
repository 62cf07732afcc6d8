/*
 * The window-size context control and the factory for the panel's three menu controls. A right
 * click on the bare background builds the size popup: six sizes, a separator and "Save Window
 * Size". The selection either resizes the editor to the chosen GUISize or runs the same save
 * command the option menu offers. attachMenuControl creates the size, program and option controls
 * from their panel rows.
 */
#include "editor/menus.h"

#include "editor/controls.h"
#include "editor/filecommands.h"
#include "editor/instrumentcalls.h"
#include "editor/optionmenu.h"
#include "editor/presetmenu.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/filecommand.h"
#include "instrument/tarn.h"

#include <cstdio>

namespace tarn_editor
{

using namespace iplug::igraphics;
using namespace tarn_panel;

namespace
{

// Follows the six size items 0..5 and the separator placed at index 6.
constexpr int kSaveWindowSizeItem = 7;

} // namespace

IKTSizeContextControl::IKTSizeContextControl(const IRECT& bounds, int id) : IControl(bounds, id) {}

void IKTSizeContextControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    // Only right clicks open the menu, and only on the control that carries kSizeContextId and is
    // attached to a context.
    if (!mod.R || GetParamIdx() != kSizeContextId || !GetUI()) return;
    IPopupMenu menu;
    for (int i = 0; i < kNumWindowSizes; ++i)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "Set Windows Size to %s", kWindowSizeLabels[i]);
        // The item index equals the GUI::GUISize value, which is what OnPopupMenuSelection hands
        // to resizeUI.
        menu.AddItem(text, i);
    }
    menu.AddSeparator(6);
    menu.AddItem("Save Window Size", kSaveWindowSizeItem);
    GetUI()->CreatePopupMenu(*this, menu, IRECT(x, y, x, y));
    SetDirty(false);
}

void IKTSizeContextControl::OnPopupMenuSelection(IPopupMenu* pMenu, int /*valIdx*/)
{
    TARN* plug = instrumentOf(*this);
    if (!pMenu || GetParamIdx() != kSizeContextId || !plug) return;
    // 0..5 are sizes and 7 is the save entry.
    const int chosen = pMenu->GetChosenItemIdx();
    if (chosen == kSaveWindowSizeItem)
        runCommand(plug, this, File::kSaveWindowSize); // as the option menu's entry does
    else
        plug->resizeUI(static_cast<GUI::GUISize>(chosen)); // a size; anything else is ignored
}

IControl* attachMenuControl(IGraphics& g, const PanelControl& row)
{
    switch (row.kind)
    {
    case ControlKind::SizeContext:
        return g.AttachControl(new IKTSizeContextControl(rectOf(row), row.paramOrId));
    case ControlKind::PresetMenu:
    {
        const IRECT number = rectOf(row);
        // The program selector has two areas: the number box of the row and a name box spanning
        // kPresetNameBoxLeft to kPresetNameBoxRight at the same height.
        const IRECT name(static_cast<float>(kPresetNameBoxLeft), number.T,
                         static_cast<float>(kPresetNameBoxRight), number.B);
        return g.AttachControl(new IKTPresetMenu(number, name));
    }
    case ControlKind::OptionMenu:
        return g.AttachControl(new IKTOptionMenu(rectOf(row)));
    default:
        return nullptr;
    }
}

} // namespace tarn_editor
