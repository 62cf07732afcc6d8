#pragma once

// The option menu: an invisible control over the option button painted on the panel. A click
// opens the menu of program, bank, startup-bank, configuration, MIDI, window-size and online
// commands; the menu is rebuilt on every click, so its greyed and checked items show the
// instrument as it is at that moment.
//
// Threads: UI thread only.

#include "framework/graphics/IControl.h"
#include "framework/graphics/IPopupMenu.h"
#include "instrument/filecommand.h"

class Synth;

namespace tarn_editor
{

class IKTOptionMenu : public iplug::igraphics::IControl
{
public:
    // What a menu item that stands for a command does: runCommand, unless replaced.
    using CommandRunner = void (*)(iplug::igraphics::IGEditorDelegate* delegate,
                                   iplug::igraphics::IControl* control, File::Command command);

    explicit IKTOptionMenu(const iplug::igraphics::IRECT& bounds);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOver(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseOut() override;
    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* pMenu, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& /*g*/) override {}

    void setCommandRunner(CommandRunner runner) { mRunCommand = runner; }
    // The menu as last built (empty before the first click).
    const iplug::igraphics::IPopupMenu& menu() const { return mMenu; }

private:
    void buildMenu();
    // The submenu at `position`, or the one at `inner` inside it.
    iplug::igraphics::IPopupMenu* submenuAt(int position, int inner = -1) const;
    bool chooseExpressionSetting(Synth& plug, iplug::igraphics::IPopupMenu* pMenu, int chosen);

    iplug::igraphics::IPopupMenu mMenu;
    CommandRunner mRunCommand;
};

} // namespace tarn_editor
