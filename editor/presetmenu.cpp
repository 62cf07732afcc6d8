/*
 * Draws the program selector's number and name boxes and turns clicks into program changes or
 * renames on the delegate; without a Synth delegate the handlers do nothing. A name-box click
 * opens a text field whose completion renames the current program. Any other click rebuilds the
 * grouped menu, and the chosen submenu and item index map back to a program number.
 */
#include "editor/presetmenu.h"

#include "editor/controls.h"
#include "editor/textcut.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/synth.h"

#include <cstdio>

namespace tarn_editor
{

using namespace iplug::igraphics;

namespace
{

// Programs per submenu, used both to build the menu and to map a selection back to a program
// number.
constexpr int kProgramsPerGroup = 16;
constexpr size_t kMaxItemText = 32; // "NN: name", bytes

const IText kSelectorText(32.f, IColor(192, 255, 255, 255), kPanelFont);

} // namespace

IKTPresetMenu::IKTPresetMenu(const IRECT& numberBounds, const IRECT& nameBounds)
    : IButtonControlBase(numberBounds.Union(nameBounds)), mNumberBounds(numberBounds),
      mNameBounds(nameBounds)
{
    mText = kSelectorText;
}

void IKTPresetMenu::OnMouseDown(float x, float y, const IMouseMod& /*mod*/)
{
    IGraphics* g = GetUI();
    const Synth* plug = dynamic_cast<const Synth*>(GetDelegate());
    if (!g || !plug) return;
    if (mNameBounds.Contains(x, y))
    {
        // Unbound, so the field takes a name of any length; the completion cuts it.
        g->CreateTextEntry(*this, mText, mNameBounds,
                           plug->GetPresetName(plug->GetCurrentPresetIdx()), 0);
    }
    else
    {
        // The menu is rebuilt at every opening, so the names and the check mark follow renames and
        // program changes.
        buildProgramMenu();
        g->CreatePopupMenu(*this, mMenu, mRECT);
    }
    g->SetAllControlsDirty();
}

void IKTPresetMenu::buildProgramMenu()
{
    // This pointer is used without a null check, because this method runs only after OnMouseDown's
    // check has passed.
    const Synth* plug = dynamic_cast<const Synth*>(GetDelegate());
    const int current = plug->GetCurrentPresetIdx();
    const int count = plug->NPresets();

    mMenu.Clear();
    IPopupMenu* group = nullptr;
    for (int i = 0; i < count; ++i)
    {
        // At i = 0 a group always opens, so group is set before the first AddItem. For example, i
        // = 16 gives the title "16 - 31".
        if (i % kProgramsPerGroup == 0)
        {
            char title[32];
            std::snprintf(title, sizeof(title), "%02d - %02d", i, i + kProgramsPerGroup - 1);
            group = new IPopupMenu();
            mMenu.AddItem(title, group);
        }
        char text[512];
        std::snprintf(text, sizeof(text), "%02u: %s", static_cast<unsigned>(i),
                      plug->GetPresetName(i));
        group->AddItem(cutText(text, kMaxItemText).c_str(), IPopupMenu::kAppend,
                       i == current ? IPopupMenu::Item::kChecked : IPopupMenu::Item::kNoFlags);
    }
}

void IKTPresetMenu::OnPopupMenuSelection(IPopupMenu* pMenu, int /*valIdx*/)
{
    Synth* plug = dynamic_cast<Synth*>(GetDelegate());
    // The top-level menu holds only submenus, so a selection reported for it is ignored.
    if (!pMenu || pMenu == &mMenu || !plug) return;
    int offset = 0;
    // Group 0 is skipped because its offset, 0, is the default. For example, item 3 of the third
    // submenu gives 2 * 16 + 3 = 35.
    for (int group = 1; group < mMenu.NItems(); ++group)
    {
        if (mMenu.GetItem(group)->GetSubmenu() == pMenu) offset = group * kProgramsPerGroup;
    }
    plug->changePreset(offset + pMenu->GetChosenItemIdx());
}

void IKTPresetMenu::OnTextEntryCompletion(const char* str, int /*valIdx*/)
{
    Synth* plug = dynamic_cast<Synth*>(GetDelegate());
    if (!plug) return;
    // An empty name stores the current state and keeps the old name.
    plug->ModifyCurrentPreset(cutText(str, kMaxTypedName).c_str());
    SetDirty(false);
}

void IKTPresetMenu::Draw(IGraphics& g)
{
    // Without a Synth delegate, the boxes keep the texts of the last Draw.
    if (const Synth* plug = dynamic_cast<const Synth*>(GetDelegate()))
    {
        const int current = plug->GetCurrentPresetIdx();
        mNumberText.SetFormatted(kMaxShownText, "%02d", current);
        mNameText.Set(cutText(plug->GetPresetName(current), kMaxShownText).c_str());
    }
    g.FillRect(COLOR_TRANSPARENT, mNumberBounds);
    g.FillRect(COLOR_TRANSPARENT, mNameBounds);
    g.DrawText(mText, mNumberText.Get(), mNumberBounds);
    g.DrawText(mText, mNameText.Get(), mNameBounds);
}

} // namespace tarn_editor
