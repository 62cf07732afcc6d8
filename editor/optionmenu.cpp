/*
 * The option menu's popup, built afresh on each click. Each item is added at the index of its
 * File::Command, so a chosen position in the main menu is the command number itself.
 * OnPopupMenuSelection routes each choice by the menu it came from. The window-size submenu
 * resizes the editor, and the expression submenus set and save a MIDI setting at once. The MIDI
 * and online submenus add their first command to the chosen position; "Visit" opens the web site;
 * everything else goes to the command runner.
 */
#include "editor/optionmenu.h"

#include "editor/filecommands.h"
#include "editor/instrumentcalls.h"
#include "framework/graphics/IGraphics.h"
#include "instrument/synth.h"

#include <cmath>
#include <string>

namespace tarn_editor
{

using namespace iplug::igraphics;

namespace
{

using Flags = IPopupMenu::Item::Flags;

// Item flags for AddItem: greyed out unless `enabled`.
int enabledIf(bool enabled)
{
    return enabled ? Flags::kNoFlags : Flags::kDisabled;
}

// Item flags: shown with a check mark when `checked`.
int checkedIf(bool checked)
{
    return checked ? Flags::kChecked : Flags::kNoFlags;
}

// The submenus' first items carry these commands; the others follow in order.
constexpr int kFirstMidiCommand = File::kMidiThru;
constexpr int kFirstOnlineCommand = File::kCheckForUpdate;

// The choices of the expression settings in "Global MIDI Settings...": its items 3 to 5.
constexpr int kPitchBendRanges[] = {0, 1, 2, 3, 5, 7, 12};
constexpr int kPressurePercents[] = {0, 25, 50, 75, 100};
// Positions inside the MIDI submenu; the separator after the first two items takes position 2, so
// the expression items sit at 3 to 5.
enum MidiSubmenuItem
{
    kPitchBendRangeItem = 3,
    kPressureToBrightnessItem,
    kPressureToLevelItem,
};

// Checks the entry equal to `current`; the -1 passed without an instance checks none.
IPopupMenu* pitchBendRangeMenu(int current)
{
    auto* menu = new IPopupMenu();
    for (int range : kPitchBendRanges)
        menu->AddItem(std::to_string(range).c_str(), IPopupMenu::kAppend,
                      checkedIf(range == current));
    return menu;
}

// `current` is a fraction rounded to whole percent, so 0.5 and 0.499 both check "50%"; -1.0 gives
// -100 and checks none.
IPopupMenu* pressureMenu(double current)
{
    auto* menu = new IPopupMenu();
    for (int percent : kPressurePercents)
    {
        const std::string label = std::to_string(percent) + "%";
        menu->AddItem(label.c_str(), IPopupMenu::kAppend,
                      checkedIf(std::lround(current * 100.0) == percent));
    }
    return menu;
}

std::string withoutScheme(const std::string& site)
{
    const size_t scheme = site.find("://");
    return scheme == std::string::npos ? site : site.substr(scheme + 3);
}

} // namespace

// The runner starts as runCommand; setCommandRunner can replace it.
IKTOptionMenu::IKTOptionMenu(const IRECT& bounds) : IControl(bounds), mRunCommand(runCommand) {}

void IKTOptionMenu::OnMouseDown(float x, float y, const IMouseMod& /*mod*/)
{
    if (!GetUI()) return;
    // Rebuilt before every showing, so the greyed and checked items reflect the instance at this
    // moment.
    buildMenu();
    GetUI()->CreatePopupMenu(*this, mMenu, IRECT(x, y, x, y));
    // Marks every control for redraw when the menu opens.
    GetUI()->SetAllControlsDirty();
}

void IKTOptionMenu::OnMouseOver(float x, float y, const IMouseMod& mod)
{
    IControl::OnMouseOver(x, y, mod);
    // The hand cursor marks the invisible control as clickable; OnMouseOut restores the arrow.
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
    // Without a Synth behind the delegate, every dependent item is shown greyed or unchecked.
    Synth* plug = dynamic_cast<Synth*>(GetDelegate());
    const bool clipboard = plug && plug->hasClipboard();
    // Load and Unselect Startup Bank are enabled only once a startup bank has been chosen.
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
    midi->AddSeparator();
    // The submenu is attached to this item, and submenuAt later finds it by the item's position.
    midi->AddItem("Pitch Bend Range", kPitchBendRangeItem,
                  pitchBendRangeMenu(plug ? plug->pitchBendRange() : -1));
    midi->AddItem("Pressure to Brightness", kPressureToBrightnessItem,
                  pressureMenu(plug ? plug->pressureToBrightness() : -1.0));
    midi->AddItem("Pressure to Level", kPressureToLevelItem,
                  pressureMenu(plug ? plug->pressureToLevel() : -1.0));
    mMenu.AddItem("Global MIDI Settings...", File::kGlobalMidiSettings, midi);

    mMenu.AddItem("Reload Configuration", File::kReloadConfiguration);
    mMenu.AddItem("Save Configuration", File::kSaveConfiguration);
    mMenu.AddSeparator(File::kSeparator4);

    auto* sizes = new IPopupMenu();
    // Size items use GUI::GUISize values as ids, which OnPopupMenuSelection passes straight to
    // resizeToWindowSize.
    for (int size = 0; size < kNumWindowSizes; ++size)
        sizes->AddItem(kWindowSizeLabels[size], size);
    mMenu.AddItem("Window Size", File::kWindowSize, sizes);
    mMenu.AddItem("Save Window Size", File::kSaveWindowSize);
    mMenu.AddSeparator(File::kSeparator5);

    auto* online = new IPopupMenu();
    online->AddItem("Check Online for Update", File::kCheckForUpdate);
    // Without an instance the item reads just "Visit ".
    const std::string visit = "Visit " + (plug ? withoutScheme(makerWebSite(*plug)) : "");
    online->AddItem(visit.c_str(), File::kVisitWebSite);
    mMenu.AddItem("Go Online...", File::kGoOnline, online);
}

// Looks items up by position, which works only because buildMenu puts each item at its command
// number. inner < 0 returns the outer submenu; a missing item or submenu gives nullptr.
IPopupMenu* IKTOptionMenu::submenuAt(int position, int inner) const
{
    const IPopupMenu::Item* item = mMenu.GetItem(position);
    IPopupMenu* submenu = item ? item->GetSubmenu() : nullptr;
    if (!submenu || inner < 0) return submenu;
    const IPopupMenu::Item* innerItem = submenu->GetItem(inner);
    return innerItem ? innerItem->GetSubmenu() : nullptr;
}

// A choice in one of the expression submenus: the setting takes it and is written at once,
// like the other global MIDI settings. False when `pMenu` is none of them.
bool IKTOptionMenu::chooseExpressionSetting(Synth& plug, IPopupMenu* pMenu, int chosen)
{
    // Lengths of the two choice tables, used to reject a chosen position outside them.
    constexpr int kRanges = static_cast<int>(sizeof(kPitchBendRanges) / sizeof(int));
    constexpr int kPercents = static_cast<int>(sizeof(kPressurePercents) / sizeof(int));
    // A position outside the table is ignored but still counts as handled, so it never reaches the
    // command runner.
    if (pMenu == submenuAt(File::kGlobalMidiSettings, kPitchBendRangeItem))
    {
        if (chosen < 0 || chosen >= kRanges) return true;
        plug.setPitchBendRange(kPitchBendRanges[chosen]);
        plug.saveConfig(File::kPitchBendRange);
        return true;
    }
    const bool brightness = pMenu == submenuAt(File::kGlobalMidiSettings, kPressureToBrightnessItem);
    const bool level = pMenu == submenuAt(File::kGlobalMidiSettings, kPressureToLevelItem);
    if (!brightness && !level) return false;
    if (chosen < 0 || chosen >= kPercents) return true;
    // The position indexes kPressurePercents: position 2 gives 50, stored as 0.5.
    const double amount = kPressurePercents[chosen] / 100.0;
    if (brightness)
        plug.setPressureToBrightness(amount);
    else
        plug.setPressureToLevel(amount);
    // Each setting saves under its own command, so only that setting is written.
    plug.saveConfig(brightness ? File::kPressureToBrightness : File::kPressureToLevel);
    return true;
}

void IKTOptionMenu::OnPopupMenuSelection(IPopupMenu* pMenu, int /*valIdx*/)
{
    Synth* plug = dynamic_cast<Synth*>(GetDelegate());
    if (!pMenu || !plug) return;
    const int chosen = pMenu->GetChosenItemIdx();
    // Checked first: its item ids are window sizes, which would otherwise be read as commands.
    if (pMenu == submenuAt(File::kWindowSize))
    {
        resizeToWindowSize(*plug, chosen);
        return;
    }
    if (chooseExpressionSetting(*plug, pMenu, chosen)) return;
    // In the main menu the chosen position is already the command.
    int command = chosen;
    // The MIDI submenu offsets from kMidiThru: position 0 is MIDI Thru and position 1 is Ignore
    // Program Change. The online submenu offsets from kCheckForUpdate in the same way.
    if (pMenu == submenuAt(File::kGlobalMidiSettings)) command = kFirstMidiCommand + chosen;
    if (pMenu == submenuAt(File::kGoOnline)) command = kFirstOnlineCommand + chosen;

    // Opening the site is done here and never goes to the command runner.
    if (command == File::kVisitWebSite)
    {
        if (GetUI()) GetUI()->OpenURL(makerWebSite(*plug).c_str());
        return;
    }
    // With no runner set, a command choice does nothing.
    if (mRunCommand) mRunCommand(GetDelegate(), this, static_cast<File::Command>(command));
}

} // namespace tarn_editor
