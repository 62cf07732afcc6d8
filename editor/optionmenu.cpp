#include "editor/optionmenu.h"

#include "editor/filecommands.h"
#include "editor/instrumentcalls.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/synth.h"

#include <string>

namespace tarn_editor
{

using namespace iplug::igraphics;

namespace
{

using Flags = IPopupMenu::Item::Flags;

int enabledIf(bool enabled)
{
    return enabled ? Flags::kNoFlags : Flags::kDisabled;
}

int checkedIf(bool checked)
{
    return checked ? Flags::kChecked : Flags::kNoFlags;
}

// The submenus' first items carry these commands; the others follow in order.
constexpr int kFirstMidiCommand = File::kMidiThru;
constexpr int kFirstOnlineCommand = File::kCheckForUpdate;

std::string withoutScheme(const std::string& site)
{
    const size_t scheme = site.find("://");
    return scheme == std::string::npos ? site : site.substr(scheme + 3);
}

} // namespace

IKTOptionMenu::IKTOptionMenu(const IRECT& bounds) : IControl(bounds), mRunCommand(runCommand) {}

void IKTOptionMenu::OnMouseDown(float x, float y, const IMouseMod& /*mod*/)
{
    if (!GetUI()) return;
    buildMenu();
    GetUI()->CreatePopupMenu(*this, mMenu, IRECT(x, y, x, y));
    GetUI()->SetAllControlsDirty();
}

void IKTOptionMenu::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    IControl::OnMouseOver(x, y, mod);
    if (GetUI()) GetUI()->SetMouseCursor(kHandCursor);
}

void IKTOptionMenu::OnMouseOut()
{
    IControl::OnMouseOut();
    if (GetUI()) GetUI()->SetMouseCursor(kArrowCursor);
}

// Every item goes in at the index of its command. "Default Path for Program Files..." is added
// before "Start In Edit Mode", which is then inserted in front of it, so positions and command
// numbers agree throughout.
void IKTOptionMenu::buildMenu()
{
    Synth* plug = dynamic_cast<Synth*>(GetDelegate());
    const bool clipboard = plug && plug->hasClipboard();
    const bool startupBank = plug && !plug->startupBank().empty();

    mMenu.Clear();
    mMenu.AddItem("Copy Program", File::kCopyProgram);
    mMenu.AddItem("Paste Program", File::kPasteProgram, enabledIf(clipboard));
    mMenu.AddItem("Init Program", File::kInitProgram);
    mMenu.AddSeparator(File::kSeparator1);
    mMenu.AddItem("Load Program", File::kLoadProgram);
    mMenu.AddItem("Save Program", File::kSaveProgram);
    mMenu.AddItem("Load Bank", File::kLoadBank);
    mMenu.AddItem("Save Bank", File::kSaveBank);
    mMenu.AddSeparator(File::kSeparator2);
    mMenu.AddItem("Select Startup Bank", File::kSelectStartupBank);
    mMenu.AddItem("Load Startup Bank", File::kLoadStartupBank, enabledIf(startupBank));
    mMenu.AddItem("Unselect Startup Bank", File::kUnselectStartupBank, enabledIf(startupBank));
    mMenu.AddSeparator(File::kSeparator3);
    mMenu.AddItem("Default Path for Program Files...", File::kDefaultProgramPath);
    mMenu.AddItem("Start In Edit Mode", File::kStartInEditMode,
                  checkedIf(plug && plug->startsInEditMode()));

    auto* midi = new IPopupMenu();
    midi->AddItem("MIDI Thru", File::kMidiThru, checkedIf(plug && plug->midiThru()));
    midi->AddItem("Ignore Program Change", File::kIgnoreProgramChange,
                  checkedIf(plug && plug->ignoreProgramChange()));
    mMenu.AddItem("Global MIDI Settings...", File::kGlobalMidiSettings, midi);

    mMenu.AddItem("Reload Configuration", File::kReloadConfiguration);
    mMenu.AddItem("Save Configuration", File::kSaveConfiguration);
    mMenu.AddSeparator(File::kSeparator4);

    auto* sizes = new IPopupMenu();
    const char* sizeLabels[kNumWindowSizes] = {"50%", "75%", "100%", "200%", "400%", "800%"};
    for (int size = 0; size < kNumWindowSizes; ++size)
        sizes->AddItem(sizeLabels[size], size);
    mMenu.AddItem("Window Size", File::kWindowSize, sizes);
    mMenu.AddItem("Save Window Size", File::kSaveWindowSize);
    mMenu.AddSeparator(File::kSeparator5);

    auto* online = new IPopupMenu();
    online->AddItem("Check Online for Update", File::kCheckForUpdate);
    const std::string visit = "Visit " + (plug ? withoutScheme(makerWebSite(*plug)) : "");
    online->AddItem(visit.c_str(), File::kVisitWebSite);
    mMenu.AddItem("Go Online...", File::kGoOnline, online);
}

IPopupMenu* IKTOptionMenu::submenuAt(int position) const
{
    const IPopupMenu::Item* item = mMenu.GetItem(position);
    return item ? item->GetSubmenu() : nullptr;
}

void IKTOptionMenu::OnPopupMenuSelection(IPopupMenu* pMenu, int /*valIdx*/)
{
    Synth* plug = dynamic_cast<Synth*>(GetDelegate());
    if (!pMenu || !plug) return;
    const int chosen = pMenu->GetChosenItemIdx();
    if (pMenu == submenuAt(File::kWindowSize))
    {
        resizeToWindowSize(*plug, chosen);
        return;
    }
    int command = chosen;
    if (pMenu == submenuAt(File::kGlobalMidiSettings)) command = kFirstMidiCommand + chosen;
    if (pMenu == submenuAt(File::kGoOnline)) command = kFirstOnlineCommand + chosen;

    if (command == File::kVisitWebSite)
    {
        if (GetUI()) GetUI()->OpenURL(makerWebSite(*plug).c_str());
        return;
    }
    if (mRunCommand) mRunCommand(GetDelegate(), this, static_cast<File::Command>(command));
}

} // namespace tarn_editor
