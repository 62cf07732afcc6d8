#pragma once

// The program selector: the current program's number and name in two boxes. A click on the
// name renames the program in place; a click anywhere else opens the program menu, the 64
// programs in four groups of 16.
//
// Threads: UI thread only.

#include "framework/WDL_String.h"
#include "framework/graphics/IControls.h"
#include "framework/graphics/IPopupMenu.h"

namespace tarn_editor
{

class IKTPresetMenu : public iplug::igraphics::IButtonControlBase
{
public:
    // Longest name kept when renaming, and longest name and number shown (bytes).
    static constexpr int kMaxTypedName = 27;
    static constexpr int kMaxShownText = 30;

    IKTPresetMenu(const iplug::igraphics::IRECT& numberBounds,
                  const iplug::igraphics::IRECT& nameBounds);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnPopupMenuSelection(iplug::igraphics::IPopupMenu* pMenu, int valIdx) override;
    void OnTextEntryCompletion(const char* str, int valIdx) override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    // The texts of the last Draw.
    const char* numberText() const { return mNumberText.Get(); }
    const char* nameText() const { return mNameText.Get(); }
    // The program menu as last built (empty before the first opening).
    const iplug::igraphics::IPopupMenu& menu() const { return mMenu; }

private:
    void buildProgramMenu();

    iplug::igraphics::IPopupMenu mMenu;
    WDL_String mNumberText;
    WDL_String mNameText;
    iplug::igraphics::IRECT mNumberBounds;
    iplug::igraphics::IRECT mNameBounds;
};

} // namespace tarn_editor
