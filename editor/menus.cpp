#include "editor/menus.h"

#include "editor/controls.h"
#include "editor/filecommands.h"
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

constexpr int kSaveWindowSizeItem = 7;

} // namespace

IKTSizeContextControl::IKTSizeContextControl(const IRECT& bounds, int id) : IControl(bounds, id) {}

void IKTSizeContextControl::OnMouseDown(float x, float y, const IMouseMod& mod)
{
    if (!mod.R || GetParamIdx() != kSizeContextId || !GetUI()) return;
    IPopupMenu menu;
    const char* labels[GUI::kNumGUISizes] = {"50%", "75%", "100%", "200%", "400%", "800%"};
    for (int i = 0; i < GUI::kNumGUISizes; ++i)
    {
        char text[64];
        std::snprintf(text, sizeof(text), "Set Windows Size to %s", labels[i]);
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
    const int chosen = pMenu->GetChosenItemIdx();
    if (chosen >= 0 && chosen < GUI::kNumGUISizes)
    {
        plug->resizeUI(static_cast<GUI::GUISize>(chosen));
    }
    else if (chosen == kSaveWindowSizeItem)
    {
        runCommand(plug, this, File::kSaveWindowSize); // as the option menu's entry does
    }
}


IControl* attachMenuControl(IGraphics& g, const PanelControl& row)
{
    switch (row.kind)
    {
    case ControlKind::SizeContext:
        return g.AttachControl(new IKTSizeContextControl(
            IRECT(static_cast<float>(row.x), static_cast<float>(row.y),
                  static_cast<float>(row.right), static_cast<float>(row.bottom)),
            row.paramOrId));
    case ControlKind::PresetMenu:
        return g.AttachControl(new IKTPresetMenu(
            IRECT(static_cast<float>(row.x), static_cast<float>(row.y),
                  static_cast<float>(row.right), static_cast<float>(row.bottom)),
            IRECT(static_cast<float>(kPresetNameBoxLeft), static_cast<float>(row.y),
                  static_cast<float>(kPresetNameBoxRight), static_cast<float>(row.bottom))));
    case ControlKind::OptionMenu:
        return g.AttachControl(new IKTOptionMenu(
            IRECT(static_cast<float>(row.x), static_cast<float>(row.y),
                  static_cast<float>(row.right), static_cast<float>(row.bottom))));
    default:
        return nullptr;
    }
}

} // namespace tarn_editor
